// How a workspace tab's record shows in the tab strip; the record itself
// belongs to the document flows.
import type { OpenDocument } from '../flows/openDocuments';
import type { WorkspaceDocumentKind } from '../../document/documentKinds';

/** The active tab's fields that live in the workspace rather than the record. */
export interface LiveDocumentFields {
  title: string;
  path: string;
  pageCount: number;
  version: number;
}

export function openDocumentKind(record: Pick<OpenDocument, 'contentKind' | 'pdf' | 'nativeDocument'>): WorkspaceDocumentKind {
  if (record.contentKind === 'note') return 'note';
  if (record.pdf) return 'pdf';
  const kind = record.nativeDocument?.kind;
  if (kind === 'presentation' || kind === 'spreadsheet' || kind === 'diagram') return kind;
  return 'document';
}
