/// <reference types="vite/client" />
// Loads the PDF library for use inside the import worker: the library's own worker
// code runs in the same thread (no nested worker), and its CMaps, standard fonts and
// decoders come from the bundle, never from elsewhere.
import type { PdfEngine } from './pdf';

const bundledData: Record<string, Record<string, string>> = {
  cMapUrl: collect(import.meta.glob('/node_modules/pdfjs-dist/cmaps/*', { query: '?url', import: 'default', eager: true })),
  standardFontDataUrl: collect(import.meta.glob('/node_modules/pdfjs-dist/standard_fonts/*', { query: '?url', import: 'default', eager: true })),
  wasmUrl: collect(import.meta.glob('/node_modules/pdfjs-dist/wasm/*', { query: '?url', import: 'default', eager: true })),
};

function collect(files: Record<string, unknown>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [file, url] of Object.entries(files)) out[file.slice(file.lastIndexOf('/') + 1)] = String(url);
  return out;
}

class BundledDataFactory {
  async fetch({ kind, filename }: { kind: string; filename: string }): Promise<Uint8Array> {
    const url = bundledData[kind]?.[filename];
    if (!url) throw new Error(`missing PDF data file ${kind}/${filename}`);
    const response = await fetch(url);
    if (!response.ok) throw new Error(`PDF data file ${filename}: ${response.status}`);
    return new Uint8Array(await response.arrayBuffer());
  }
}

export async function loadPdfEngine(): Promise<PdfEngine> {
  const [pdfjs, worker] = await Promise.all([import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.mjs')]);
  (globalThis as { pdfjsWorker?: unknown }).pdfjsWorker = worker;
  return {
    getDocument: pdfjs.getDocument,
    OPS: pdfjs.OPS,
    options: { useWorkerFetch: false, cMapUrl: 'bundled/', standardFontDataUrl: 'bundled/', wasmUrl: 'bundled/', BinaryDataFactory: BundledDataFactory },
  };
}
