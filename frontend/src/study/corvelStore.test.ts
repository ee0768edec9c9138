// @vitest-environment node
// Node's Blob survives IndexedDB's structured clone; jsdom's does not.
// idb needs the IndexedDB interfaces every browser has as globals.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it } from 'vitest';
import { CORVEL_DB_VERSION, createDatabaseOpener, corvelDatabaseName } from './corvelDatabase';
import { createCorvelStore, type CorvelStore } from './corvelStore';
import {
  CORVEL_DATA_CHANGED_EVENT,
  type CorvelAttachment,
  type CorvelCard,
  type CorvelChangeDetail,
  type CorvelChat,
  type CorvelCollection,
  type CorvelNote,
} from './corvelTypes';

const UUID = '[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}';
const idOf = (prefix: string) => new RegExp(`^${prefix}-${UUID}$`);

const note = (id: string, over: Partial<CorvelNote> = {}): CorvelNote => ({
  id,
  subjectId: '',
  title: id,
  markdown: '',
  tags: [],
  links: [],
  createdAt: '2024-01-01T00:00:00.000Z',
  updatedAt: '2024-01-01T00:00:00.000Z',
  ...over,
});
const attachment = (id: string, over: Partial<CorvelAttachment> = {}): CorvelAttachment => ({
  id,
  subjectId: '',
  name: `${id}.pdf`,
  mimeType: 'application/pdf',
  size: 3,
  assetCount: 0,
  status: 'converted',
  createdAt: '2024-01-01T00:00:00.000Z',
  ...over,
});
const card = (id: string, over: Partial<CorvelCard> = {}): CorvelCard => ({
  id,
  subjectId: '',
  front: 'f',
  back: 'b',
  questionType: 'flashcard',
  dueAt: '2024-01-01T00:00:00.000Z',
  repetitions: 0,
  intervalDays: 0,
  ease: 2.5,
  createdAt: '2024-01-01T00:00:00.000Z',
  ...over,
});
const chat = (id: string, over: Partial<CorvelChat> = {}): CorvelChat => ({
  id,
  title: id,
  subjectId: '',
  confidence: 3,
  messages: [],
  archived: false,
  createdAt: '2024-01-01T00:00:00.000Z',
  updatedAt: '2024-01-01T00:00:00.000Z',
  ...over,
});
const collection = (id: string, cardIds: string[], over: Partial<CorvelCollection> = {}): CorvelCollection => ({
  id,
  title: id,
  subjectId: '',
  kind: 'flashcards',
  cardIds,
  createdBy: 'manual',
  createdAt: '2024-01-01T00:00:00.000Z',
  updatedAt: '2024-01-01T00:00:00.000Z',
  ...over,
});
const file = (text: string, type = 'application/pdf') => new Blob([text], { type });

function openRaw(factory: IDBFactory, name: string, version?: number, upgrade?: (db: IDBDatabase) => void) {
  return new Promise<IDBDatabase>((resolve, reject) => {
    const request = version === undefined ? factory.open(name) : factory.open(name, version);
    request.onupgradeneeded = () => upgrade?.(request.result);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error('blocked'));
  });
}

function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function readAll(db: IDBDatabase, store: string): Promise<unknown[]> {
  return requestResult(db.transaction(store).objectStore(store).getAll());
}

let factory: IDBFactory;
let events: EventTarget;
let changes: CorvelChangeDetail[];
let clock: string;
let store: CorvelStore;
const makeStore = () => createCorvelStore({ indexedDB: () => factory, events, now: () => new Date(clock) });

beforeEach(() => {
  factory = new IDBFactory();
  events = new EventTarget();
  changes = [];
  events.addEventListener(CORVEL_DATA_CHANGED_EVENT, (event) => changes.push((event as CustomEvent).detail));
  clock = '2025-03-01T10:00:00.000Z';
  store = makeStore();
});

