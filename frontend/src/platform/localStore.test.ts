import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import type { FileSystemFileHandleLike } from './files';
import { createLocalStore, type StoredRecord } from './localStore';

const record = (over: Partial<StoredRecord> = {}): StoredRecord => ({
  id: 'doc-1',
  kind: 'markdown',
  title: 'Notas',
  schemaVersion: 1,
  updatedAt: '2026-01-02T00:00:00.000Z',
  markdown: '# Notas',
  ...over,
});
const handle = { name: 'Notas.md' } as unknown as FileSystemFileHandleLike;

function schemaOf(factory: IDBFactory) {
  return new Promise<[number, string[], string[]]>((resolve, reject) => {
    const request = factory.open('nuvra-documents');
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const db = request.result;
      const store = db.transaction('documents').objectStore('documents');
      resolve([db.version, Array.from(db.objectStoreNames), Array.from(store.indexNames)]);
      db.close();
    };
  });
}

describe('local document store', () => {
  it.each([
    ["the page's own IndexedDB", undefined],
    ['a given factory', new IDBFactory()],
  ])('over %s keeps records and their file handle', async (_case, given) => {
    const store = given ? createLocalStore(() => given) : createLocalStore();
    expect(await store.get('doc-1')).toBeUndefined();
    await store.put(record({ fileHandle: handle }));

    // A later save without a handle keeps the one already stored.
    const saved = await store.put(record({ title: 'Renombrado' }));
    expect(saved).toEqual(record({ title: 'Renombrado', fileHandle: handle }));
    expect(await createLocalStore(given && (() => given)).get('doc-1')).toEqual(saved);
    expect(await schemaOf(given ?? indexedDB)).toEqual([1, ['documents'], ['by-updatedAt']]);
  });

  it('refuses to work without IndexedDB', async () => {
    await expect(createLocalStore(() => undefined).get('x')).rejects.toThrow(
      'Este navegador no permite guardar documentos localmente.',
    );
  });
});
