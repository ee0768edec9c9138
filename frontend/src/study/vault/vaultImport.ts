// Turns a file given to the Vault into Markdown: native documents in the page,
// PDFs in the page when running in a browser, everything else in the worker.
import { groupPages, serializeBlocks } from '../../document/blockHtml';
import { htmlToMarkdown } from '../../document/converters';
import { INVALID_NATIVE_MESSAGE, readNativeJson } from '../../document/nativeDocument';
import { isDesktopHost } from '../../platform';
import {
  createImportWorkerClient,
  type ImportWorkerClient,
  type ImportWorkerLike,
} from './importWorkerClient';
import { ensureStreamIteration } from './streamIteration';
import { rawMessage, userFailure } from '../../platform/userErrors';

export interface VaultImportResult {
  markdown?: string;
  detectedFormat?: string;
  assetCount: number;
  error?: string;
}

export type VaultImportProgress =
  | { stage: 'reading'; completedBytes: number; totalBytes: number }
  | { stage: 'openingPdf' }
  | { stage: 'extractingPdf'; completedPages: number; totalPages: number }
  | { stage: 'converting' }
  | { stage: 'indexing' }
  | { stage: 'saving' }
  | { stage: 'complete' };

export interface VaultImportOptions {
  signal?: AbortSignal;
  onProgress?: (progress: VaultImportProgress) => void;
}

export const VAULT_IMPORT_LIMIT_BYTES = 40 * 1024 * 1024;
export const VAULT_READ_SLICE_BYTES = 512 * 1024;

export const IMPORT_CANCELLED = 'Importación cancelada.';
export const READ_FAILED = 'No se pudo leer el archivo.';
export const PDF_WITHOUT_TEXT =
  'Este PDF no tiene texto seleccionable. Parece escaneado o compuesto de imágenes; necesitará OCR para poder estudiarlo con Dozoziv IA.';
export const PDF_READ_FAILED = 'No se pudo leer el PDF.';
export const NATIVE_WITHOUT_TEXT = 'El documento Nuvra no contiene texto indexable para Dozoziv IA.';

export const sizeLimitMessage = () =>
  `Este archivo supera el límite de ${Math.floor(VAULT_IMPORT_LIMIT_BYTES / (1024 * 1024))} MB para importación local.`;

// The parts of the PDF library the page road uses.
export interface PdfTextPage {
  getTextContent(): Promise<{ items: unknown[] }>;
  cleanup(): unknown;
}
export interface PdfTextDocument {
  numPages: number;
  getPage(n: number): Promise<PdfTextPage>;
  destroy(): Promise<void> | void;
}
export interface PdfLoadingTaskLike {
  promise: Promise<PdfTextDocument>;
  destroy(): Promise<void> | void;
}

export interface VaultImporterDeps {
  worker: ImportWorkerClient;
  // True when the page runs in a browser with stream support, not in the desktop shell.
  readsPdfInPage(): boolean;
  openPdf(bytes: Uint8Array): Promise<PdfLoadingTaskLike>;
  randomUUID(): string;
}

// Refused before reading: nothing of such a file is kept.
export class VaultFileTooLargeError extends Error {
  readonly code = 'user-message';
  constructor() {
    super(sizeLimitMessage());
    this.name = 'VaultFileTooLargeError';
  }
}

export function abortErrorOf(signal: AbortSignal | undefined): Error {
  const reason: unknown = signal?.reason;
  if (reason instanceof Error) return reason;
  const error = userFailure(IMPORT_CANCELLED);
  error.name = 'AbortError';
  return error;
}

export function isAbortError(error: unknown): boolean {
  return error instanceof Error && error.name === 'AbortError';
}

function throwIfAborted(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw abortErrorOf(signal);
}

function readSlice(blob: Blob, signal: AbortSignal | undefined): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    const onAbort = () => {
      reader.abort();
      finish(() => reject(abortErrorOf(signal)));
    };
    let done = false;
    const finish = (settle: () => void) => {
      if (done) return;
      done = true;
      signal?.removeEventListener('abort', onAbort);
      settle();
    };
    reader.onload = () => finish(() => resolve(reader.result as ArrayBuffer));
    reader.onerror = () => finish(() => reject(reader.error ?? userFailure(READ_FAILED)));
    signal?.addEventListener('abort', onAbort);
    reader.readAsArrayBuffer(blob);
  });
}

export async function readInSlices(file: Blob, options: VaultImportOptions): Promise<ArrayBuffer> {
  const { signal, onProgress } = options;
  const total = file.size;
  throwIfAborted(signal);
  onProgress?.({ stage: 'reading', completedBytes: 0, totalBytes: total });
  const joined = new Uint8Array(total);
  let read = 0;
  while (read < total) {
    throwIfAborted(signal);
    let slice: ArrayBuffer;
    try {
      slice = await readSlice(file.slice(read, Math.min(total, read + VAULT_READ_SLICE_BYTES)), signal);
    } catch (error) {
      if (signal?.aborted) throw abortErrorOf(signal);
      throw error instanceof Error ? error : userFailure(READ_FAILED);
    }
    // A file that shrinks while being read would otherwise never finish.
    if (slice.byteLength === 0) throw userFailure(READ_FAILED);
    joined.set(new Uint8Array(slice), read);
    read += slice.byteLength;
    onProgress?.({ stage: 'reading', completedBytes: read, totalBytes: total });
  }
  return joined.buffer;
}

