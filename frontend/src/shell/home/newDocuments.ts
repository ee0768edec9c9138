// New documents of each kind, ready for a workspace tab: content, title,
// view and status line. None starts dirty.
import { documentJson, newDocument } from '../../document/nativeDocument';
import type { NativeDocument } from '../../document/types';
import { blankDiagramDocument } from '../../diagram/blankDiagram';
import {
  NEW_DOCUMENTS,
  blankPresentationDocument,
  blankSpreadsheetDocument,
  type NewDocumentKind,
} from '../../workspace/flows/newDocuments';

export { DIAGRAM_EXTENSION_KEY, DEFAULT_DIAGRAM_SCENE, blankDiagramDocument } from '../../diagram/blankDiagram';
export {
  NEW_DOCUMENTS,
  blankPresentationDocument,
  blankSpreadsheetDocument,
  type NewDocumentKind,
} from '../../workspace/flows/newDocuments';

export interface NewDocumentRecord {
  title: string;
  path: '';
  contentKind: 'document' | 'note';
  nativeDocument: NativeDocument | null;
  lastSavedNativeJson: string;
  markdown: string;
  pageCount: 1;
  viewMode: 'document' | 'presentation';
  status: string;
  revision: 0;
  savedRevision: 0;
}

export function createNewDocument(kind: NewDocumentKind = 'document', now: Date = new Date()): NewDocumentRecord {
  const record = (title: string, nativeDocument: NativeDocument | null, status: string, saved = false): NewDocumentRecord => ({
    title,
    path: '',
    contentKind: 'document',
    nativeDocument,
    lastSavedNativeJson: saved && nativeDocument ? documentJson(nativeDocument) : '',
    markdown: '',
    pageCount: 1,
    viewMode: 'document',
    status,
    revision: 0,
    savedRevision: 0,
  });
  switch (kind) {
    case 'note':
      return { ...record(NEW_DOCUMENTS.note.title, null, NEW_DOCUMENTS.note.status), contentKind: 'note' };
    case 'spreadsheet':
      return record(NEW_DOCUMENTS.spreadsheet.title, blankSpreadsheetDocument(undefined, now), NEW_DOCUMENTS.spreadsheet.status, true);
    case 'diagram':
      return record(NEW_DOCUMENTS.diagram.title, blankDiagramDocument(undefined, now), NEW_DOCUMENTS.diagram.status, true);
    case 'presentation':
      return { ...record(NEW_DOCUMENTS.presentation.title, blankPresentationDocument(undefined, now), NEW_DOCUMENTS.presentation.status), viewMode: 'presentation' };
    default:
      return record(NEW_DOCUMENTS.document.title, newDocument(NEW_DOCUMENTS.document.title, now), NEW_DOCUMENTS.document.status);
  }
}
