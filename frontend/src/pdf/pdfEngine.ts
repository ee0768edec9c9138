/// <reference types="vite/client" />
// The PDF rendering library behind a small surface: open a document from
// bytes, resolve outline destinations. Its worker, CMaps, standard fonts and
// decoders are bundled with the page; nothing is fetched from elsewhere.
import { getDocument, GlobalWorkerOptions, type PDFDocumentLoadingTask, type PDFDocumentProxy } from 'pdfjs-dist';

import { bundledPdfOptions } from '../document/pdfData';

export type { PDFDocumentProxy, PDFPageProxy, RenderTask } from 'pdfjs-dist';

function ensureWorker(): void {
  if (GlobalWorkerOptions.workerPort) return;
  GlobalWorkerOptions.workerPort = new Worker(new URL('pdfjs-dist/build/pdf.worker.min.mjs', import.meta.url), { type: 'module' });
}

export function openPdfDocument(bytes: Uint8Array): PDFDocumentLoadingTask {
  ensureWorker();
  return getDocument({
    data: bytes,
    ...bundledPdfOptions,
    enableXfa: false,
  });
}

export interface OutlineEntry {
  title: string;
  dest: string | unknown[] | null;
  items: OutlineEntry[];
}

export async function readOutline(doc: PDFDocumentProxy): Promise<OutlineEntry[]> {
  const outline = await doc.getOutline();
  const map = (items: typeof outline): OutlineEntry[] =>
    (items ?? []).map((item) => ({ title: item.title, dest: item.dest, items: map(item.items) }));
  return map(outline);
}

// The 0-based page of an outline destination, or null when it cannot be resolved.
export async function resolveDestination(doc: PDFDocumentProxy, dest: OutlineEntry['dest']): Promise<number | null> {
  try {
    const explicit = typeof dest === 'string' ? await doc.getDestination(dest) : dest;
    if (!Array.isArray(explicit) || explicit.length === 0) return null;
    const target = explicit[0];
    if (typeof target === 'number') return target;
    if (target && typeof target === 'object') return await doc.getPageIndex(target as Parameters<PDFDocumentProxy['getPageIndex']>[0]);
    return null;
  } catch {
    return null;
  }
}