export function nativeDocumentToImport(bytes: Uint8Array): VaultImportResult {
  try {
    const document = readNativeJson(new TextDecoder().decode(bytes));
    const html = groupPages(document.blocks)
      .filter((group) => group.length > 0)
      .map((group) => serializeBlocks(group, document.assets ?? {}))
      .join('<div data-page-break="true"></div>');
    const markdown = htmlToMarkdown(html).trim();
    const assetCount = Object.keys(document.assets ?? {}).length;
    return markdown
      ? { markdown, detectedFormat: 'nuvradoc', assetCount }
      : { detectedFormat: 'nuvradoc', assetCount, error: NATIVE_WITHOUT_TEXT };
  } catch (error) {
    const message = rawMessage(error, INVALID_NATIVE_MESSAGE);
    return { detectedFormat: 'nuvradoc', assetCount: 0, error: message };
  }
}

const textOf = (item: unknown) => (item && typeof item === 'object' && typeof (item as { str?: unknown }).str === 'string' ? (item as { str: string }).str : '');

async function pdfInPage(bytes: Uint8Array, deps: VaultImporterDeps, options: VaultImportOptions): Promise<VaultImportResult> {
  const { signal, onProgress } = options;
  let task: PdfLoadingTaskLike | undefined;
  const onAbort = () => void task?.destroy();
  try {
    onProgress?.({ stage: 'openingPdf' });
    task = await deps.openPdf(bytes);
    throwIfAborted(signal);
    signal?.addEventListener('abort', onAbort);
    const document = await task.promise;
    const pages: string[] = [];
    try {
      const total = document.numPages;
      onProgress?.({ stage: 'extractingPdf', completedPages: 0, totalPages: total });
      for (let n = 1; n <= total; n++) {
        throwIfAborted(signal);
        const page = await document.getPage(n);
        try {
          const content = await page.getTextContent();
          const text = content.items.map(textOf).join(' ').replace(/\s+/g, ' ').trim();
          if (text) pages.push(`## Página ${n}\n\n${text}`);
        } finally {
          page.cleanup();
        }
        onProgress?.({ stage: 'extractingPdf', completedPages: n, totalPages: total });
      }
    } finally {
      await document.destroy();
    }
    return pages.length
      ? { markdown: pages.join('\n\n'), detectedFormat: 'pdf', assetCount: 0 }
      : { detectedFormat: 'pdf', assetCount: 0, error: PDF_WITHOUT_TEXT };
  } catch (error) {
    if (signal?.aborted) throw abortErrorOf(signal);
    const message = rawMessage(error, PDF_READ_FAILED);
    return { detectedFormat: 'pdf', assetCount: 0, error: message };
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
}

export function createVaultImporter(deps: VaultImporterDeps) {
  return async function importVaultFile(file: File, options: VaultImportOptions = {}): Promise<VaultImportResult> {
    const { signal, onProgress } = options;
    const id = deps.randomUUID();
    if (file.size > VAULT_IMPORT_LIMIT_BYTES) throw new VaultFileTooLargeError();
    const buffer = await readInSlices(file, options);
    const name = file.name;
    const lower = name.toLowerCase();
    if (lower.endsWith('.nuvradoc')) {
      throwIfAborted(signal);
      onProgress?.({ stage: 'converting' });
      return nativeDocumentToImport(new Uint8Array(buffer));
    }
    if ((file.type === 'application/pdf' || lower.endsWith('.pdf')) && deps.readsPdfInPage()) {
      return pdfInPage(new Uint8Array(buffer), deps, options);
    }
    return deps.worker.convert(
      { id, name, bytes: buffer },
      { signal, abortError: () => abortErrorOf(signal), onPosted: () => onProgress?.({ stage: 'converting' }) },
    );
  };
}

const createWorker = (): ImportWorkerLike =>
  new Worker(new URL('./documentImport.worker.ts', import.meta.url), { type: 'module', name: 'documentImport.worker' }) as unknown as ImportWorkerLike;

let pageImporter: ReturnType<typeof createVaultImporter> | undefined;

export function importVaultFile(file: File, options?: VaultImportOptions): Promise<VaultImportResult> {
  pageImporter ??= createVaultImporter({
    worker: createImportWorkerClient({ createWorker }),
    readsPdfInPage: () => !isDesktopHost() && typeof ReadableStream !== 'undefined',
    openPdf: async (bytes) => {
      ensureStreamIteration();
      return (await import('../../pdf/pdfEngine')).openPdfDocument(bytes) as unknown as PdfLoadingTaskLike;
    },
    randomUUID: () => crypto.randomUUID(),
  });
  return pageImporter(file, options);
}