describe('opening per user', () => {
  it.each([
    ['ana', 'nuvra-corvel-v2:ana'],
    ['  ana  ', 'nuvra-corvel-v2:ana'],
    ['a b/c?#', 'nuvra-corvel-v2:a%20b%2Fc%3F%23'],
  ])('user %j uses database %j', async (userId, name) => {
    expect(corvelDatabaseName(userId)).toBe(name);
    await store.loadCorvelData(userId);
    expect((await factory.databases()).map((db) => db.name)).toContain(name);
  });

  const operations: [string, (userId: string) => Promise<unknown>][] = [
    ['loadCorvelData', (u) => store.loadCorvelData(u)],
    ['reloadCorvelStores', (u) => store.reloadCorvelStores(u, ['notes'])],
    ['putCorvelRecord', (u) => store.putCorvelRecord(u, 'notes', note('n'))],
    ['deleteCorvelRecord', (u) => store.deleteCorvelRecord(u, 'notes', 'n')],
    ['listCorvelSubjects', (u) => store.listCorvelSubjects(u)],
    ['ensureCorvelSubject', (u) => store.ensureCorvelSubject(u, 'Física')],
    ['deleteCorvelSubject', (u) => store.deleteCorvelSubject(u, 's')],
    ['getCorvelOriginal', (u) => store.getCorvelOriginal(u, 'a')],
    ['saveImportedAttachment', (u) => store.saveImportedAttachment(u, attachment('a'))],
    ['deleteVaultNote', (u) => store.deleteVaultNote(u, note('n'))],
    ['deleteStudyCollection', (u) => store.deleteStudyCollection(u, 'c')],
    [
      'addWorkspaceDocumentToVault',
      (u) =>
        store.addWorkspaceDocumentToVault(u, {
          workspaceId: 'w',
          subjectId: '',
          title: 't',
          markdown: '',
          kind: 'note',
          original: file(''),
          originalName: 't.md',
          originalMimeType: 'text/markdown',
        }),
    ],
  ];
  it.each(operations)('%s refuses a blank user id', async (_name, run) => {
    for (const blank of ['', '   ']) await expect(run(blank)).rejects.toThrow('Inicia sesión para usar Nuvra Corvel.');
    expect(changes).toEqual([]);
  });

  it('keeps each user to their own data', async () => {
    await store.putCorvelRecord('ana', 'notes', note('n-ana'));
    await store.ensureCorvelSubject('ana', 'Historia');
    await store.putCorvelRecord('beto', 'notes', note('n-beto'));

    const ana = await store.loadCorvelData('ana');
    const beto = await store.loadCorvelData('beto');
    expect(ana.notes.map((n) => n.id)).toEqual(['n-ana']);
    expect(ana.subjects.map((s) => s.name)).toEqual(['Historia']);
    expect(beto.notes.map((n) => n.id)).toEqual(['n-beto']);
    expect(beto.subjects).toEqual([]);
    // A new store instance (a reloaded page) finds the same data.
    expect((await makeStore().loadCorvelData('ana')).notes.map((n) => n.id)).toEqual(['n-ana']);
  });

  it('gives way when another connection upgrades the database', async () => {
    await store.loadCorvelData('ana');
    const newer = await openRaw(factory, corvelDatabaseName('ana'), CORVEL_DB_VERSION + 1);
    expect(newer.version).toBe(CORVEL_DB_VERSION + 1);
    newer.close();
  });

  it("uses the page's own IndexedDB when given none", async () => {
    const own = createCorvelStore({ events });
    await own.putCorvelRecord('page-user', 'notes', note('n'));
    expect((await own.loadCorvelData('page-user')).notes.map((n) => n.id)).toEqual(['n']);
    expect((await indexedDB.databases()).map((db) => db.name)).toContain(corvelDatabaseName('page-user'));
    expect((await factory.databases()).map((db) => db.name)).not.toContain(corvelDatabaseName('page-user'));

    const newer = await openRaw(indexedDB, corvelDatabaseName('page-user'), CORVEL_DB_VERSION + 1);
    newer.close();
    // The next call opens afresh (and meets the newer version) instead of
    // using the closed connection.
    await expect(own.reloadCorvelStores('page-user', ['notes'])).rejects.toMatchObject({ name: 'VersionError' });
  });
});

