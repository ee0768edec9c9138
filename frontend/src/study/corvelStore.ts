// The study area's store: every read and write the study screens, the
// workspace and the assistant panel make of a user's study data. Each user
// has a database of their own; the first user on a device takes over the
// data of the older shared database.
import {
  LEGACY_CORVEL_DB_NAME,
  SIGN_IN_REQUIRED,
  corvelDatabaseName,
  createDatabaseOpener,
  inTransaction,
  type CorvelDatabase,
  type CorvelStoreName,
  type CorvelTransaction,
} from './corvelDatabase';
import {
  CORVEL_DATA_CHANGED_EVENT,
  CORVEL_DATA_STORES,
  CORVEL_RECORD_STORES,
  DEFAULT_CORVEL_SETTINGS,
  type CorvelAttachment,
  type CorvelChangeDetail,
  type CorvelData,
  type CorvelDataStore,
  type CorvelNote,
  type CorvelRecordStore,
  type CorvelRecords,
  type CorvelSettings,
  type CorvelSubject,
} from './corvelTypes';
import { userFailure } from '../platform/userErrors';

export const SUBJECT_NAME_REQUIRED = 'Escribe el nombre de la materia.';
export const SUBJECT_COLOR = '#8167f5';
const SETTINGS_KEY = 'preferences';
const MIGRATION_OWNER_KEY = 'corvel-v2-migration-owner';
const UNTITLED_DOCUMENT = 'Documento sin título';

export interface CorvelSubjectSummary {
  id: string;
  name: string;
}

export interface WorkspaceVaultEntry {
  workspaceId: string;
  subjectId: string;
  title: string;
  markdown: string;
  kind: string;
  original: Blob;
  originalName: string;
  originalMimeType: string;
}

export interface CorvelStore {
  loadCorvelData(userId: string): Promise<CorvelData>;
  reloadCorvelStores(userId: string, stores: readonly CorvelDataStore[]): Promise<Partial<CorvelData>>;
  putCorvelRecord<S extends CorvelRecordStore>(userId: string, store: S, record: CorvelRecords[S]): Promise<void>;
  deleteCorvelRecord(userId: string, store: CorvelRecordStore, id: string): Promise<void>;
  listCorvelSubjects(userId: string): Promise<CorvelSubjectSummary[]>;
  ensureCorvelSubject(userId: string, name: string): Promise<CorvelSubjectSummary>;
  deleteCorvelSubject(userId: string, subjectId: string): Promise<void>;
  getCorvelOriginal(userId: string, attachmentId: string): Promise<Blob | undefined>;
  saveImportedAttachment(userId: string, attachment: CorvelAttachment, note?: CorvelNote): Promise<void>;
  deleteVaultNote(userId: string, note: CorvelNote): Promise<void>;
  deleteStudyCollection(userId: string, collectionId: string): Promise<void>;
  addWorkspaceDocumentToVault(
    userId: string,
    entry: WorkspaceVaultEntry,
  ): Promise<{ note: CorvelNote; attachment: CorvelAttachment }>;
}

export interface CorvelStoreOptions {
  indexedDB?: () => IDBFactory | undefined;
  now?: () => Date;
  randomUUID?: () => string;
  /** Where the change event goes; the window by default. */
  events?: EventTarget;
}

/** Record ids: a type prefix, a hyphen and a random UUID. */
export function corvelId(prefix: string, randomUUID: () => string = () => crypto.randomUUID()): string {
  return `${prefix}-${randomUUID()}`;
}

const nameCollator = new Intl.Collator('es-MX');
const sameSubjectName = new Intl.Collator('es-MX', { sensitivity: 'accent' });

const byText =
  <T>(field: (record: T) => string, descending = false) =>
  (a: T, b: T) => {
    const x = field(a) ?? '';
    const y = field(b) ?? '';
    const order = x < y ? -1 : x > y ? 1 : 0;
    return descending ? -order : order;
  };

