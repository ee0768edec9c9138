// One workspace tab's record, its change counting and small path helpers.
import type { NativeDocument } from '../../document/types';
import { fileKindOf } from '../../document/documentKinds';
import { fileStem } from '../../platform/paths';

export type ContentKind = 'document' | 'note';

export interface PdfRecord {
  path: string;
  title: string;
  // The file's bytes in Base64.
  data: string;
  annotations: unknown;
}

export interface OpenDocument {
  id: string;
  title: string;
  path: string;
  nativeDocument?: NativeDocument | null;
  lastSavedNativeJson: string;
  contentKind: ContentKind;
  markdown?: string;
  lastSavedMarkdown?: string;
  pdf?: PdfRecord | null;
  lastSavedPdfJson?: string;
  pageCount: number;
  version: number;
  revision?: number;
  savedRevision?: number;
}

let idCounter = 0;

export function nextDocumentId(): string {
  idCounter += 1;
  return `doc-${idCounter}`;
}

function hasSavedState(record: OpenDocument): boolean {
  if (record.contentKind === 'note' && record.lastSavedMarkdown !== undefined) return true;
  if (record.pdf && record.lastSavedPdfJson !== undefined) return true;
  return !!record.lastSavedNativeJson;
}

export function currentRevision(record: OpenDocument): number {
  if (typeof record.revision === 'number') return record.revision;
  return hasSavedState(record) ? 0 : 1;
}

export function isDirty(record: OpenDocument): boolean {
  return currentRevision(record) !== (record.savedRevision ?? 0);
}

function savedStateChanged(a: OpenDocument, b: OpenDocument): boolean {
  return a.lastSavedNativeJson !== b.lastSavedNativeJson || a.lastSavedMarkdown !== b.lastSavedMarkdown || a.lastSavedPdfJson !== b.lastSavedPdfJson;
}

function contentChanged(a: OpenDocument, b: OpenDocument): boolean {
  return a.nativeDocument !== b.nativeDocument || a.markdown !== b.markdown || a.pdf !== b.pdf;
}

// Applied to every replacement of the list: gives each record its revision
// and saved revision from the record it replaces.
export function reconcileOpenDocuments(previous: readonly OpenDocument[], next: readonly OpenDocument[]): OpenDocument[] {
  const before = new Map(previous.map((record) => [record.id, record]));
  return next.map((record) => {
    const old = before.get(record.id);
    if (!old) {
      const revision = currentRevision(record);
      const savedRevision = record.savedRevision ?? (hasSavedState(record) ? revision : 0);
      return { ...record, revision, savedRevision };
    }
    if (old === record) return record;
    const ownRevision = typeof record.revision === 'number' && record.revision !== old.revision ? record.revision : undefined;
    const revision =
      contentChanged(old, record) && ownRevision === undefined ? currentRevision(old) + 1 : (record.revision ?? currentRevision(old));
    const savedRevision = savedStateChanged(old, record) ? revision : (record.savedRevision ?? old.savedRevision ?? 0);
    return { ...record, revision, savedRevision };
  });
}

// The record once its content is on disk: clean whatever the counting says.
export function markSaved(record: OpenDocument, fields: Partial<OpenDocument>): OpenDocument {
  const revision = currentRevision(record) + 1;
  return { ...record, ...fields, revision, savedRevision: revision };
}

// Inserts the record; another tab with the same non-empty path is replaced
// and its id reused.
export function upsertOpenDocument(list: readonly OpenDocument[], record: OpenDocument): { list: OpenDocument[]; record: OpenDocument } {
  let next = record.id ? record : { ...record, id: nextDocumentId() };
  const samePath = next.path ? list.find((other) => other.path === next.path && other.id !== next.id) : undefined;
  if (samePath) next = { ...next, id: samePath.id };
  const at = list.findIndex((other) => other.id === next.id);
  if (at < 0) return { list: [...list, next], record: next };
  const copy = list.slice();
  copy[at] = next;
  return { list: copy, record: next };
}

export const fileNameOf = (path: string) => fileStem(path) || 'Documento';

export const isNativePath = (path: string) => fileKindOf(path)?.kind === 'native';
export const isMarkdownPath = (path: string) => fileKindOf(path)?.kind === 'note';
export const isPdfPath = (path: string) => fileKindOf(path)?.kind === 'pdf';
