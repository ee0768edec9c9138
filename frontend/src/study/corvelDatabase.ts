// Opening the study area's IndexedDB databases (one per user, plus the older
// shared one), their schema upgrades, and a transaction helper that lands a
// multi-store change whole or not at all.
import type { DBSchema, IDBPDatabase, IDBPTransaction, StoreNames } from 'idb';
import { openDatabase } from '../platform/openDatabase';
import type {
  CorvelAttachment,
  CorvelCard,
  CorvelChat,
  CorvelCollection,
  CorvelHabit,
  CorvelNote,
  CorvelPlannerEntry,
  CorvelReference,
  CorvelSettings,
  CorvelSubject,
} from './corvelTypes';
import { userFailure } from '../platform/userErrors';

export const CORVEL_DB_VERSION = 6;
export const LEGACY_CORVEL_DB_NAME = 'nuvra-corvel-v1';
export const SIGN_IN_REQUIRED = 'Inicia sesión para usar Nuvra Corvel.';

export function corvelDatabaseName(userId: string): string {
  const trimmed = userId.trim();
  if (!trimmed) throw userFailure(SIGN_IN_REQUIRED);
  return `nuvra-corvel-v2:${encodeURIComponent(trimmed)}`;
}

export interface CorvelSchema extends DBSchema {
  subjects: { key: string; value: CorvelSubject };
  notes: { key: string; value: CorvelNote; indexes: { 'by-subject': string } };
  cards: { key: string; value: CorvelCard; indexes: { 'by-due': string } };
  planner: { key: string; value: CorvelPlannerEntry; indexes: { 'by-start': string } };
  habits: { key: string; value: CorvelHabit };
  references: { key: string; value: CorvelReference };
  /** Out-of-line keys; the preferences may be partial or from an older page. */
  settings: { key: string; value: Partial<CorvelSettings> };
  attachments: { key: string; value: CorvelAttachment; indexes: { 'by-subject': string } };
  chats: { key: string; value: CorvelChat; indexes: { 'by-updated': string; 'by-archived': IDBValidKey } };
  collections: { key: string; value: CorvelCollection; indexes: { 'by-subject': string; 'by-updated': string } };
  meta: { key: string; value: string };
  attachmentBlobs: { key: string; value: Blob };
}

export type CorvelDatabase = IDBPDatabase<CorvelSchema>;
export type CorvelStoreName = StoreNames<CorvelSchema>;
export type CorvelTransaction<Mode extends IDBTransactionMode = IDBTransactionMode> = IDBPTransaction<
  CorvelSchema,
  CorvelStoreName[],
  Mode
>;

interface StoreStep {
  below: number;
  name: CorvelStoreName;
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

function upgrade(typed: CorvelDatabase, oldVersion: number): void {
  // The steps are data, so their index names go through the untyped view.
  const db = typed as unknown as IDBPDatabase;
  for (const step of UPGRADE_STEPS) {
    // A store is only ever created when missing, so a database that an older
    // page left half-upgraded still ends up complete.
    if (oldVersion >= step.below || db.objectStoreNames.contains(step.name)) continue;
    const store = db.createObjectStore(step.name, step.keyPath ? { keyPath: step.keyPath } : undefined);
    for (const [index, keyPath] of step.indexes ?? []) store.createIndex(index, keyPath);
  }
}

export type DatabaseOpener = (name: string) => Promise<CorvelDatabase>;

/**
 * One connection per database name, kept for the page's lifetime. A
 * connection that another one asks to upgrade closes itself and leaves the
 * map, so the next call opens afresh instead of using a closed handle.
 */
export function createDatabaseOpener(factory: () => IDBFactory | undefined): DatabaseOpener {
  const connections = new Map<string, Promise<CorvelDatabase>>();
  return (name) => {
    const existing = connections.get(name);
    if (existing) return existing;
    const opening = (async () => {
      const idb = factory();
      if (!idb) throw new Error('Este navegador no permite guardar datos localmente.');
      return openDatabase<CorvelSchema>(idb, name, CORVEL_DB_VERSION, {
        upgrade: (db, oldVersion) => upgrade(db, oldVersion),
        blocking: (_oldVersion, _newVersion, event) => {
          (event.target as IDBDatabase).close();
          if (connections.get(name) === opening) connections.delete(name);
        },
      });
    })();
    connections.set(name, opening);
    opening.catch(() => {
      if (connections.get(name) === opening) connections.delete(name);
    });
    return opening;
  };
}

const CANCELLED = 'La operación local se canceló.';

/**
 * Runs `body` in one transaction over `stores` and resolves with its value
 * once the transaction has committed. A throw or rejection inside `body`
 * aborts the transaction, so none of its writes land.
 */
export async function inTransaction<T, Mode extends IDBTransactionMode>(
  db: CorvelDatabase,
  stores: CorvelStoreName[],
  mode: Mode,
  body: (tx: CorvelTransaction<Mode>) => T | Promise<T>,
): Promise<T> {
  const tx = db.transaction(stores, mode);
  const done = tx.done.catch(() => {
    throw tx.error ?? userFailure(CANCELLED);
  });
  // Handled here so an abort while `body` still runs is not reported as
  // unhandled; awaiting `done` below still sees the failure.
  done.catch(() => {});
  let value: T;
  try {
    value = await body(tx);
  } catch (error) {
    try {
      tx.abort();
    } catch {
      // Already finished or aborted by the failed request itself.
    }
    throw error;
  }
  await done;
  return value;
}