type Sorter = (a: never, b: never) => number;
const SORTERS: Partial<Record<CorvelRecordStore, Sorter>> = {
  subjects: (a: CorvelSubject, b: CorvelSubject) => nameCollator.compare(a.name ?? '', b.name ?? ''),
  notes: byText((r: CorvelNote) => r.updatedAt, true),
  attachments: byText((r: CorvelAttachment) => r.createdAt, true),
  cards: byText((r: CorvelRecords['cards']) => r.dueAt),
  chats: byText((r: CorvelRecords['chats']) => r.updatedAt, true),
  collections: byText((r: CorvelRecords['collections']) => r.updatedAt, true),
  planner: byText((r: CorvelRecords['planner']) => r.startsAt),
  references: byText((r: CorvelRecords['references']) => r.createdAt, true),
};

function sortRecords<S extends CorvelRecordStore>(store: S, records: CorvelRecords[S][]): CorvelRecords[S][] {
  const sorter = SORTERS[store] as ((a: CorvelRecords[S], b: CorvelRecords[S]) => number) | undefined;
  return sorter ? [...records].sort(sorter) : records;
}

function isBlob(value: unknown): value is Blob {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as Blob).size === 'number' &&
    typeof (value as Blob).type === 'string' &&
    typeof (value as Blob).slice === 'function'
  );
}

/** The attachment as stored (without its file) and the file, when it has one. */
function splitOriginal(attachment: CorvelAttachment): { record: CorvelAttachment; blob?: Blob } {
  const { original, ...record } = attachment;
  return { record, blob: isBlob(original) ? original : undefined };
}

function settingsFrom(stored: unknown): CorvelSettings {
  if (typeof stored !== 'object' || stored === null) return { ...DEFAULT_CORVEL_SETTINGS };
  return { ...DEFAULT_CORVEL_SETTINGS, ...(stored as Partial<CorvelSettings>) };
}

function getAll<S extends CorvelRecordStore>(tx: CorvelTransaction, store: S): Promise<CorvelRecords[S][]> {
  return tx.objectStore(store).getAll() as Promise<CorvelRecords[S][]>;
}

/** Writes a record of any record store (the schema types each store apart). */
function putRecord<S extends CorvelRecordStore>(tx: CorvelTransaction<'readwrite'>, store: S, record: CorvelRecords[S]) {
  return tx.objectStore(store as CorvelRecordStore).put(record as never);
}

const TAG_PATTERN = /#([\p{L}\p{N}-]+)/gu;
const LINK_PATTERN = /\[\[([\s\S]*?)\]\]/g;

export function markdownTags(markdown: string): string[] {
  return Array.from(markdown.matchAll(TAG_PATTERN), (match) => match[1]);
}

export function markdownLinks(markdown: string): string[] {
  return Array.from(markdown.matchAll(LINK_PATTERN), (match) => match[1].trim()).filter(Boolean);
}

