// Loads the PDF library for use inside the import worker: the library's own worker
// code runs in the same thread (no nested worker), and its CMaps, standard fonts and
// decoders come from the bundle, never from elsewhere.
import { bundledPdfOptions } from '../../document/pdfData';
import type { PdfEngine } from './pdf';

export async function loadPdfEngine(): Promise<PdfEngine> {
  const [pdfjs, worker] = await Promise.all([import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.mjs')]);
  (globalThis as { pdfjsWorker?: unknown }).pdfjsWorker = worker;
  return {
    getDocument: pdfjs.getDocument,
    OPS: pdfjs.OPS,
    options: bundledPdfOptions,
  };
}
