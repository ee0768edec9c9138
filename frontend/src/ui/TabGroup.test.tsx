import { act, useState } from 'react';
import { describe, expect, it } from 'vitest';
import { render } from '../platform/testHarness';
import { nextEnabledTab, Tab, TabGroup, TabList } from './TabGroup';

function key(target: Element, name: string) {
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true }));
  });
}

describe('nextEnabledTab', () => {
  it.each([
    ['ArrowRight', 0, 'horizontal', 2],
    ['ArrowRight', 3, 'horizontal', 0],
    ['ArrowLeft', 0, 'horizontal', 3],
    ['ArrowLeft', 2, 'horizontal', 0],
    ['Home', 3, 'horizontal', 0],
    ['End', 0, 'horizontal', 3],
    ['ArrowDown', 0, 'vertical', 2],
    ['ArrowUp', 0, 'vertical', 3],
    ['ArrowDown', 0, 'horizontal', undefined],
    ['ArrowRight', 0, 'vertical', undefined],
  ] as const)('%s from %d (%s)', (name, index, orientation, expected) => {
    expect(nextEnabledTab(name, index, [true, false, true, true], orientation)).toBe(expected);
  });
});

describe('TabGroup', () => {
  function Picker() {
    const [value, setValue] = useState('a b');
    return (
      <TabGroup value={value} onValueChange={setValue}>
        <TabList aria-label="Vista">
          <Tab value="a b">Uno</Tab>
          <Tab value="c" disabled>
            Dos
          </Tab>
          <Tab value="d">Tres</Tab>
        </TabList>
      </TabGroup>
    );
  }

  it('names tabs by id and moves by keys over disabled tabs', async () => {
    const view = await render(<Picker />);
    const tabs = [...view.host.querySelectorAll<HTMLButtonElement>('[role="tab"]')];
    expect(tabs[0].id).toMatch(/^nuvra-tabs-[A-Za-z0-9_-]+-tab-a-b$/);
    key(tabs[0], 'ArrowRight');
    expect(tabs[2].getAttribute('aria-selected')).toBe('true');
    expect(document.activeElement).toBe(tabs[2]);
    key(tabs[2], 'ArrowRight');
    expect(tabs[0].getAttribute('aria-selected')).toBe('true');
    await view.unmount();
  });

  it('picks the first enabled tab when uncontrolled; workspace tabs carry no indicator', async () => {
    const view = await render(
      <TabGroup appearance="workspace">
        <TabList>
          <Tab value="x" disabled>
            X
          </Tab>
          <Tab value="y">Y</Tab>
        </TabList>
      </TabGroup>,
    );
    expect(view.host.querySelector('[aria-selected="true"]')?.textContent).toBe('Y');
    expect(view.host.querySelector('.nuvra-tabs__indicator')).toBeNull();
    // The tabs name no panel: what they show is drawn elsewhere.
    expect(view.host.querySelectorAll('[aria-controls]')).toHaveLength(0);
    await view.unmount();
  });

  it.each([
    ['TabList', <TabList key="l" />],
    ['Tab', <Tab key="t" value="a" />],
  ])('%s outside a group is an error', async (part, node) => {
    const quiet = console.error;
    console.error = () => {};
    try {
      await expect(render(node)).rejects.toThrow(`${part} debe utilizarse dentro de TabGroup.`);
    } finally {
      console.error = quiet;
    }
  });
});
