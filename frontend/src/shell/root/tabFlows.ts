// Where the document flows meet the text editors, as plain rules: the
// version a tab is activated with, when an editor's change reaches the
// active record, and the workspace after a replacement or once the last tab
// is gone.
import type { WorkspaceState } from '../../workspace/flows/documentFlows';
import { isDirty, type OpenDocument } from '../../workspace/flows/openDocuments';
import { afterEditorChange, UNTITLED } from './shellState';

// A tab whose editor is still parked keeps its version, so the editor comes
// back without a rebuild; any other is built for a version above every one the
// workspace has handed out.
export function activationRecord(record: OpenDocument, parked: boolean, workspaceVersion: number): OpenDocument {
  return parked ? record : { ...record, version: Math.max(record.version, workspaceVersion) + 1 };
}

// Whether an editor's change is written into its record: a note's every
// change (the record keeps its Markdown), a document's first change (it
// raises the revision once); later changes of a dirty document live in the
// editor until it is persisted.
export const changeReachesRecord = (record: OpenDocument, markdown: string | undefined) => markdown !== undefined || !isDirty(record);

export function withEditorChange(ws: WorkspaceState, id: string, markdown: string | undefined): WorkspaceState {
  return { ...ws, documents: ws.documents.map((doc) => (doc.id === id ? afterEditorChange(doc, markdown) : doc)) };
}

// Record `id` changed; with `bumpVersion` the workspace hands out a new
// version, so its editor is built again from the record.
export function withReplaced(ws: WorkspaceState, id: string, change: (record: OpenDocument) => OpenDocument, bumpVersion: boolean): WorkspaceState {
  const version = bumpVersion ? ws.version + 1 : ws.version;
  return { ...ws, version, documents: ws.documents.map((doc) => (doc.id === id ? { ...change(doc), version } : doc)) };
}

export const withPageCount = (ws: WorkspaceState, count: number): WorkspaceState => (ws.pageCount === count ? ws : { ...ws, pageCount: count });

// No tab left: an untitled document's fields, and a version no editor was built for.
export const withoutDocuments = (ws: WorkspaceState): WorkspaceState => ({
  ...ws,
  activeId: null,
  title: UNTITLED,
  path: '',
  pageCount: 1,
  version: ws.version + 1,
  contentKind: 'document',
});
