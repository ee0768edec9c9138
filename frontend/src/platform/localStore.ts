// Documents and notes kept in the browser's IndexedDB ("nuvra-documents"),
// addressed by "idb://<id>.nuvradoc" or "idb://<id>.md" paths.
import type { FileSystemFileHandleLike } from './files';
import { randomBase36 } from './ids';

export interface StoredRecord {
  id: string;
  kind: 'nuvra' | 'markdown';
  title: string;
  schemaVersion: number;
  updatedAt: string;
  document?: Record<string, unknown>;
  markdown?: string;
  fileHandle?: FileSystemFileHandleLike;
}

const DB_NAME = 'nuvra-documents';
const STORE = 'documents';

export function newRecordId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `doc-${Date.now()}-${randomBase36(8)}`;
}

export function recordPath(record: Pick<StoredRecord, 'id' | 'kind'>): string {
  return `idb://${record.id}${record.kind === 'markdown' ? '.md' : '.nuvradoc'}`;
}

export function idFromPath(path: string): string | null {
  if (!path.startsWith('idb://')) return null;
  return path.slice('idb://'.length).replace(/\.(nuvradoc|md)$/i, '');
}

const promised = <T>(request: IDBRequest<T>) =>
  new Promise<T>((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });

export interface LocalStore {
  get(id: string): Promise<StoredRecord | undefined>;
  put(record: StoredRecord): Promise<StoredRecord>;
}

export function createLocalStore(factory: () => IDBFactory | undefined = () => globalThis.indexedDB): LocalStore {
  let opened: Promise<IDBDatabase> | undefined;
  function database(): Promise<IDBDatabase> {
    opened ??= new Promise<IDBDatabase>((resolve, reject) => {
      const idb = factory();
      if (!idb) return reject(new Error('Este navegador no permite guardar documentos localmente.'));
      const request = idb.open(DB_NAME, 1);
      request.onupgradeneeded = () => {
        const store = request.result.createObjectStore(STORE, { keyPath: 'id' });
        store.createIndex('by-updatedAt', 'updatedAt');
      };
      request.onsuccess = () => {
        navigator.storage?.persist?.().catch(() => {});
        resolve(request.result);
      };
      request.onerror = () => reject(request.error);
    });
    return opened;
  }
  return {
    async get(id) {
      const db = await database();
      return promised(db.transaction(STORE).objectStore(STORE).get(id)) as Promise<StoredRecord | undefined>;
    },
    async put(record) {
      const db = await database();
      const tx = db.transaction(STORE, 'readwrite');
      const store = tx.objectStore(STORE);
      const previous = (await promised(store.get(record.id))) as StoredRecord | undefined;
      const next = { ...record };
      if (!next.fileHandle && previous?.fileHandle) next.fileHandle = previous.fileHandle;
      if (!next.fileHandle) delete next.fileHandle;
      await promised(store.put(next));
      return next;
    },
  };
}
