/// <reference types="vite/client" />
// The PDF library's data files (CMaps, standard fonts, decoders) from the
// bundle, by file name, so nothing is fetched from elsewhere.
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

// Loading options every PDF opened by the page shares: data from the bundle
// through the factory, and no code generated from a file's fonts.
export const bundledPdfOptions = {
  useWorkerFetch: false,
  cMapUrl: 'bundled/',
  standardFontDataUrl: 'bundled/',
  wasmUrl: 'bundled/',
  BinaryDataFactory: BundledDataFactory,
  isEvalSupported: false,
} as const;