describe('upgrades', () => {
  const v1 = (db: IDBDatabase) => {
    db.createObjectStore('subjects', { keyPath: 'id' });
    db.createObjectStore('notes', { keyPath: 'id' }).createIndex('by-subject', 'subjectId');
    db.createObjectStore('cards', { keyPath: 'id' }).createIndex('by-due', 'dueAt');
    db.createObjectStore('planner', { keyPath: 'id' }).createIndex('by-start', 'startsAt');
    db.createObjectStore('habits', { keyPath: 'id' });
    db.createObjectStore('references', { keyPath: 'id' });
    db.createObjectStore('settings');
  };
  const v2 = (db: IDBDatabase) => {
    v1(db);
    db.createObjectStore('attachments', { keyPath: 'id' }).createIndex('by-subject', 'subjectId');
  };
  const v3 = (db: IDBDatabase) => {
    v2(db);
    const chats = db.createObjectStore('chats', { keyPath: 'id' });
    chats.createIndex('by-updated', 'updatedAt');
    chats.createIndex('by-archived', 'archived');
  };
  const v5 = (db: IDBDatabase) => {
    v3(db);
    const collections = db.createObjectStore('collections', { keyPath: 'id' });
    collections.createIndex('by-subject', 'subjectId');
    collections.createIndex('by-updated', 'updatedAt');
    db.createObjectStore('meta');
  };
  const schema: Record<string, string[]> = {
    subjects: [],
    notes: ['by-subject'],
    cards: ['by-due'],
    planner: ['by-start'],
    habits: [],
    references: [],
    settings: [],
    attachments: ['by-subject'],
    chats: ['by-archived', 'by-updated'],
    collections: ['by-subject', 'by-updated'],
    meta: [],
    attachmentBlobs: [],
  };

  it.each([
    [1, v1],
    [2, v2],
    [3, v3],
    [5, v5],
  ] as const)('from version %i keeps the data and completes the schema', async (version, build) => {
    const old = await openRaw(factory, corvelDatabaseName('ana'), version, build);
    const tx = old.transaction(old.objectStoreNames.contains('attachments') ? ['notes', 'settings', 'attachments'] : ['notes', 'settings'], 'readwrite');
    tx.objectStore('notes').put(note('n-old', { title: 'Apuntes viejos' }));
    tx.objectStore('settings').put({ contrast: 'high' }, 'preferences');
    if (version >= 2) tx.objectStore('attachments').put({ ...attachment('a-old'), original: file('pdf') });
    await new Promise((resolve) => (tx.oncomplete = resolve));
    old.close();

    const data = await store.loadCorvelData('ana');
    expect(data.notes.map((n) => n.title)).toEqual(['Apuntes viejos']);
    expect(data.settings).toEqual({ reducedMotion: false, contrast: 'high', breakEveryMinutes: 120 });
    if (version >= 2) {
      expect(data.attachments[0]).not.toHaveProperty('original');
      expect(await (await store.getCorvelOriginal('ana', 'a-old'))?.text()).toBe('pdf');
    }

    const db = await openRaw(factory, corvelDatabaseName('ana'));
    expect(db.version).toBe(6);
    const found = Object.fromEntries(
      Array.from(db.objectStoreNames, (name) => [name, Array.from(db.transaction(name).objectStore(name).indexNames).sort()]),
    );
    expect(found).toEqual(schema);
    db.close();
  });
});

