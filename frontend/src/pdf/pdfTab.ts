// What a workspace tab needs to open a PDF, know whether its annotations
// changed, and write them to the PDF's side-car through the platform adapter.
import type { PlatformAdapter, ReaderResult } from '../platform/types';
import { parsePdfAnnotations, serializePdfAnnotations, type PdfAnnotations } from './annotations';

export type PdfPayload = ReaderResult;

export interface RecentPdf {
  path: string;
  title: string;
  kind: 'pdf';
}

export type PdfSaveOutcome =
  | { saved: true; lastSavedPdfJson: string; recent: RecentPdf; status: string }
  | { saved: false; status: string };

export type PdfOpenOutcome =
  | { opened: true; title: string; pdf: PdfPayload; annotations: PdfAnnotations; lastSavedPdfJson: string; recent: RecentPdf; status: string }
  | { opened: false; status: string };

type PdfDocuments = Pick<PlatformAdapter['documents'], 'savePdfAnnotations'>;

import { fileNameOf } from '../workspace/flows/openDocuments';

export { fileNameOf };

export function isPdfDirty(annotations: PdfAnnotations, lastSavedPdfJson: string): boolean {
  return serializePdfAnnotations(annotations) !== lastSavedPdfJson;
}

// A reader result becomes a tab whose saved state is the side-car as read,
// so a repaired side-car is not counted as a change.
export function openPdfResult(result: ReaderResult): PdfOpenOutcome {
  if (!result.path) return { opened: false, status: 'No se pudo cargar ese PDF.' };
  const annotations = parsePdfAnnotations(result.annotations);
  const title = result.title || fileNameOf(result.path);
  return {
    opened: true,
    title,
    pdf: result,
    annotations,
    lastSavedPdfJson: serializePdfAnnotations(annotations),
    recent: { path: result.path, title, kind: 'pdf' },
    status: `PDF abierto: ${title}`,
  };
}

// Writes the tab's annotations to the side-car. Only a stored answer counts
// as saved; a refusal or failure leaves the tab's saved state as it was.
export async function savePdfTabAnnotations(
  documents: PdfDocuments,
  tab: { path: string; title: string; annotations: PdfAnnotations },
  when: 'save' | 'close' = 'save',
): Promise<PdfSaveOutcome> {
  if (!tab.path.trim()) {
    return { saved: false, status: when === 'save' ? 'Este PDF no tiene una ruta de guardado.' : 'Este PDF no tiene una ruta de guardado' };
  }
  const json = serializePdfAnnotations(tab.annotations);
  let stored: string;
  try {
    stored = await documents.savePdfAnnotations(tab.path, json);
  } catch (err) {
    const message = err instanceof Error ? err.message : typeof err === 'string' ? err : '';
    return { saved: false, status: message || 'No se pudo guardar el documento' };
  }
  if (!stored) return { saved: false, status: 'Guardado cancelado' };
  return {
    saved: true,
    lastSavedPdfJson: json,
    recent: { path: tab.path, title: tab.title, kind: 'pdf' },
    status: when === 'save' ? 'Resaltados guardados' : 'Resaltados guardados y PDF cerrado',
  };
}
