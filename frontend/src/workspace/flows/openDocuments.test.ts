import { describe, expect, it } from 'vitest';
import { newDocument } from '../../document/nativeDocument';
import { currentRevision, fileNameOf, isDirty, isNativePath, reconcileOpenDocuments, type OpenDocument } from './openDocuments';
import { RECENT_LIMIT, RECENT_STORAGE_KEY, readRecentDocuments, refreshRecentDocuments, withRecentDocument, writeRecentDocuments } from './recentDocuments';
import { MemoryStorage } from '../../platform/testHarness';

const base: OpenDocument = { id: 'doc-1', title: 't', path: '', lastSavedNativeJson: '', contentKind: 'document', pageCount: 1, version: 1 };

describe('change counting', () => {
  it.each([
    ['unsaved new record is dirty', base, 1, true],
    ['record read from a file is clean', { ...base, lastSavedNativeJson: '{}' }, 0, false],
    ['note with saved text is clean', { ...base, contentKind: 'note', lastSavedMarkdown: '' }, 0, false],
    ['given saved revision is kept', { ...base, revision: 3, savedRevision: 3 }, 3, false],
  ] as const)('new: %s', (_name, record, revision, dirty) => {
    const [placed] = reconcileOpenDocuments([], [record as OpenDocument]);
    expect(placed.revision).toBe(revision);
    expect(isDirty(placed)).toBe(dirty);
  });

  const [saved] = reconcileOpenDocuments([], [{ ...base, nativeDocument: newDocument('a'), lastSavedNativeJson: '{}' }]);

  it.each([
    ['new content object raises the revision', { nativeDocument: newDocument('b') }, 1, true],
    ['same content keeps it', { title: 'renamed' }, 0, false],
    ['own new revision wins', { nativeDocument: newDocument('b'), revision: 7 }, 7, true],
    ['changed saved state marks saved at the new revision', { nativeDocument: newDocument('b'), lastSavedNativeJson: '{"b":1}' }, 1, false],
  ] as const)('replace: %s', (_name, change, revision, dirty) => {
    const [next] = reconcileOpenDocuments([saved], [{ ...saved, ...change } as OpenDocument]);
    expect(currentRevision(next)).toBe(revision);
    expect(isDirty(next)).toBe(dirty);
  });
});

describe('paths', () => {
  it.each([
    ['/home/a/Informe final.nuvradoc', 'Informe final'],
    ['C:\\docs\\carta.docx', 'carta'],
    ['', 'Documento'],
    ['/x/sin-extension', 'sin-extension'],
  ])('file name of %j is %j', (path, name) => expect(fileNameOf(path)).toBe(name));

  it.each([
    ['a.nuvradoc', true],
    ['a.NUVRADOC', true],
    ['a.docx', false],
    ['nuvradoc', false],
  ])('%s native: %s', (path, native) => expect(isNativePath(path)).toBe(native));
});

describe('recent documents', () => {
  it('keeps twelve, newest first, one entry per path', () => {
    let list = writeRecentDocuments([]);
    for (let i = 1; i <= 13; i++) list = withRecentDocument(list, { path: `/d/${i}.nuvradoc`, kind: 'document' }, new Date(i * 1000));
    list = withRecentDocument(list, { path: '/d/5.nuvradoc', title: ' Cinco ', kind: 'document' });
    expect(list).toHaveLength(RECENT_LIMIT);
    expect(list.map((e) => e.title).slice(0, 3)).toEqual(['Cinco', '13', '12']);
    expect(list.some((e) => e.path === '/d/1.nuvradoc')).toBe(false);
  });

  it.each([
    ['unreadable JSON', '{nope'],
    ['not a list', '{"path":"a"}'],
  ])('%s reads as empty', (_name, text) => expect(readRecentDocuments(new MemoryStorage({ [RECENT_STORAGE_KEY]: text }))).toEqual([]));

  it('drops entries without path, title or time', () => {
    const stored = [{ path: '/a', title: 'A', kind: 'note', openedAt: 'x' }, { path: '/b', title: '', kind: 'note', openedAt: 'x' }, { title: 'C', openedAt: 'x' }, null];
    expect(readRecentDocuments(new MemoryStorage({ [RECENT_STORAGE_KEY]: JSON.stringify(stored) })).map((e) => e.path)).toEqual(['/a']);
  });

  it('refresh drops missing files, fills present ones and keeps failed queries', async () => {
    const list = ['/gone', '/here', '/broken'].map((path) => ({ path, title: path, kind: 'document', openedAt: 'x' }));
    const refreshed = await refreshRecentDocuments(list, async (path) => {
      if (path === '/broken') throw new Error('no');
      return { path, exists: path === '/here', size: 42, modifiedAt: 'm' };
    });
    expect(refreshed).toEqual([{ ...list[1], size: 42, modifiedAt: 'm' }, list[2]]);
  });
});