describe('snapshot', () => {
  it('is empty with default settings for a new user', async () => {
    expect(await store.loadCorvelData('ana')).toEqual({
      subjects: [],
      notes: [],
      attachments: [],
      cards: [],
      chats: [],
      collections: [],
      planner: [],
      habits: [],
      references: [],
      settings: { reducedMotion: false, contrast: 'default', breakEveryMinutes: 120 },
    });
  });

  it('sorts every list its own way', async () => {
    const t = (day: number) => `2024-01-0${day}T00:00:00.000Z`;
    for (const name of ['zoología', 'Cálculo', 'biología', 'Álgebra']) await store.ensureCorvelSubject('ana', name);
    for (const day of [2, 3, 1]) {
      await store.putCorvelRecord('ana', 'notes', note(`n${day}`, { updatedAt: t(day) }));
      await store.putCorvelRecord('ana', 'attachments', attachment(`a${day}`, { createdAt: t(day) }));
      await store.putCorvelRecord('ana', 'cards', card(`k${day}`, { dueAt: t(day) }));
      await store.putCorvelRecord('ana', 'chats', chat(`c${day}`, { updatedAt: t(day) }));
      await store.putCorvelRecord('ana', 'collections', collection(`l${day}`, [], { updatedAt: t(day) }));
      await store.putCorvelRecord('ana', 'planner', { id: `p${day}`, startsAt: t(day) });
      await store.putCorvelRecord('ana', 'references', { id: `r${day}`, createdAt: t(day) });
    }
    const data = await store.loadCorvelData('ana');
    const ids = (list: { id: string }[]) => list.map((record) => record.id).join(' ');
    expect(data.subjects.map((s) => s.name)).toEqual(['Álgebra', 'biología', 'Cálculo', 'zoología']);
    expect({
      notes: ids(data.notes),
      attachments: ids(data.attachments),
      cards: ids(data.cards),
      chats: ids(data.chats),
      collections: ids(data.collections),
      planner: ids(data.planner),
      references: ids(data.references),
    }).toEqual({
      notes: 'n3 n2 n1',
      attachments: 'a3 a2 a1',
      cards: 'k1 k2 k3',
      chats: 'c3 c2 c1',
      collections: 'l3 l2 l1',
      planner: 'p1 p2 p3',
      references: 'r3 r2 r1',
    });
    expect(await store.listCorvelSubjects('ana')).toEqual(data.subjects.map(({ id, name }) => ({ id, name })));
  });

  it('reloads only the stores asked for', async () => {
    await store.putCorvelRecord('ana', 'notes', note('n'));
    await store.putCorvelRecord('ana', 'cards', card('k'));
    const partial = await store.reloadCorvelStores('ana', ['notes', 'settings']);
    expect(Object.keys(partial).sort()).toEqual(['notes', 'settings']);
    expect(partial.notes?.map((n) => n.id)).toEqual(['n']);
    expect(partial.settings?.contrast).toBe('default');
  });
});

describe('records and files', () => {
  it('keeps an attachment apart from its file', async () => {
    await store.putCorvelRecord('ana', 'attachments', attachment('a', { original: file('%PDF') }));
    expect((await store.reloadCorvelStores('ana', ['attachments'])).attachments).toEqual([attachment('a')]);
    const original = await store.getCorvelOriginal('ana', 'a');
    expect([await original?.text(), original?.type]).toEqual(['%PDF', 'application/pdf']);

    // A later put without the file keeps the stored one.
    await store.putCorvelRecord('ana', 'attachments', attachment('a', { name: 'renombrado.pdf' }));
    expect(await (await store.getCorvelOriginal('ana', 'a'))?.text()).toBe('%PDF');

    await store.deleteCorvelRecord('ana', 'attachments', 'a');
    expect(await store.getCorvelOriginal('ana', 'a')).toBeUndefined();
    expect((await store.reloadCorvelStores('ana', ['attachments'])).attachments).toEqual([]);
  });

  it('makes ids of a type prefix and a random UUID', async () => {
    const subject = await store.ensureCorvelSubject('ana', 'Química');
    const added = await store.addWorkspaceDocumentToVault('ana', {
      workspaceId: 'w1',
      subjectId: '',
      title: 'T',
      markdown: '',
      kind: 'nuvra',
      original: file('{}'),
      originalName: 'T.nuvradoc',
      originalMimeType: 'application/x-nuvradoc+json',
    });
    expect(subject.id).toMatch(idOf('subject'));
    expect(added.note.id).toMatch(idOf('vault-note'));
    expect(added.attachment.id).toMatch(idOf('vault-source'));
  });
});

