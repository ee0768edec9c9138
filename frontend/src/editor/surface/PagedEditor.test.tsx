import { Editor } from '@tiptap/core';
import { act, Suspense, use } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DocumentLayout } from '../../document/types';
import { PagedEditor } from './PagedEditor';
import type { FlowResult } from './flowEngine';
import type { ChromeTarget } from './surfaceModel';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | undefined;
let host: HTMLElement | undefined;
afterEach(() => {
  act(() => root?.unmount());
  host?.remove();
});

const HOLA = { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Hola' }] }] };
const layout: DocumentLayout = { pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal', headerText: 'Viejo {PAGE}' };

// The workspace's side: it owns the layout and the chrome target.
function mount(initialTarget: ChromeTarget, showRulers = false) {
  const changes: Partial<DocumentLayout>[] = [];
  const targets: ChromeTarget[] = [];
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  let state = { layout, target: initialTarget };
  const render = () =>
    root!.render(
      <PagedEditor
        content={HOLA}
        title="Doc"
        layout={state.layout}
        viewMode="document"
        showRulers={showRulers}
        chromeTarget={state.target}
        contentKind="document"
        onLayoutChange={(c) => {
          changes.push(c);
          state = { ...state, layout: { ...state.layout, ...c } };
          render();
        }}
        onChromeTargetChange={(t) => {
          targets.push(t);
          state = { ...state, target: t };
          render();
        }}
      />,
    );
  act(render);
  return { changes, targets, layout: () => state.layout };
}

function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('rulers', () => {
  it('draws the margins and the centimetre marks of the page', () => {
    mount(null, true);
    const top = host!.querySelector<HTMLElement>('[data-ruler="top"] .nuvra-ruler-segment')!;
    expect(top.style.width).toBe('816px');
    const [start, end] = ['start', 'end'].map((side) => top.querySelector<HTMLElement>(`[data-ruler-margin="${side}"]`)!);
    expect([start.style.left, start.style.width, end.style.left, end.style.width]).toEqual(['0px', '96px', '720px', '96px']);
    const labels = [...top.querySelectorAll('.nuvra-ruler-label')].map((l) => l.textContent);
    expect(labels.slice(0, 3)).toEqual(['2', '1', '1']);
    expect(labels.at(-1)).toBe('19');
    expect(host!.querySelectorAll('[data-ruler="left"] .nuvra-ruler-segment')).toHaveLength(1);
    expect(host!.querySelector('[data-ruler="left"] [data-ruler-margin="end"]')!.getAttribute('style')).toContain('top: 960px');
  });

  it('draws none when they are off', () => {
    mount(null);
    expect(host!.querySelector('[data-ruler]')).toBeNull();
  });
});

describe('header and footer editing', () => {
  it('writes every keystroke into the layout and switches to the footer', () => {
    const { changes, layout: current } = mount('header');
    const input = document.getElementById('page-header-text') as HTMLInputElement;
    expect(input.value).toBe('Viejo {PAGE}');
    expect(input.placeholder).toBe('[Escriba aquí]');
    expect(document.activeElement).toBe(input);
    type(input, 'Informe {PAGE}');
    expect(changes).toEqual([{ headerText: 'Informe {PAGE}' }]);
    // Page 1's header preview is hidden while it is being edited.
    expect(host!.querySelector('[data-page-index="1"] .nuvra-page-header')).toBeNull();
    act(() => (Array.from(host!.querySelectorAll('button')).find((b) => b.textContent === 'Ir al pie') as HTMLButtonElement).click());
    const footer = document.getElementById('page-footer-text') as HTMLInputElement;
    expect(footer).not.toBeNull();
    type(footer, 'Pie');
    expect(current()).toMatchObject({ headerText: 'Informe {PAGE}', footerText: 'Pie' });
  });

  it('closes on Escape keeping the typed text', () => {
    const { targets, layout: current } = mount('footer');
    type(document.getElementById('page-footer-text') as HTMLInputElement, 'Confidencial');
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(targets).toEqual([null]);
    expect(document.getElementById('page-footer-text')).toBeNull();
    expect(current().footerText).toBe('Confidencial');
    expect(host!.querySelector('.nuvra-page-footer')?.textContent).toBe('Confidencial');
  });

  it('closes on a press outside the box from the next tick on', () => {
    vi.useFakeTimers();
    try {
      const { targets } = mount('header');
      act(() => void document.body.dispatchEvent(new Event('pointerdown', { bubbles: true })));
      expect(targets).toEqual([]);
      act(() => void vi.advanceTimersByTime(1));
      act(() => void document.body.dispatchEvent(new Event('pointerdown', { bubbles: true })));
      expect(targets).toEqual([null]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('first mount', () => {
  // The editor library lets go of an editor whose component has not run its
  // effects a timer tick after it was made. A sibling that suspends leaves
  // the editor's first render waiting for it; the effects then meet the
  // editor that was let go of before its replacement comes.
  it('survives its editor being replaced before its effects run', async () => {
    const previous = (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT;
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
    const errors: unknown[] = [];
    const keep = (event: ErrorEvent) => {
      errors.push(event.error);
      event.preventDefault();
    };
    window.addEventListener('error', keep);
    const ready: unknown[] = [];
    const flows: FlowResult[] = [];
    const letGo = vi.spyOn(Editor.prototype, 'destroy');
    let release = () => {};
    const loaded = new Promise<void>((resolve) => (release = resolve));
    const Later = () => {
      use(loaded);
      return null;
    };
    try {
      host = document.createElement('div');
      document.body.appendChild(host);
      root = createRoot(host);
      root.render(
        <Suspense fallback="Cargando">
          <PagedEditor
            content={HOLA}
            title="Doc"
            layout={layout}
            viewMode="document"
            showRulers={false}
            chromeTarget={null}
            contentKind="document"
            onEditorReady={(e) => ready.push(e)}
            onFlow={(f) => flows.push(f)}
          />
          <Later />
        </Suspense>,
      );
      await vi.waitFor(() => expect(host!.textContent).toBe('Cargando'), { timeout: 30_000 });
      // The library has let go of the first editor; then the sibling is ready.
      await vi.waitFor(() => expect(letGo).toHaveBeenCalled(), { timeout: 30_000 });
      release();
      await vi.waitFor(() => expect(host!.querySelector('[data-testid="paged-editor-surface"]')?.textContent).toBe('Hola'), { timeout: 30_000 });
      // The replacement lays its pages out on a later frame.
      await vi.waitFor(() => expect(flows.length + errors.length).toBeGreaterThan(0), { timeout: 30_000 });
      expect(errors).toEqual([]);
      // Whoever listens is never handed the editor that was let go of.
      expect(ready.filter((e) => e !== null && (e as { isDestroyed: boolean }).isDestroyed)).toEqual([]);
    } finally {
      letGo.mockRestore();
      window.removeEventListener('error', keep);
      (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = previous;
    }
  });
});

describe('later renders', () => {
  // The workspace draws the editor again on every status change, with new
  // callbacks each time: options set again would update the view and build
  // the extensions again, and a new editor would draw the document again.
  it('keep the editor and its options', () => {
    const ready: unknown[] = [];
    const setOptions = vi.spyOn(Editor.prototype, 'setOptions');
    try {
      host = document.createElement('div');
      document.body.appendChild(host);
      root = createRoot(host);
      const render = (showRulers: boolean) =>
        root!.render(
          <PagedEditor
            content={HOLA}
            title="Doc"
            layout={{ ...layout }}
            viewMode="document"
            showRulers={showRulers}
            chromeTarget={null}
            contentKind="document"
            onDirty={() => {}}
            onEditorReady={(e) => ready.push(e)}
          />,
        );
      act(() => render(false));
      setOptions.mockClear();
      act(() => render(true));
      act(() => render(false));
      expect(setOptions).not.toHaveBeenCalled();
      expect(ready.filter((e) => e !== null)).toHaveLength(1);
      expect(host.querySelector('[data-testid="paged-editor-surface"]')?.textContent).toBe('Hola');
    } finally {
      setOptions.mockRestore();
    }
  });
});
