// Test entry: mounts the paged editor with a document given by the test.
import './editorPreamble';
// The app's typeface, so lines measure as they do in the window and in print.
import '../src/shell/typeface.css';
import type { Editor } from '@tiptap/core';
import { createRoot } from 'react-dom/client';
import { PagedEditor, type EditorStatistics, type FlowResult } from '../src/editor/surface';
import type { DocumentLayout, EditorNode } from '../src/document/types';
import type { ResolvedDrawings } from '../src/document/printHtml';
import { editorToDocument } from '../src/document/editorMapping';
import { newDocument } from '../src/document/nativeDocument';
import { exportPdf } from '../src/editor/pdfExport';

const state: {
  editor: Editor | null;
  pageCounts: number[];
  boundaries: number[][];
  flows: FlowResult[];
  drawings: ResolvedDrawings | null;
  layout: DocumentLayout | null;
  stats: EditorStatistics | null;
} = {
  editor: null,
  stats: null,
  pageCounts: [],
  boundaries: [],
  flows: [],
  drawings: null,
  layout: null,
};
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
  Object.assign(state, { editor: null, pageCounts: [], boundaries: [], flows: [], drawings: null, layout, stats: null });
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
      onDrawingsChange={(d) => (state.drawings = d)}
      onStatistics={(s) => (state.stats = s)}
    />,
  );
}

// The print HTML the PDF export would send for the mounted document.
async function printHtml(): Promise<string> {
  const editor = state.editor!;
  const existing = { ...newDocument('Prueba', new Date(0)), layout: state.layout! };
  let html = '';
  await exportPdf({
    title: 'Prueba',
    nativeDocument: () => editorToDocument(editor.getJSON() as EditorNode, { title: 'Prueba', existing }),
    editor: { doc: editor.state.doc, boundaries: state.boundaries[state.boundaries.length - 1] ?? [], drawings: state.drawings ?? undefined },
    exports: {
      saveDocumentPdf: async (h: string) => {
        html = h;
        return { path: 'memoria.pdf', characters: 0, paragraphs: 0 };
      },
    },
    settle: async () => {},
  });
  return html;
}

(window as unknown as { nuvraTest: unknown }).nuvraTest = {
  mount,
  state,
  printHtml,
  imageAttrs: () => {
    let attrs: Record<string, unknown> | null = null;
    state.editor?.state.doc.descendants((n) => {
      if (n.type.name === 'image' || n.type.name === 'inlineImage') attrs = n.attrs;
    });
    return attrs;
  },
};
