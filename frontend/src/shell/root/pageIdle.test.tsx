import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { render } from '../../platform/testHarness';
import { usePageIdleAfter } from './pageIdle';

afterEach(() => vi.unstubAllGlobals());

function Probe({ ready }: { ready: boolean }) {
  return <span data-idle={String(usePageIdleAfter(ready))} />;
}

describe('usePageIdleAfter', () => {
  it('waits for readiness, then for an idle page; a cancelled wait is asked again and the answer stays', async () => {
    const pending = new Map<number, () => void>();
    let next = 0;
    vi.stubGlobal('requestIdleCallback', (callback: () => void) => (pending.set(++next, callback), next));
    vi.stubGlobal('cancelIdleCallback', (id: number) => pending.delete(id));
    const view = await render(<Probe ready={false} />);
    const idle = () => view.host.querySelector('span')!.dataset.idle;
    const rerender = (ready: boolean) => act(async () => view.root.render(<Probe ready={ready} />));
    expect(pending.size).toBe(0);

    await rerender(true);
    expect(pending.size).toBe(1);
    await rerender(false);
    expect(pending.size).toBe(0);
    await rerender(true);
    expect([pending.size, idle()]).toEqual([1, 'false']);

    await act(async () => [...pending.values()][0]());
    expect(idle()).toBe('true');
    pending.clear();
    await rerender(false);
    expect([pending.size, idle()]).toEqual([0, 'true']);
    await view.unmount();
  });
});