describe('ensureCorvelSubject', () => {
  it.each([
    ['Matemáticas', 'same'],
    ['  matemáticas ', 'same'],
    ['MATEMÁTICAS', 'same'],
    ['Matematicas', 'new'],
    ['Física', 'new'],
  ])('%j gives the %s subject', async (name, expected) => {
    const first = await store.ensureCorvelSubject('ana', 'Matemáticas');
    const second = await store.ensureCorvelSubject('ana', name);
    const subjects = (await store.loadCorvelData('ana')).subjects;
    if (expected === 'same') {
      expect(second).toEqual(first);
      expect(subjects).toHaveLength(1);
    } else {
      expect(second).toEqual({ id: expect.stringMatching(idOf('subject')), name: name.trim() });
      expect(subjects.find((s) => s.id === second.id)).toEqual({
        ...second,
        color: '#8167f5',
        createdAt: '2025-03-01T10:00:00.000Z',
      });
    }
  });

  it('refuses a blank name', async () => {
    for (const name of ['', '  ']) await expect(store.ensureCorvelSubject('ana', name)).rejects.toThrow('Escribe el nombre de la materia.');
    expect((await store.loadCorvelData('ana')).subjects).toEqual([]);
  });

  it('makes one subject when asked twice at once', async () => {
    const [a, b] = await Promise.all([store.ensureCorvelSubject('ana', 'Arte'), store.ensureCorvelSubject('ana', 'arte')]);
    expect(a).toEqual(b);
  });
});

describe('deleting', () => {
  it('a subject keeps its material without a subject', async () => {
    const math = (await store.ensureCorvelSubject('ana', 'Mate')).id;
    const art = (await store.ensureCorvelSubject('ana', 'Arte')).id;
    await store.putCorvelRecord('ana', 'notes', note('n1', { subjectId: math }));
    await store.putCorvelRecord('ana', 'notes', note('n2', { subjectId: art }));
    await store.putCorvelRecord('ana', 'attachments', attachment('a1', { subjectId: math }));
    await store.putCorvelRecord('ana', 'cards', card('k1', { subjectId: math }));
    await store.putCorvelRecord('ana', 'chats', chat('c1', { subjectId: math }));
    await store.putCorvelRecord('ana', 'collections', collection('l1', ['k1'], { subjectId: math }));
    await store.putCorvelRecord('ana', 'planner', { id: 'p1', startsAt: 'x', subjectId: math, label: 'repaso' });
    await store.putCorvelRecord('ana', 'planner', { id: 'p2', startsAt: 'y', subjectId: art });

    await store.deleteCorvelSubject('ana', math);
    const data = await store.loadCorvelData('ana');
    expect(data.subjects.map((s) => s.id)).toEqual([art]);
    const subjectOf = (list: { id: string; subjectId?: string }[]) => Object.fromEntries(list.map((r) => [r.id, r.subjectId]));
    expect(subjectOf([...data.notes, ...data.attachments, ...data.cards, ...data.chats, ...data.collections])).toEqual({
      n1: '',
      n2: art,
      a1: '',
      k1: '',
      c1: '',
      l1: '',
    });
    expect(data.planner).toEqual([
      { id: 'p1', startsAt: 'x', label: 'repaso' },
      { id: 'p2', startsAt: 'y', subjectId: art },
    ]);
  });

  it.each([
    ['by its attachment id', note('n', { attachmentId: 'a' }), ['other']],
    ['by its workspace document', note('n', { source: { workspaceId: 'w', kind: 'note' } }), ['other']],
    ['without an attachment', note('n'), ['a', 'other']],
  ])('a Vault note %s', async (_case, target, attachmentsLeft) => {
    await store.putCorvelRecord('ana', 'notes', target);
    await store.putCorvelRecord('ana', 'attachments', attachment('a', { sourceWorkspaceId: 'w', original: file('1') }));
    await store.putCorvelRecord('ana', 'attachments', attachment('other', { original: file('2') }));

    await store.deleteVaultNote('ana', target);
    const data = await store.reloadCorvelStores('ana', ['notes', 'attachments']);
    expect(data.notes).toEqual([]);
    expect(data.attachments?.map((a) => a.id).sort()).toEqual(attachmentsLeft);
    expect((await store.getCorvelOriginal('ana', 'a')) !== undefined).toBe(attachmentsLeft.includes('a'));
    expect(await (await store.getCorvelOriginal('ana', 'other'))?.text()).toBe('2');
  });

  it('a collection removes only the cards no other collection lists', async () => {
    for (const id of ['k1', 'k2', 'k3']) await store.putCorvelRecord('ana', 'cards', card(id));
    await store.putCorvelRecord('ana', 'collections', collection('deck', ['k1', 'k2']));
    await store.putCorvelRecord('ana', 'collections', collection('exam', ['k2', 'k3']));

    await store.deleteStudyCollection('ana', 'missing');
    expect((await store.loadCorvelData('ana')).cards).toHaveLength(3);

    await store.deleteStudyCollection('ana', 'deck');
    const data = await store.loadCorvelData('ana');
    expect(data.collections.map((c) => c.id)).toEqual(['exam']);
    expect(data.cards.map((c) => c.id).sort()).toEqual(['k2', 'k3']);
  });
});

