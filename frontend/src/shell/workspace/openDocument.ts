// The record behind one workspace tab, as far as the tab strip and closing a
// tab need it; the workspace shell owns the list.
import type { NativeDocument } from '../../document/types';
import type { WorkspaceDocumentKind } from './documentKinds';

export interface OpenPdf {
  path: string;
  title: string;
  data: string;
  annotations: unknown;
}

export interface OpenDocument {
  id: string;
  title: string;
  path: string;
  nativeDocument?: NativeDocument | null;
  lastSavedNativeJson?: string;
  contentKind?: 'document' | 'note';
  markdown?: string;
  lastSavedMarkdown?: string;
  pdf?: OpenPdf | null;
  lastSavedPdfJson?: string;
  pageCount?: number;
  version?: number;
  revision?: number;
  savedRevision?: number;
}

/** The active tab's fields that live in the workspace rather than the record. */
export interface LiveDocumentFields {
  title: string;
  path: string;
  pageCount: number;
  version: number;
}

export function openDocumentKind(record: OpenDocument): WorkspaceDocumentKind {
  if (record.contentKind === 'note') return 'note';
  if (record.pdf) return 'pdf';
  const kind = record.nativeDocument?.kind;
  if (kind === 'presentation' || kind === 'spreadsheet' || kind === 'diagram') return kind;
  return 'document';
}

/** The last path segment without its extension; "Documento" when empty. */
export function fileNameOfPath(path: string): string {
  const segment = path.split(/[\\/]/).pop() ?? '';
  const dot = segment.lastIndexOf('.');
  const name = dot > 0 ? segment.slice(0, dot) : segment;
  return name || 'Documento';
}
