// Loads the PDF library for use inside a worker: its own worker code runs in the
// same thread, so no nested worker is started.
import type { PdfEngine } from './pdf';

export async function loadPdfEngine(): Promise<PdfEngine> {
  const [pdfjs, worker] = await Promise.all([import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.mjs')]);
  (globalThis as { pdfjsWorker?: unknown }).pdfjsWorker = worker;
  return { getDocument: pdfjs.getDocument, OPS: pdfjs.OPS };
}
