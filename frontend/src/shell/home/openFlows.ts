// Opening files from the home screen through the platform adapter. Each flow
// answers what to show in the status line and, on success, the file read,
// which the workspace turns into a tab and a recent entry.
import { documentJson, isPlaceholderTitle, readNativeJson } from '../../document/nativeDocument';
import { pageCount } from '../../document/layoutModel';
import type { NativeDocument } from '../../document/types';
import type { NativeDocumentResult, PlatformAdapter, ReaderResult } from '../../platform/types';
import { fileNameOfPath } from './recentDocuments';

export type OpenedFile =
  | { type: 'note'; path: string; title: string; markdown: string; pageCount: 1 }
  | { type: 'native'; path: string; title: string; document: NativeDocument; json: string; pageCount: number }
  | { type: 'pdf'; path: string; title: string; pdf: ReaderResult; pageCount: 1 };

export interface OpenOutcome {
  status: string;
  opened?: OpenedFile;
  recent?: { path: string; title: string; kind: string };
  // A recent entry to drop because its file is gone.
  removeRecentPath?: string;
}

type Documents = PlatformAdapter['documents'];

const message = (error: unknown, fallback: string) => (error instanceof Error && error.message.trim() ? error.message : fallback);

function pdfOutcome(result: ReaderResult): OpenOutcome {
  if (!result?.path) return { status: 'No se pudo cargar ese PDF.' };
  const title = result.title?.trim() || fileNameOfPath(result.path);
  return {
    status: `PDF abierto: ${title}`,
    opened: { type: 'pdf', path: result.path, title, pdf: { ...result, title }, pageCount: 1 },
    recent: { path: result.path, title, kind: 'pdf' },
  };
}

export async function openPdfAtPath(documents: Documents, path: string): Promise<OpenOutcome> {
  try {
    return pdfOutcome(await documents.openPdfAt(path));
  } catch (error) {
    return { status: message(error, 'No se pudo abrir el PDF solicitado.') };
  }
}

// A result of an open call: PDF by path, a Markdown note, or a native file.
export async function openedFromResult(documents: Documents, result: NativeDocumentResult): Promise<OpenOutcome> {
  const lower = result.path.toLowerCase();
  if (lower.endsWith('.pdf')) return openPdfAtPath(documents, result.path);
  if (lower.endsWith('.md')) {
    const title = result.title?.trim() || fileNameOfPath(result.path);
    return {
      status: `Apunte Markdown abierto: ${title}`,
      opened: { type: 'note', path: result.path, title, markdown: result.document ?? '', pageCount: 1 },
      recent: { path: result.path, title, kind: 'note' },
    };
  }
  const document = readNativeJson(result.document);
  let title = result.title?.trim() || document.metadata.title;
  if (isPlaceholderTitle(title)) title = fileNameOfPath(result.path);
  return {
    status: `Documento Nuvra abierto: ${title}`,
    opened: { type: 'native', path: result.path, title, document, json: documentJson(document), pageCount: pageCount(document) },
    recent: { path: result.path, title, kind: document.kind },
  };
}

export async function openWithDialog(documents: Documents): Promise<OpenOutcome> {
  try {
    const result = await documents.openAnyNativeDocument();
    if (!result?.path) return { status: 'Apertura cancelada' };
    return await openedFromResult(documents, result);
  } catch (error) {
    return { status: message(error, 'No se pudo abrir el documento') };
  }
}

export async function openPdfWithDialog(documents: Documents): Promise<OpenOutcome> {
  try {
    const result = await documents.openPdf();
    if (!result?.path) return { status: 'Apertura cancelada' };
    return pdfOutcome(result);
  } catch (error) {
    return { status: message(error, 'No se pudo abrir el PDF') };
  }
}

export async function openRecent(documents: Documents, path: string): Promise<OpenOutcome> {
  try {
    const info = await documents.getFileInfo(path);
    if (!info.exists) return { status: 'Ese documento reciente ya no existe y fue removido.', removeRecentPath: path };
    const result = await documents.openAnyNativeDocumentAt(path);
    if (!result?.path) return { status: 'No se pudo abrir el documento reciente.' };
    return await openedFromResult(documents, result);
  } catch (error) {
    return { status: message(error, 'No se pudo abrir el documento reciente') };
  }
}
