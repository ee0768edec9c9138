import { act, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { newDocument } from '../../document/nativeDocument';
import type { NativeDocument } from '../../document/types';
import { readPresentationState, writePresentationState } from '../../slides/presentationState';
import { PresentationRibbon, type PresentationRibbonTab } from '../../slides/ribbons/PresentationRibbons';
import { usePresentationEditing, type PresentationEditing } from '../../slides/ribbons/usePresentationEditing';
import type { SlideSelection } from '../../slides/slideSelection';
import { PresentationPane } from './PresentationPane';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const block = (id: string, zIndex: number) => ({ id, slideIndex: 1, block: { id, type: 'paragraph', content: [{ text: id }] }, frame: { x: 10, y: 10, width: 30, height: 10, zIndex } });
const deck = (): NativeDocument =>
  writePresentationState({ ...newDocument('d', new Date(0)), kind: 'presentation', blocks: [{ id: 'h', type: 'heading', level: 1, content: [{ text: 'Hola' }] }] }, { extraBlocks: [block('a', 21), block('b', 22)] });

// The header's tabs, reduced to buttons that pick a ribbon.
function Ribbons({ editing }: { editing: PresentationEditing }) {
  const [tab, setTab] = useState<PresentationRibbonTab>('inicio');
  return (
    <div className="ribbons">
      {(['inicio', 'insertar', 'diseno'] as const).map((id) => (
        <button key={id} type="button" onClick={() => setTab(id)}>
          {{ inicio: 'Inicio', insertar: 'Insertar', diseno: 'Diseño' }[id]}
        </button>
      ))}
      <PresentationRibbon editing={editing} tab={tab} />
    </div>
  );
}

let latest: NativeDocument = deck();
function Harness({ initial }: { initial: SlideSelection }) {
  const [document, setDocument] = useState(deck);
  const [selection, setSelection] = useState(initial);
  latest = document;
  const editing = usePresentationEditing({
    document,
    selection,
    viewMode: 'presentation',
    fonts: ['Aptos'],
    textDefaults: {},
    onSelectionChange: setSelection,
    onChange: (change) => setDocument((doc) => change(doc)),
    onTextDefaultsChange: () => {},
    onStatus: () => {},
  });
  if (!editing) return null;
  return (
    <>
      <Ribbons editing={editing} />
      <PresentationPane editing={editing} textStyle={{}} fit={false} onChange={(change) => setDocument((doc) => change(doc))} onPresent={() => {}} />
    </>
  );
}

const mounted: (() => void)[] = [];
afterEach(() => mounted.splice(0).forEach((unmount) => unmount()));

async function draw(initial: SlideSelection) {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  await act(async () => root.render(<Harness initial={initial} />));
  mounted.push(() => {
    act(() => root.unmount());
    host.remove();
  });
  return host;
}

const frameOf = (id: string) => readPresentationState(latest).extraBlocks!.find((extra) => extra.id === id)!.frame!;
const button = (host: HTMLElement, label: string) => [...host.querySelectorAll('button')].find((b) => b.textContent?.trim() === label || b.getAttribute('aria-label') === label)!;

describe('presentation pane', () => {
  it('nudges the selection with the arrow keys, never while typing', async () => {
    const host = await draw({ slide: 0, blockIds: ['a', 'b'] });
    const pane = host.querySelector<HTMLElement>('section[data-presentation-pane]')!;
    await act(async () => pane.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', shiftKey: true, bubbles: true })));
    expect([frameOf('a').x, frameOf('b').x]).toEqual([12, 12]);
    await act(async () => pane.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true })));
    expect(frameOf('a').y).toBe(10.5);
    const field = host.querySelector<HTMLElement>('.nuvra-slide-block textarea, .nuvra-slide-block [contenteditable="true"], input')!;
    await act(async () => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true })));
    expect(frameOf('a').x).toBe(12);
  });

  it('changes layers, and "Subir una capa" on the top block changes nothing', async () => {
    const host = await draw({ slide: 0, blockIds: ['b'] });
    const before = latest;
    await act(async () => button(host, 'Subir una capa').click());
    expect(latest).toBe(before);
    await act(async () => button(host, 'Enviar al fondo').click());
    expect(frameOf('b').zIndex).toBeLessThan(frameOf('a').zIndex!);
    expect(host.textContent).toContain('Diapositiva 1 de 1');
  });

  it('applies a theme and a background from the design ribbon', async () => {
    const host = await draw({ slide: 0, blockIds: [] });
    await act(async () => button(host, 'Diseño').click());
    await act(async () => button(host, 'Tema Editorial').click());
    expect(readPresentationState(latest).theme?.id).toBe('editorial-violet');
    expect(button(host, 'Usar el tema').disabled).toBe(true);
    await act(async () => button(host, 'Fondo #fef3c7').click());
    expect(readPresentationState(latest).slideBackgrounds).toEqual({ '1': { kind: 'color', color: '#fef3c7' } });
    expect(button(host, 'Fondo #fef3c7').getAttribute('aria-pressed')).toBe('true');
    await act(async () => button(host, 'Usar el tema').click());
    expect(readPresentationState(latest).slideBackgrounds).toBeUndefined();
  });

  it('inserts from the insert ribbon and selects the new block', async () => {
    const host = await draw({ slide: 0, blockIds: [] });
    await act(async () => button(host, 'Insertar').click());
    await act(async () => [...host.querySelectorAll<HTMLButtonElement>('.ribbons button')].find((b) => b.textContent === 'Texto')!.click());
    const extras = readPresentationState(latest).extraBlocks!;
    expect(extras).toHaveLength(3);
    expect(host.querySelector(`.nuvra-presentation-pane__stage .nuvra-slide-block[data-block-id="${extras[2].id}"]`)?.getAttribute('data-selected')).toBe('true');
    // Text at the insert frame: 34 × 12 centred on it.
    expect(extras[2].frame).toMatchObject({ width: 34, height: 12 });
  });
});
