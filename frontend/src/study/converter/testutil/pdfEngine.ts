// The PDF library's build for Node, run in-thread as in the worker.
import type { PdfEngine } from '../pdf';

export async function nodePdfEngine(): Promise<PdfEngine> {
  const [pdfjs, worker] = await Promise.all([import('pdfjs-dist/legacy/build/pdf.mjs'), import('pdfjs-dist/legacy/build/pdf.worker.mjs')]);
  (globalThis as { pdfjsWorker?: unknown }).pdfjsWorker = worker;
  return { getDocument: pdfjs.getDocument as PdfEngine['getDocument'], OPS: pdfjs.OPS };
}
