// Documents and notes kept in the browser's IndexedDB ("nuvra-documents"),
// addressed by "idb://<id>.nuvradoc" or "idb://<id>.md" paths.
import type { DBSchema, IDBPDatabase } from 'idb';
import type { FileSystemFileHandleLike } from './files';
import { randomBase36 } from './ids';
import { openDatabase } from './openDatabase';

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

interface DocumentsSchema extends DBSchema {
  documents: { key: string; value: StoredRecord; indexes: { 'by-updatedAt': string } };
}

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

export interface LocalStore {
  get(id: string): Promise<StoredRecord | undefined>;
  put(record: StoredRecord): Promise<StoredRecord>;
}

export function createLocalStore(factory: () => IDBFactory | undefined = () => globalThis.indexedDB): LocalStore {
  let opened: Promise<IDBPDatabase<DocumentsSchema>> | undefined;
  function database(): Promise<IDBPDatabase<DocumentsSchema>> {
    opened ??= (async () => {
      const idb = factory();
      if (!idb) throw new Error('Este navegador no permite guardar documentos localmente.');
      const db = await openDatabase<DocumentsSchema>(idb, DB_NAME, 1, {
        upgrade(db) {
          db.createObjectStore(STORE, { keyPath: 'id' }).createIndex('by-updatedAt', 'updatedAt');
        },
      });
      navigator.storage?.persist?.().catch(() => {});
      return db;
    })();
    return opened;
  }
  return {
    async get(id) {
      return (await database()).get(STORE, id);
    },
    async put(record) {
      const db = await database();
      const tx = db.transaction(STORE, 'readwrite');
      const write = (async () => {
        const previous = await tx.store.get(record.id);
        const next = { ...record };
        if (!next.fileHandle && previous?.fileHandle) next.fileHandle = previous.fileHandle;
        if (!next.fileHandle) delete next.fileHandle;
        await tx.store.put(next);
        return next;
      })();
      // Saved once the transaction has committed, not merely queued.
      const [saved] = await Promise.all([write, tx.done]);
      return saved;
    },
  };
}
