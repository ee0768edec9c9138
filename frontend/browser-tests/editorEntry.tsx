// Test entry: mounts the paged editor with a document given by the test.
import './editorPreamble';
import type { Editor } from '@tiptap/core';
import { createRoot } from 'react-dom/client';
import { PagedEditor, type FlowResult } from '../src/editor/surface';
import type { DocumentLayout, EditorNode } from '../src/document/types';

const state: { editor: Editor | null; pageCounts: number[]; boundaries: number[][]; flows: FlowResult[] } = { editor: null, pageCounts: [], boundaries: [], flows: [] };
let root: ReturnType<typeof createRoot> | null = null;
let host: HTMLElement | null = null;

// The bundle's styles are emitted as a file of their own.
function loadStyles(): Promise<void> {
  return new Promise((resolve, reject) => {
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = './nuvra-frontend.css';
    link.onload = () => resolve();
    link.onerror = () => reject(new Error('styles not found'));
    document.head.appendChild(link);
  });
}

const defaultLayout: DocumentLayout = { pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal', footerText: 'Página {PAGE}' };
let styled = false;

// Mounts a fresh editor (replacing any earlier one).
async function mount(content: EditorNode, layout: DocumentLayout = defaultLayout) {
  if (!styled) await loadStyles();
  styled = true;
  root?.unmount();
  host?.remove();
  Object.assign(state, { editor: null, pageCounts: [], boundaries: [], flows: [] });
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  root.render(
    <PagedEditor
      content={content}
      title="Prueba"
      layout={layout}
      viewMode="document"
      showRulers={false}
      chromeTarget={null}
      contentKind="document"
      onEditorReady={(e) => (state.editor = e)}
      onPageCountChange={(n) => state.pageCounts.push(n)}
      onPageBoundariesChange={(b) => state.boundaries.push(b)}
      onFlow={(f) => state.flows.push(f)}
    />,
  );
}

(window as unknown as { nuvraTest: unknown }).nuvraTest = {
  mount,
  state,
  imageAttrs: () => {
    let attrs: Record<string, unknown> | null = null;
    state.editor?.state.doc.descendants((n) => {
      if (n.type.name === 'image' || n.type.name === 'inlineImage') attrs = n.attrs;
    });
    return attrs;
  },
};