describe('multi-store writes', () => {
  it('saves an import with its file and note and announces it', async () => {
    await store.saveImportedAttachment('ana', attachment('a', { original: file('%PDF') }), note('n', { attachmentId: 'stale' }));
    const data = await store.reloadCorvelStores('ana', ['notes', 'attachments']);
    expect(data.attachments).toEqual([attachment('a')]);
    expect(data.notes).toEqual([note('n', { attachmentId: 'a' })]);
    expect(await (await store.getCorvelOriginal('ana', 'a'))?.text()).toBe('%PDF');
    expect(changes).toEqual([{ userId: 'ana', stores: ['notes', 'attachments'] }]);
  });

  it('lands whole or not at all', async () => {
    await store.putCorvelRecord('ana', 'attachments', attachment('a', { name: 'antes.pdf', original: file('old') }));
    const broken = { ...note('n'), id: undefined } as unknown as CorvelNote;

    await expect(
      store.saveImportedAttachment('ana', attachment('a', { name: 'después.pdf', original: file('new') }), broken),
    ).rejects.toThrow();
    const data = await store.reloadCorvelStores('ana', ['notes', 'attachments']);
    expect(data.notes).toEqual([]);
    expect(data.attachments?.map((a) => a.name)).toEqual(['antes.pdf']);
    expect(await (await store.getCorvelOriginal('ana', 'a'))?.text()).toBe('old');
    expect(changes).toEqual([]);
  });

  it('adds a workspace document once and updates it in place', async () => {
    const entry = {
      workspaceId: 'ws-1',
      subjectId: 'subject-1',
      title: '  Ensayo  ',
      markdown: '# Ensayo #historia #siglo-XX y #historia; ver [[ Revolución ]] y [[]] y [[Revolución]] #',
      kind: 'note',
      original: file('# Ensayo', 'text/markdown'),
      originalName: 'Ensayo.md',
      originalMimeType: 'text/markdown',
    };
    const first = await store.addWorkspaceDocumentToVault('ana', entry);
    expect(first.note).toEqual({
      id: expect.stringMatching(idOf('vault-note')),
      subjectId: 'subject-1',
      title: 'Ensayo',
      markdown: entry.markdown,
      tags: ['historia', 'siglo-XX', 'historia'],
      links: ['Revolución', 'Revolución'],
      attachmentId: first.attachment.id,
      createdAt: '2025-03-01T10:00:00.000Z',
      updatedAt: '2025-03-01T10:00:00.000Z',
      source: { workspaceId: 'ws-1', kind: 'note' },
    });
    expect(first.attachment).toEqual({
      id: expect.stringMatching(idOf('vault-source')),
      subjectId: 'subject-1',
      sourceWorkspaceId: 'ws-1',
      name: 'Ensayo.md',
      mimeType: 'text/markdown',
      size: 8,
      detectedFormat: 'markdown',
      markdown: entry.markdown,
      assetCount: 0,
      status: 'converted',
      createdAt: '2025-03-01T10:00:00.000Z',
    });

    clock = '2025-03-02T10:00:00.000Z';
    const second = await store.addWorkspaceDocumentToVault('ana', {
      ...entry,
      subjectId: '',
      title: '   ',
      kind: 'nuvra',
      original: file('{"v":2}', 'application/x-nuvradoc+json'),
    });
    const data = await store.loadCorvelData('ana');
    expect(data.notes).toEqual([second.note]);
    expect(data.attachments).toEqual([second.attachment]);
    expect(second.note).toMatchObject({
      id: first.note.id,
      subjectId: 'subject-1',
      title: 'Documento sin título',
      createdAt: '2025-03-01T10:00:00.000Z',
      updatedAt: '2025-03-02T10:00:00.000Z',
      source: { workspaceId: 'ws-1', kind: 'nuvra' },
    });
    expect(second.attachment).toMatchObject({ id: first.attachment.id, subjectId: 'subject-1', detectedFormat: 'nuvradoc', size: 7 });
    expect(await (await store.getCorvelOriginal('ana', first.attachment.id))?.text()).toBe('{"v":2}');
    expect(changes).toEqual([
      { userId: 'ana', stores: ['notes', 'attachments'] },
      { userId: 'ana', stores: ['notes', 'attachments'] },
    ]);
  });
});

