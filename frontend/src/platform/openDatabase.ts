// Opening an IndexedDB database through idb from a given factory. idb's
// openDB always opens from the page's own indexedDB; any other factory (the
// tests give each case a fresh one) gets the same callbacks over its own open
// request, wrapped by idb.
import { openDB, wrap, type DBSchema, type IDBPDatabase, type IDBPTransaction, type OpenDBCallbacks, type StoreNames } from 'idb';

export type OpenCallbacks<S extends DBSchema> = Pick<OpenDBCallbacks<S>, 'upgrade' | 'blocking'>;

export function openDatabase<S extends DBSchema>(
  factory: IDBFactory,
  name: string,
  version: number,
  callbacks: OpenCallbacks<S>,
): Promise<IDBPDatabase<S>> {
  if (factory === globalThis.indexedDB) return openDB<S>(name, version, callbacks);
  const { upgrade, blocking } = callbacks;
  const request = factory.open(name, version);
  if (upgrade) {
    request.addEventListener('upgradeneeded', (event) =>
      upgrade(
        wrap(request.result) as IDBPDatabase<S>,
        event.oldVersion,
        event.newVersion,
        wrap(request.transaction as IDBTransaction) as unknown as IDBPTransaction<S, StoreNames<S>[], 'versionchange'>,
        event,
      ),
    );
  }
  if (blocking) {
    request.addEventListener('success', () =>
      request.result.addEventListener('versionchange', (event) => blocking(event.oldVersion, event.newVersion, event)),
    );
  }
  return wrap(request) as Promise<IDBPDatabase<S>>;
}
