// Test entry: mounts the paged editor with a document given by the test.
import './editorPreamble';
import type { Editor } from '@tiptap/core';
import { createRoot } from 'react-dom/client';
import { PagedEditor } from '../src/editor/surface';
import type { EditorNode } from '../src/document/types';

const state: { editor: Editor | null; pageCounts: number[]; boundaries: number[][] } = { editor: null, pageCounts: [], boundaries: [] };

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

async function mount(content: EditorNode) {
  await loadStyles();
  const host = document.createElement('div');
  document.body.appendChild(host);
  createRoot(host).render(
    <PagedEditor
      content={content}
      title="Prueba"
      layout={{ pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal', footerText: 'Página {PAGE}' }}
      viewMode="document"
      showRulers={false}
      chromeTarget={null}
      contentKind="document"
      onEditorReady={(e) => (state.editor = e)}
      onPageCountChange={(n) => state.pageCounts.push(n)}
      onPageBoundariesChange={(b) => state.boundaries.push(b)}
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
