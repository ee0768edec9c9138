// @vitest-environment node
// Figures for the page flow in Debian's Chromium: opening a document of 30,
// 100 and 300 pages (first flow pass), and one keystroke in its middle (the
// windowed reflow; its cost should not grow with the length).
import { afterAll, bench, describe } from 'vitest';
import { openHarness } from '../browser-tests/harness';
import type { EditorNode } from '../src/document/types';

type Probe = {
  nuvraTest: {
    mount(content: EditorNode): Promise<void>;
    state: {
      editor: { commands: { focus(): void; setTextSelection(p: number): void; insertContent(t: string): void }; state: { doc: { content: { size: number } } } } | null;
      flows: unknown[];
    };
  };
};
declare const window: Probe & Window;

const h = await openHarness({ kind: 'entry', entry: 'browser-tests/editorEntry.tsx' });
afterAll(() => h.close());

// About one page per paragraph, so even 300 pages stay below the
// large-document threshold and are really flowed.
function documentOf(pages: number): EditorNode {
  const filler = 'Texto de relleno para medir el flujo de páginas del editor. '.repeat(42);
  return { type: 'doc', content: Array.from({ length: pages }, (_, i) => ({ type: 'paragraph', content: [{ type: 'text', text: `Párrafo ${i + 1}. ${filler}` }] })) };
}

async function openDocument(doc: EditorNode) {
  await h.page.evaluate(async (d) => {
    await window.nuvraTest.mount(d);
    await new Promise<void>((resolve) => {
      const wait = () => (window.nuvraTest.state.flows.length > 0 ? resolve() : requestAnimationFrame(wait));
      wait();
    });
  }, doc);
}

for (const pages of [30, 100, 300]) {
  const doc = documentOf(pages);
  describe(`${pages} pages`, () => {
    bench('open and paginate', () => openDocument(doc), { iterations: 5, time: 0, warmupIterations: 1 });
    bench(
      'type one character in the middle and reflow',
      async () => {
        await h.page.evaluate(async () => {
          window.nuvraTest.state.editor!.commands.insertContent('x');
          // The pass runs in a microtask after the transaction.
          await Promise.resolve();
        });
      },
      {
        iterations: 200,
        time: 0,
        warmupIterations: 10,
        setup: async () => {
          await openDocument(doc);
          await h.page.evaluate(() => {
            const e = window.nuvraTest.state.editor!;
            e.commands.focus();
            e.commands.setTextSelection(Math.floor(e.state.doc.content.size / 2));
          });
        },
      },
    );
  });
}
