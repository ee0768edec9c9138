/// <reference types="vite/client" />
// The PDF rendering library behind a small surface: open a document from
// bytes, resolve outline destinations. Its worker, CMaps, standard fonts and
// decoders are bundled with the page; nothing is fetched from elsewhere.
import { getDocument, GlobalWorkerOptions, type PDFDocumentLoadingTask, type PDFDocumentProxy } from 'pdfjs-dist';

export type { PDFDocumentProxy, PDFPageProxy, RenderTask } from 'pdfjs-dist';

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

// Hands the library its data files from the bundle, by file name.
class BundledDataFactory {
  async fetch({ kind, filename }: { kind: string; filename: string }): Promise<Uint8Array> {
    const url = bundledData[kind]?.[filename];
    if (!url) throw new Error(`missing PDF data file ${kind}/${filename}`);
    const response = await fetch(url);
    if (!response.ok) throw new Error(`PDF data file ${filename}: ${response.status}`);
    return new Uint8Array(await response.arrayBuffer());
  }
}

function ensureWorker(): void {
  if (GlobalWorkerOptions.workerPort) return;
  GlobalWorkerOptions.workerPort = new Worker(new URL('pdfjs-dist/build/pdf.worker.min.mjs', import.meta.url), { type: 'module' });
}

export function openPdfDocument(bytes: Uint8Array): PDFDocumentLoadingTask {
  ensureWorker();
  return getDocument({
    data: bytes,
    // Data files come from the bundle through the factory, not from URLs.
    useWorkerFetch: false,
    cMapUrl: 'bundled/',
    standardFontDataUrl: 'bundled/',
    wasmUrl: 'bundled/',
    BinaryDataFactory: BundledDataFactory,
    isEvalSupported: false,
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
