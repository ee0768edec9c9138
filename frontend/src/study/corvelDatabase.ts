// Opening the study area's IndexedDB databases (one per user, plus the older
// shared one), their schema upgrades, and a transaction helper that lands a
// multi-store change whole or not at all.

export const CORVEL_DB_VERSION = 6;
export const LEGACY_CORVEL_DB_NAME = 'nuvra-corvel-v1';
export const SIGN_IN_REQUIRED = 'Inicia sesión para usar Nuvra Corvel.';

export function corvelDatabaseName(userId: string): string {
  const trimmed = userId.trim();
  if (!trimmed) throw new Error(SIGN_IN_REQUIRED);
  return `nuvra-corvel-v2:${encodeURIComponent(trimmed)}`;
}

interface StoreStep {
  below: number;
  name: string;
  keyPath?: string;
  indexes?: [name: string, keyPath: string][];
}

const UPGRADE_STEPS: StoreStep[] = [
  { below: 1, name: 'subjects', keyPath: 'id' },
  { below: 1, name: 'notes', keyPath: 'id', indexes: [['by-subject', 'subjectId']] },
  { below: 1, name: 'cards', keyPath: 'id', indexes: [['by-due', 'dueAt']] },
  { below: 1, name: 'planner', keyPath: 'id', indexes: [['by-start', 'startsAt']] },
  { below: 1, name: 'habits', keyPath: 'id' },
  { below: 1, name: 'references', keyPath: 'id' },
  { below: 1, name: 'settings' },
  { below: 2, name: 'attachments', keyPath: 'id', indexes: [['by-subject', 'subjectId']] },
  {
    below: 3,
    name: 'chats',
    keyPath: 'id',
    indexes: [
      ['by-updated', 'updatedAt'],
      ['by-archived', 'archived'],
    ],
  },
  {
    below: 4,
    name: 'collections',
    keyPath: 'id',
    indexes: [
      ['by-subject', 'subjectId'],
      ['by-updated', 'updatedAt'],
    ],
  },
  { below: 5, name: 'meta' },
  { below: 6, name: 'attachmentBlobs' },
];

function upgrade(db: IDBDatabase, oldVersion: number): void {
  for (const step of UPGRADE_STEPS) {
    // A store is only ever created when missing, so a database that an older
    // page left half-upgraded still ends up complete.
    if (oldVersion >= step.below || db.objectStoreNames.contains(step.name)) continue;
    const store = db.createObjectStore(step.name, step.keyPath ? { keyPath: step.keyPath } : undefined);
    for (const [index, keyPath] of step.indexes ?? []) store.createIndex(index, keyPath);
  }
}

export function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

export type DatabaseOpener = (name: string) => Promise<IDBDatabase>;

/**
 * One connection per database name, kept for the page's lifetime. A
 * connection that another one asks to upgrade closes itself and leaves the
 * map, so the next call opens afresh instead of using a closed handle.
 */
export function createDatabaseOpener(factory: () => IDBFactory | undefined): DatabaseOpener {
  const connections = new Map<string, Promise<IDBDatabase>>();
  return (name) => {
    const existing = connections.get(name);
    if (existing) return existing;
    const opening = new Promise<IDBDatabase>((resolve, reject) => {
      const idb = factory();
      if (!idb) throw new Error('Este navegador no permite guardar datos localmente.');
      const request = idb.open(name, CORVEL_DB_VERSION);
      request.onupgradeneeded = (event) => upgrade(request.result, event.oldVersion);
      request.onsuccess = () => {
        const db = request.result;
        db.onversionchange = () => {
          db.close();
          if (connections.get(name) === opening) connections.delete(name);
        };
        resolve(db);
      };
      request.onerror = () => reject(request.error);
    });
    connections.set(name, opening);
    opening.catch(() => {
      if (connections.get(name) === opening) connections.delete(name);
    });
    return opening;
  };
}

/**
 * Runs `body` in one transaction over `stores` and resolves with its value
 * once the transaction has committed. A throw or rejection inside `body`
 * aborts the transaction, so none of its writes land.
 */
export function inTransaction<T>(
  db: IDBDatabase,
  stores: string[],
  mode: IDBTransactionMode,
  body: (tx: IDBTransaction) => T | Promise<T>,
): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const tx = db.transaction(stores, mode);
    let value: T;
    let failure: unknown;
    tx.oncomplete = () => resolve(value);
    tx.onabort = () => reject(failure ?? tx.error ?? new Error('La operación local se canceló.'));
    const fail = (error: unknown) => {
      failure = error;
      try {
        tx.abort();
      } catch {
        // Already finished or aborted by the failed request itself.
      }
    };
    let pending: T | Promise<T>;
    try {
      pending = body(tx);
    } catch (error) {
      fail(error);
      return;
    }
    Promise.resolve(pending).then((result) => {
      value = result;
    }, fail);
  });
}
