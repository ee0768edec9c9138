// idb needs the IndexedDB interfaces every browser has as globals.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { createRoot, type Root } from 'react-dom/client';
import { renderToStaticMarkup } from 'react-dom/server';
import { flushSync } from 'react-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CorvelProvider, useCorvel, type CorvelContextValue } from './CorvelProvider';
import { createCorvelStore, type CorvelStore } from './corvelStore';
import { CORVEL_DATA_CHANGED_EVENT, type CorvelNote } from './corvelTypes';

// Loads go through fake IndexedDB; a busy machine takes its time.
const waitFor = (check: () => void) => vi.waitFor(check, { timeout: 30_000 });

const note = (id: string): CorvelNote => ({
  id,
  subjectId: '',
  title: id,
  markdown: '',
  tags: [],
  links: [],
  createdAt: '2024-01-01T00:00:00.000Z',
  updatedAt: '2024-01-01T00:00:00.000Z',
});

let seen: CorvelContextValue | undefined;
function Probe() {
  seen = useCorvel();
  return null;
}

let store: CorvelStore;
let root: Root;
const render = (userId: string) =>
  flushSync(() =>
    root.render(
      <CorvelProvider userId={userId} store={store}>
        <Probe />
      </CorvelProvider>,
    ),
  );
const noteIds = () => seen?.data.notes.map((n) => n.id);
const announce = (userId: string, stores: string[]) =>
  window.dispatchEvent(new CustomEvent(CORVEL_DATA_CHANGED_EVENT, { detail: { userId, stores } }));

beforeEach(async () => {
  const factory = new IDBFactory();
  store = createCorvelStore({ indexedDB: () => factory });
  await store.putCorvelRecord('ana', 'notes', note('n-ana'));
  await store.putCorvelRecord('beto', 'notes', note('n-beto'));
  root = createRoot(document.createElement('div'));
  seen = undefined;
});
afterEach(() => root.unmount());

describe('CorvelProvider', () => {
  it('refuses a hook used outside it', () => {
    expect(() => renderToStaticMarkup(<Probe />)).toThrow('useCorvel debe utilizarse dentro de CorvelProvider.');
  });

  it('follows the signed-in user', async () => {
    render('ana');
    await waitFor(() => expect(noteIds()).toEqual(['n-ana']));
    render('beto');
    expect(noteIds()).toEqual([]);
    await waitFor(() => expect(noteIds()).toEqual(['n-beto']));
    render('');
    expect(seen?.userId).toBe('');
    expect(noteIds()).toEqual([]);
  });

  it('reloads the stores a change event names, for its own user only', async () => {
    render('ana');
    await waitFor(() => expect(noteIds()).toEqual(['n-ana']));
    await store.putCorvelRecord('ana', 'notes', note('n-ana-2'));
    await store.putCorvelRecord('ana', 'cards', {
      id: 'k',
      subjectId: '',
      front: 'f',
      back: 'b',
      questionType: 'flashcard',
      dueAt: 'x',
      repetitions: 0,
      intervalDays: 0,
      ease: 2.5,
      createdAt: 'x',
    });

    announce('beto', ['notes']);
    announce('ana', ['cards']);
    await waitFor(() => expect(seen?.data.cards.map((c) => c.id)).toEqual(['k']));
    expect(noteIds()).toEqual(['n-ana']);

    // A write that announces itself reaches the snapshot on its own.
    await store.saveImportedAttachment(
      'ana',
      { id: 'a', subjectId: '', name: 'a.pdf', mimeType: 'application/pdf', size: 0, assetCount: 0, status: 'converted', createdAt: 'x' },
      note('n-import'),
    );
    await waitFor(() => expect(seen?.data.attachments.map((a) => a.id)).toEqual(['a']));
    expect(noteIds()?.sort()).toEqual(['n-ana', 'n-ana-2', 'n-import']);
  });

  it('merges a partial refresh into the snapshot', async () => {
    render('ana');
    await waitFor(() => expect(noteIds()).toEqual(['n-ana']));
    await store.ensureCorvelSubject('ana', 'Arte');
    await store.putCorvelRecord('ana', 'notes', note('n-hidden'));
    await seen?.refresh(['subjects']);
    await waitFor(() => expect(seen?.data.subjects.map((s) => s.name)).toEqual(['Arte']));
    expect(noteIds()).toEqual(['n-ana']);
  });
});
