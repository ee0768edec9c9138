import { describe, expect, it } from 'vitest';
import { newDocument } from '../../document/nativeDocument';
import type { OpenDocument } from '../../workspace/flows/openDocuments';
import { isDirty } from '../../workspace/flows/openDocuments';
import { blankPresentationDocument, blankSpreadsheetDocument } from '../../workspace/flows/newDocuments';
import {
  activate,
  afterEditorChange,
  assistantSessionKey,
  assistantVisible,
  closeLast,
  committedTitle,
  editorContentOf,
  moveBefore,
  renamedRecents,
  slideIndexOf,
} from './shellState';

const now = new Date(Date.UTC(2025, 0, 1));
const record = (fields: Partial<OpenDocument>): OpenDocument => ({ id: 'a', title: 'Plan', path: '', lastSavedNativeJson: '', contentKind: 'document', pageCount: 1, version: 1, ...fields });
const pdf = { path: '/x.pdf', title: 'x', data: '', annotations: {} };

describe('activating and closing', () => {
  it.each([
    ['document', record({ nativeDocument: newDocument('Plan', now) }), 'document', false],
    ['note', record({ contentKind: 'note', markdown: '# Hola' }), 'document', false],
    ['presentation', record({ nativeDocument: blankPresentationDocument('Plan', now) }), 'presentation', false],
    ['spreadsheet', record({ nativeDocument: blankSpreadsheetDocument('Plan', now) }), 'document', true],
    ['pdf', record({ pdf }), 'document', true],
  ] as const)('a %s opens in its view and shows its title', (kind, doc, viewMode, forgetEditor) => {
    const next = activate(doc);
    expect(next).toMatchObject({ kind, forgetEditor, status: 'Documento activo: Plan', view: { screen: { name: 'editor' }, viewMode, findOpen: false, selection: { slide: 0, blockIds: [] } } });
  });

  it('closing the last tab goes home', () => {
    expect(closeLast()).toEqual({ status: 'No hay documentos abiertos', view: { screen: { name: 'home' }, viewMode: 'document', findOpen: false, selection: { slide: 0, blockIds: [] } } });
  });

  it('gives the editor a note as its Markdown and self-drawn kinds nothing', () => {
    expect(JSON.stringify(editorContentOf(record({ contentKind: 'note', markdown: '# Título' })))).toContain('Título');
    expect(editorContentOf(record({ nativeDocument: blankSpreadsheetDocument('x', now) }))).toEqual({ type: 'doc', content: [{ type: 'paragraph' }] });
  });
});

describe('editor changes', () => {
  it('raises the revision once and keeps a note current', () => {
    const clean = record({ contentKind: 'note', markdown: 'a', lastSavedMarkdown: 'a', revision: 0, savedRevision: 0 });
    const first = afterEditorChange(clean, 'ab');
    expect([isDirty(first), first.revision, first.markdown]).toEqual([true, 1, 'ab']);
    const second = afterEditorChange(first, 'abc');
    expect([second.revision, second.markdown]).toEqual([1, 'abc']);
    const doc = record({ revision: 2, savedRevision: 2, nativeDocument: newDocument('x', now) });
    expect(afterEditorChange(afterEditorChange(doc)).revision).toBe(3);
  });
});

describe('assistant hand-over', () => {
  it.each([
    ['a', 'T', 'document', 'document', 'a::document'],
    ['a', 'T', 'index', 'document', 'a::document'],
    ['a', 'T', 'split', 'presentation', 'a::presentation'],
    ['a', 'T', 'presentation', 'presentation', 'a::presentation'],
    ['n', 'T', 'document', 'note', 'n::note'],
    [null, 'Sin abrir', 'document', null, 'Sin abrir::document'],
  ] as const)('key of %s in %s view', (id, title, mode, kind, key) => {
    expect(assistantSessionKey(id, title, mode, kind)).toBe(key);
  });

  it('is offered for text documents only, and focuses slides from 1', () => {
    expect(['document', 'note', 'presentation', 'spreadsheet', 'diagram', 'pdf'].map((kind) => assistantVisible('a', kind as never))).toEqual([true, true, true, false, false, false]);
    expect(assistantVisible(null, 'document')).toBe(false);
    expect([slideIndexOf(3), slideIndexOf(0), slideIndexOf(-2)]).toEqual([2, 0, 0]);
  });
});

describe('tabs', () => {
  it.each([
    ['  Informe  ', 'Informe'],
    ['', 'Documento sin título'],
    ['   ', 'Documento sin título'],
  ])('renaming to %j gives %j', (draft, title) => {
    expect(committedTitle(draft)).toBe(title);
  });

  it('moves a dragged tab to the place of the one it lands on', () => {
    const list = ['a', 'b', 'c', 'd'].map((id) => ({ id }));
    expect(moveBefore(list, 'a', 'c').map((t) => t.id)).toEqual(['b', 'c', 'a', 'd']);
    expect(moveBefore(list, 'd', 'b').map((t) => t.id)).toEqual(['a', 'd', 'b', 'c']);
    expect(moveBefore(list, 'x', 'b').map((t) => t.id)).toEqual(['a', 'b', 'c', 'd']);
  });

  it('renames recent entries under the old or the new path, one per path', () => {
    const recents = [
      { path: '/old.nuvradoc', title: 'Viejo' },
      { path: '/new.nuvradoc', title: 'Otro' },
      { path: '/keep.md', title: 'Keep' },
    ];
    expect(renamedRecents(recents, '/old.nuvradoc', '/new.nuvradoc', 'Nuevo')).toEqual([
      { path: '/new.nuvradoc', title: 'Nuevo' },
      { path: '/keep.md', title: 'Keep' },
    ]);
  });
});