describe('legacy migration', () => {
  async function seedLegacy() {
    const legacy = await createDatabaseOpener(() => factory)('nuvra-corvel-v1');
    const stores = ['subjects', 'notes', 'attachments', 'cards', 'settings'] as const;
    const tx = legacy.transaction(stores, 'readwrite');
    tx.objectStore('subjects').put({ id: 'subject-old', name: 'Biología', color: '#8167f5', createdAt: 'x' });
    tx.objectStore('notes').put(note('note-old', { subjectId: 'subject-old' }));
    tx.objectStore('attachments').put({ ...attachment('attachment-old'), original: file('legado') });
    tx.objectStore('cards').put(card('card-old'));
    tx.objectStore('settings').put({ reducedMotion: true }, 'preferences');
    await tx.done;
    legacy.close();
  }

  it('hands the shared data to the first user only', async () => {
    await seedLegacy();
    store = makeStore();

    const ana = await store.loadCorvelData('ana');
    expect(ana.subjects.map((s) => s.id)).toEqual(['subject-old']);
    expect(ana.notes.map((n) => n.id)).toEqual(['note-old']);
    expect(ana.cards.map((c) => c.id)).toEqual(['card-old']);
    expect(ana.settings.reducedMotion).toBe(true);
    expect(ana.attachments[0]).not.toHaveProperty('original');
    expect(await (await store.getCorvelOriginal('ana', 'attachment-old'))?.text()).toBe('legado');

    // Changes after the take-over are not overwritten by a later load.
    await store.deleteCorvelRecord('ana', 'notes', 'note-old');
    expect((await store.loadCorvelData('ana')).notes).toEqual([]);
    expect(await makeStore().loadCorvelData('beto')).toMatchObject({ subjects: [], notes: [], attachments: [], cards: [] });

    const legacy = await openRaw(factory, 'nuvra-corvel-v1');
    expect(await requestResult(legacy.transaction('meta').objectStore('meta').get('corvel-v2-migration-owner'))).toBe('ana');
    expect(await readAll(legacy, 'notes')).toHaveLength(1);
    expect(await readAll(legacy, 'attachments')).toEqual([expect.objectContaining({ original: expect.anything() })]);
    legacy.close();
  });

  it('gives the data to one of two users loading at once', async () => {
    await seedLegacy();
    store = makeStore();
    const [ana, beto] = await Promise.all([store.loadCorvelData('ana'), store.loadCorvelData('beto')]);
    expect(ana.notes.length + beto.notes.length).toBe(1);
  });
});