export function createCorvelStore(options: CorvelStoreOptions = {}): CorvelStore {
  const factory = options.indexedDB ?? (() => globalThis.indexedDB);
  const now = options.now ?? (() => new Date());
  const randomUUID = options.randomUUID ?? (() => crypto.randomUUID());
  const open = createDatabaseOpener(factory);
  const newId = (prefix: string) => corvelId(prefix, randomUUID);
  const timestamp = () => now().toISOString();

  // The shared database is opened once, up front, and only ever read (apart
  // from the note of who took its data over).
  const legacyDatabase = () => open(LEGACY_CORVEL_DB_NAME);
  if (factory()) legacyDatabase().catch(() => {});

  // Loads in this page take turns at the migration, so two users loading at
  // once cannot both take over the shared data.
  let migrationTurn: Promise<unknown> = Promise.resolve();

  const database = (userId: string) => {
    const trimmed = userId.trim();
    if (!trimmed) return Promise.reject(userFailure(SIGN_IN_REQUIRED));
    return open(corvelDatabaseName(trimmed)).then((db) => ({ db, userId: trimmed }));
  };

  function announce(userId: string, stores: CorvelDataStore[]): void {
    const target = options.events ?? (typeof window === 'undefined' ? undefined : window);
    const detail: CorvelChangeDetail = { userId, stores };
    target?.dispatchEvent(new CustomEvent(CORVEL_DATA_CHANGED_EVENT, { detail }));
  }

  // Writes inside a transaction are awaited one by one: a write that throws
  // then leaves no earlier write's promise behind to fail unobserved when
  // the transaction aborts.
  async function migrateLegacy(db: CorvelDatabase, userId: string): Promise<void> {
    const old = await legacyDatabase();
    const copied = await inTransaction(old, [...CORVEL_RECORD_STORES, 'settings', 'meta'], 'readonly', async (tx) => {
      if ((await tx.objectStore('meta').count(MIGRATION_OWNER_KEY)) > 0) return undefined;
      const lists = await Promise.all(CORVEL_RECORD_STORES.map((store) => getAll(tx, store)));
      const settings = await tx.objectStore('settings').get(SETTINGS_KEY);
      return { lists, settings };
    });
    if (!copied) return;
    await inTransaction(db, [...CORVEL_RECORD_STORES, 'settings'], 'readwrite', async (tx) => {
      for (const [index, store] of CORVEL_RECORD_STORES.entries()) {
        for (const record of copied.lists[index]) await putRecord(tx, store, record);
      }
      if (copied.settings !== undefined) await tx.objectStore('settings').put(copied.settings, SETTINGS_KEY);
    });
    await inTransaction(old, ['meta'], 'readwrite', (tx) => tx.objectStore('meta').put(userId, MIGRATION_OWNER_KEY));
  }

  // Older records kept the imported file inline; it now lives apart.
  function moveInlineBlobs(db: CorvelDatabase): Promise<void> {
    return inTransaction(db, ['attachments', 'attachmentBlobs'], 'readwrite', async (tx) => {
      for (const attachment of await getAll(tx, 'attachments')) {
        if (!('original' in attachment)) continue;
        const { record, blob } = splitOriginal(attachment);
        await tx.objectStore('attachments').put(record);
        if (blob) await tx.objectStore('attachmentBlobs').put(blob, record.id);
      }
    });
  }

  function readStores(db: CorvelDatabase, stores: readonly CorvelDataStore[]): Promise<Partial<CorvelData>> {
    const wanted = CORVEL_DATA_STORES.filter((store) => stores.includes(store));
    if (wanted.length === 0) return Promise.resolve({});
    return inTransaction(db, wanted, 'readonly', async (tx) => {
      const data: Partial<Record<CorvelDataStore, unknown>> = {};
      await Promise.all(
        wanted.map(async (store) => {
          if (store === 'settings') {
            data.settings = settingsFrom(await tx.objectStore('settings').get(SETTINGS_KEY));
          } else {
            data[store] = sortRecords(store, await getAll(tx, store));
          }
        }),
      );
      return data as Partial<CorvelData>;
    });
  }

  return {
    async loadCorvelData(userId) {
      const { db, userId: owner } = await database(userId);
      const turn = migrationTurn.then(() => migrateLegacy(db, owner));
      migrationTurn = turn.catch(() => {});
      await turn;
      await moveInlineBlobs(db);
      return (await readStores(db, CORVEL_DATA_STORES)) as CorvelData;
    },

    async reloadCorvelStores(userId, stores) {
      const { db } = await database(userId);
      return readStores(db, stores);
    },

    async putCorvelRecord(userId, store, record) {
      const { db } = await database(userId);
      if (store !== 'attachments') {
        await inTransaction(db, [store], 'readwrite', (tx) => putRecord(tx, store, record));
        return;
      }
      const { record: stored, blob } = splitOriginal(record as CorvelAttachment);
      await inTransaction(db, ['attachments', 'attachmentBlobs'], 'readwrite', async (tx) => {
        await tx.objectStore('attachments').put(stored);
        if (blob) await tx.objectStore('attachmentBlobs').put(blob, stored.id);
      });
    },

    async deleteCorvelRecord(userId, store, id) {
      const { db } = await database(userId);
      const stores: CorvelStoreName[] = store === 'attachments' ? ['attachments', 'attachmentBlobs'] : [store];
      await inTransaction(db, stores, 'readwrite', async (tx) => {
        for (const name of stores) await tx.objectStore(name).delete(id);
      });
    },

    async listCorvelSubjects(userId) {
      const { db } = await database(userId);
      const subjects = await inTransaction(db, ['subjects'], 'readonly', (tx) => getAll(tx, 'subjects'));
      return sortRecords('subjects', subjects).map(({ id, name }) => ({ id, name }));
    },

    async ensureCorvelSubject(userId, name) {
      const { db } = await database(userId);
      const wanted = name.trim();
      if (!wanted) throw userFailure(SUBJECT_NAME_REQUIRED);
      // Looking and creating in one transaction: two quick calls with the
      // same name still make one subject.
      return inTransaction(db, ['subjects'], 'readwrite', async (tx) => {
        const existing = (await getAll(tx, 'subjects')).find(
          (subject) => sameSubjectName.compare(subject.name ?? '', wanted) === 0,
        );
        if (existing) return { id: existing.id, name: existing.name };
        const subject: CorvelSubject = { id: newId('subject'), name: wanted, color: SUBJECT_COLOR, createdAt: timestamp() };
        await tx.objectStore('subjects').put(subject);
        return { id: subject.id, name: subject.name };
      });
    },

    async deleteCorvelSubject(userId, subjectId) {
      const { db } = await database(userId);
      const unassigned = ['notes', 'attachments', 'cards', 'chats', 'collections'] as const;
      await inTransaction(db, ['subjects', ...unassigned, 'planner'], 'readwrite', async (tx) => {
        for (const store of unassigned) {
          for (const record of await getAll(tx, store)) {
            if (record.subjectId === subjectId) await putRecord(tx, store, { ...record, subjectId: '' });
          }
        }
        for (const entry of await getAll(tx, 'planner')) {
          if (entry.subjectId !== subjectId) continue;
          const { subjectId: _dropped, ...rest } = entry;
          void _dropped;
          await tx.objectStore('planner').put(rest);
        }
        await tx.objectStore('subjects').delete(subjectId);
      });
    },

    async getCorvelOriginal(userId, attachmentId) {
      const { db } = await database(userId);
      const blob: unknown = await inTransaction(db, ['attachmentBlobs'], 'readonly', (tx) =>
        tx.objectStore('attachmentBlobs').get(attachmentId),
      );
      return isBlob(blob) ? blob : undefined;
    },

    async saveImportedAttachment(userId, attachment, note) {
      const { db, userId: owner } = await database(userId);
      const { record, blob } = splitOriginal(attachment);
      await inTransaction(db, ['attachments', 'attachmentBlobs', 'notes'], 'readwrite', async (tx) => {
        await tx.objectStore('attachments').put(record);
        if (blob) await tx.objectStore('attachmentBlobs').put(blob, record.id);
        if (note) await tx.objectStore('notes').put({ ...note, attachmentId: record.id });
      });
      announce(owner, ['notes', 'attachments']);
    },

    async deleteVaultNote(userId, note) {
      const { db } = await database(userId);
      const workspaceId = note.source?.workspaceId;
      await inTransaction(db, ['notes', 'attachments', 'attachmentBlobs'], 'readwrite', async (tx) => {
        const attachments = await getAll(tx, 'attachments');
        const attachment =
          attachments.find((candidate) => note.attachmentId !== undefined && candidate.id === note.attachmentId) ??
          attachments.find((candidate) => !!workspaceId && candidate.sourceWorkspaceId === workspaceId);
        await tx.objectStore('notes').delete(note.id);
        if (attachment) {
          await tx.objectStore('attachments').delete(attachment.id);
          await tx.objectStore('attachmentBlobs').delete(attachment.id);
        }
      });
    },

    async deleteStudyCollection(userId, collectionId) {
      const { db } = await database(userId);
      await inTransaction(db, ['collections', 'cards'], 'readwrite', async (tx) => {
        const collections = await getAll(tx, 'collections');
        const target = collections.find((collection) => collection.id === collectionId);
        if (!target) return;
        const stillListed = new Set(
          collections.filter((collection) => collection.id !== collectionId).flatMap((collection) => collection.cardIds ?? []),
        );
        for (const cardId of target.cardIds ?? []) {
          if (!stillListed.has(cardId)) await tx.objectStore('cards').delete(cardId);
        }
        await tx.objectStore('collections').delete(collectionId);
      });
    },

    async addWorkspaceDocumentToVault(userId, entry) {
      const { db, userId: owner } = await database(userId);
      const at = timestamp();
      const saved = await inTransaction(db, ['notes', 'attachments', 'attachmentBlobs'], 'readwrite', async (tx) => {
        // Looked up inside the writing transaction, so adding the same
        // document twice in quick succession still updates one pair.
        const [notes, attachments] = await Promise.all([getAll(tx, 'notes'), getAll(tx, 'attachments')]);
        const foundNote = notes.find((note) => note.source?.workspaceId === entry.workspaceId);
        const foundAttachment = attachments.find((attachment) => attachment.sourceWorkspaceId === entry.workspaceId);
        const attachmentId = foundNote?.attachmentId || foundAttachment?.id || newId('vault-source');
        const note: CorvelNote = {
          id: foundNote?.id ?? newId('vault-note'),
          subjectId: entry.subjectId || foundNote?.subjectId || '',
          title: entry.title.trim() || UNTITLED_DOCUMENT,
          markdown: entry.markdown,
          tags: markdownTags(entry.markdown),
          links: markdownLinks(entry.markdown),
          attachmentId,
          createdAt: foundNote?.createdAt ?? at,
          updatedAt: at,
          source: { workspaceId: entry.workspaceId, kind: entry.kind },
        };
        const attachment: CorvelAttachment = {
          id: attachmentId,
          subjectId: entry.subjectId || foundAttachment?.subjectId || note.subjectId,
          sourceWorkspaceId: entry.workspaceId,
          name: entry.originalName,
          mimeType: entry.originalMimeType,
          size: entry.original.size,
          detectedFormat: entry.kind === 'note' ? 'markdown' : 'nuvradoc',
          markdown: entry.markdown,
          assetCount: 0,
          status: 'converted',
          createdAt: foundAttachment?.createdAt ?? at,
        };
        await tx.objectStore('notes').put(note);
        await tx.objectStore('attachments').put(attachment);
        await tx.objectStore('attachmentBlobs').put(entry.original, attachmentId);
        return { note, attachment };
      });
      announce(owner, ['notes', 'attachments']);
      return saved;
    },
  };
}

// The page's store, over the browser's own IndexedDB.
const pageStore = createCorvelStore();

export const loadCorvelData = pageStore.loadCorvelData;
export const reloadCorvelStores = pageStore.reloadCorvelStores;
export const putCorvelRecord = pageStore.putCorvelRecord;
export const deleteCorvelRecord = pageStore.deleteCorvelRecord;
export const listCorvelSubjects = pageStore.listCorvelSubjects;
export const ensureCorvelSubject = pageStore.ensureCorvelSubject;
export const deleteCorvelSubject = pageStore.deleteCorvelSubject;
export const getCorvelOriginal = pageStore.getCorvelOriginal;
export const saveImportedAttachment = pageStore.saveImportedAttachment;
export const deleteVaultNote = pageStore.deleteVaultNote;
export const deleteStudyCollection = pageStore.deleteStudyCollection;
export const addWorkspaceDocumentToVault = pageStore.addWorkspaceDocumentToVault;
export { pageStore as corvelStore };
