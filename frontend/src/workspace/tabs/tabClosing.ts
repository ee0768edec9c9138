// Closing a workspace tab: which tab takes over, and saving a dirty one first.
import type { PlatformAdapter } from '../../platform/types';
import type { NativeDocument } from '../../document/types';
import { fileNameOf, isMarkdownPath, isNativePath, type OpenDocument } from '../flows/openDocuments';
import { openDocumentKind, type LiveDocumentFields } from './openDocument';
import { rawMessage } from '../../platform/userErrors';

export interface RecentDocumentEntry {
  path: string;
  title: string;
  kind: string;
}

/** A record as the user sees it: the active one carries the workspace's live fields. */
export function documentView(record: OpenDocument, activeId: string | null, live: LiveDocumentFields): OpenDocument {
  if (record.id !== activeId) return record;
  return { ...record, title: live.title, path: live.path, pageCount: live.pageCount, version: live.version };
}

export interface ClosedSession {
  documents: OpenDocument[];
  activeId: string | null;
  /** The record to load into the editor, when the closed tab was the active one. */
  activate?: OpenDocument;
  lastClosed: boolean;
}

export function closeSessionIn(documents: readonly OpenDocument[], activeId: string | null, id: string): ClosedSession {
  const index = documents.findIndex((record) => record.id === id);
  if (index < 0) return { documents: documents.slice(), activeId, lastClosed: false };
  const rest = documents.filter((record) => record.id !== id);
  if (rest.length === 0) return { documents: rest, activeId: null, lastClosed: true };
  if (activeId !== id) return { documents: rest, activeId, lastClosed: false };
  const activate = rest[index] ?? rest[index - 1];
  return { documents: rest, activeId: activate.id, activate, lastClosed: false };
}

export interface SaveBeforeCloseDeps {
  documents: Pick<PlatformAdapter['documents'], 'savePdfAnnotations' | 'saveMarkdown' | 'saveMarkdownAt' | 'saveNativeDocument' | 'saveNativeDocumentAt'>;
  buildNativeDocument(view: OpenDocument): NativeDocument;
  setStatus(text: string): void;
}

export interface SaveBeforeCloseOutcome {
  /** True when the document is saved and its tab may close. */
  saved: boolean;
  /** True when the prompt closes without the tab closing. */
  dismissPrompt?: boolean;
  recent?: RecentDocumentEntry;
}

export function savingBeforeCloseStatus(view: OpenDocument): string {
  const kind = openDocumentKind(view);
  if (kind === 'note') return 'Guardando apunte Markdown antes de cerrar...';
  if (kind === 'pdf') return 'Guardando resaltados antes de cerrar...';
  return 'Guardando documento Nuvra antes de cerrar...';
}

const cancelled = 'Guardado cancelado';

/** Saves one document before its tab closes; never throws, reports through setStatus. */
export async function saveBeforeClose(view: OpenDocument, deps: SaveBeforeCloseDeps): Promise<SaveBeforeCloseOutcome> {
  const { documents, setStatus } = deps;
  setStatus(savingBeforeCloseStatus(view));
  try {
    const kind = openDocumentKind(view);
    if (kind === 'pdf') {
      const path = view.path || view.pdf?.path || '';
      if (!path) {
        setStatus('Este PDF no tiene una ruta de guardado');
        return { saved: false, dismissPrompt: true };
      }
      const result = await documents.savePdfAnnotations(path, JSON.stringify(view.pdf?.annotations ?? null));
      if (!result) {
        setStatus(cancelled);
        return { saved: false };
      }
      setStatus('Resaltados guardados y PDF cerrado');
      return { saved: true, recent: { path, title: view.title, kind: 'pdf' } };
    }
    if (kind === 'note') {
      const markdown = view.markdown ?? '';
      const result = isMarkdownPath(view.path)
        ? await documents.saveMarkdownAt(view.path, markdown, view.title)
        : await documents.saveMarkdown(markdown, view.title);
      if (!result?.path) {
        setStatus(cancelled);
        return { saved: false };
      }
      setStatus('Apunte guardado y cerrado');
      return { saved: true, recent: { path: result.path, title: result.title || view.title, kind: 'note' } };
    }
    const document = deps.buildNativeDocument(view);
    const json = JSON.stringify(document, null, 2);
    const result = isNativePath(view.path)
      ? await documents.saveNativeDocumentAt(view.path, json)
      : await documents.saveNativeDocument(json);
    if (!result?.path) {
      setStatus(cancelled);
      return { saved: false };
    }
    setStatus('Documento guardado y cerrado');
    return { saved: true, recent: { path: result.path, title: fileNameOf(result.path), kind: document.kind } };
  } catch (error) {
    setStatus(rawMessage(error, 'No se pudo guardar el documento'));
    return { saved: false };
  }
}
