// PDF export from the editor: the page builds the print HTML (its pages
// match the editor's when the editor has paginated) and the backend prints it.
import type { Node as PMNode } from '@tiptap/pm/model';
import { editorToDocument } from '../document/editorMapping';
import { buildPrintHtml, type PrintEnvironment, type ResolvedDrawings } from '../document/printHtml';
import type { EditorNode, NativeDocument } from '../document/types';
import type { PlatformAdapter } from '../platform/types';
import { bakePageBreaks } from './bakePageBreaks';

export const PDF_EXPORTED = 'PDF exportado';
export const EXPORT_CANCELLED = 'Exportación cancelada';

// What the active editor knows of its pagination.
export interface EditorPagination {
  doc: PMNode;
  boundaries: number[];
  drawings?: ResolvedDrawings;
}

export interface PdfExportRequest {
  title: string;
  // The open document's native document (built by the save flow).
  nativeDocument: () => NativeDocument;
  // Present only when the document is the active one.
  editor?: EditorPagination;
  exports: Pick<PlatformAdapter['exports'], 'saveDocumentPdf'>;
  settle?: () => Promise<void>;
  printEnvironment?: PrintEnvironment;
}

// An idle moment (at most 100 ms away), else the next frame.
export function settleBrowser(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestIdleCallback === 'function') requestIdleCallback(() => resolve(), { timeout: 100 });
    else if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => resolve());
    else setTimeout(resolve, 0);
  });
}

// Returns the status line text; failures reject with their own message.
export async function exportPdf(request: PdfExportRequest): Promise<string> {
  await (request.settle ?? settleBrowser)();
  const native = request.nativeDocument();
  const editor = request.editor;
  let printed = native;
  if (editor && editor.boundaries.length > 0) {
    const paged = bakePageBreaks(editor.doc, editor.boundaries).toJSON() as EditorNode;
    printed = editorToDocument(paged, { title: request.title, existing: native });
  }
  const drawings = editor?.drawings && editor.drawings.pages.length > 0 ? editor.drawings : undefined;
  const html = await buildPrintHtml(printed, drawings, request.printEnvironment);
  const result = await request.exports.saveDocumentPdf(html, request.title);
  return result?.path ? PDF_EXPORTED : EXPORT_CANCELLED;
}
