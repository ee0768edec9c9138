import { describe, expect, it } from 'vitest';
import type { WorkspaceState } from '../../workspace/flows/documentFlows';
import { isDirty, type OpenDocument } from '../../workspace/flows/openDocuments';
import { activationRecord, changeReachesRecord, withEditorChange, withoutDocuments, withReplaced } from './tabFlows';

const record = (fields: Partial<OpenDocument>): OpenDocument => ({ id: 'a', title: 'Plan', path: '', lastSavedNativeJson: '{}', contentKind: 'document', pageCount: 1, version: 3, ...fields });
const workspace = (documents: OpenDocument[], fields: Partial<WorkspaceState> = {}): WorkspaceState => ({
  documents,
  activeId: documents[0]?.id ?? null,
  title: 'Plan',
  path: '/plan.nuvra',
  pageCount: 4,
  version: 7,
  contentKind: 'document',
  ...fields,
});

describe('activating a tab', () => {
  it.each([
    ['a parked editor keeps its version', true, 3, 7, 3],
    ['any other is built above the workspace version', false, 3, 7, 8],
    ['and above its own, when that is the higher', false, 9, 7, 10],
  ])('%s', (_name, parked, own, workspaceVersion, want) => {
    expect(activationRecord(record({ version: own }), parked, workspaceVersion).version).toBe(want);
  });
});

describe('an editor change', () => {
  const clean = record({});
  const dirty = record({ revision: 2, savedRevision: 1 });
  const note = record({ contentKind: 'note', markdown: '# Uno', lastSavedMarkdown: '# Uno', revision: 2, savedRevision: 1 });

  it.each([
    ['a clean document', clean, undefined, true],
    ['a dirty document', dirty, undefined, false],
    ['a dirty note, which keeps its Markdown', note, '# Dos', true],
  ])('reaches the record of %s: %s', (_name, doc, markdown, reaches) => {
    expect(changeReachesRecord(doc, markdown)).toBe(reaches);
  });

  it('makes a clean document dirty once and leaves the other tabs alone', () => {
    const other = record({ id: 'b' });
    const ws = withEditorChange(workspace([clean, other]), 'a', undefined);
    expect(isDirty(ws.documents[0])).toBe(true);
    expect(ws.documents[1]).toBe(other);
    expect(withEditorChange(ws, 'a', undefined).documents[0].revision).toBe(ws.documents[0].revision);
  });

  it('gives a note the editor Markdown', () => {
    expect(withEditorChange(workspace([note]), 'a', '# Dos').documents[0].markdown).toBe('# Dos');
  });
});

describe('replacing the active record', () => {
  const ws = workspace([record({}), record({ id: 'b', version: 5 })]);
  it.each([
    ['in place keeps the versions', false, 7],
    ['for a rebuild hands out the next version', true, 8],
  ])('%s', (_name, bump, version) => {
    const next = withReplaced(ws, 'a', (doc) => ({ ...doc, title: 'Otro' }), bump);
    expect(next.version).toBe(version);
    expect(next.documents[0]).toMatchObject({ title: 'Otro', version });
    expect(next.documents[1]).toBe(ws.documents[1]);
  });
});

it('closing the last tab leaves an untitled workspace with a version no editor was built for', () => {
  expect(withoutDocuments(workspace([], { activeId: 'a', contentKind: 'note' }))).toEqual({
    documents: [],
    activeId: null,
    title: 'Documento sin título',
    path: '',
    pageCount: 1,
    version: 8,
    contentKind: 'document',
  });
});
