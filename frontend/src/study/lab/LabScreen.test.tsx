import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CorvelProvider, useCorvel } from '../CorvelProvider';
import { createCorvelStore, type CorvelStore } from '../corvelStore';
import type { CorvelCard, CorvelCollection } from '../corvelTypes';
import { LabScreen } from './LabScreen';
import { examSeconds, manualDeckWith } from './labModel';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
const USER = 'user-1';
const NOW = new Date('2026-03-10T12:00:00.000Z');
let store: CorvelStore;
let root: Root;
let host: HTMLDivElement;
let openedTutor: number;

const card = (id: string, fields: Partial<CorvelCard> = {}): CorvelCard => ({
  id,
  subjectId: '',
  front: `Frente ${id}`,
  back: `Reverso ${id}`,
  questionType: 'flashcard',
  dueAt: '2026-03-10T11:00:00.000Z',
  repetitions: 0,
  intervalDays: 0,
  ease: 2.5,
  createdAt: '2026-03-01T00:00:00.000Z',
  ...fields,
});
const collection = (id: string, kind: CorvelCollection['kind'], cardIds: string[], fields: Partial<CorvelCollection> = {}): CorvelCollection => ({
  id,
  title: `Material ${id}`,
  subjectId: '',
  kind,
  cardIds,
  createdBy: 'ai',
  createdAt: '2026-03-01T00:00:00.000Z',
  updatedAt: '2026-03-01T00:00:00.000Z',
  ...fields,
});

function Harness() {
  const { userId, data, refresh } = useCorvel();
  return <LabScreen userId={userId} data={data} refresh={refresh} store={store} now={() => NOW} onOpenTutor={() => openedTutor++} />;
}

async function mount(cards: CorvelCard[], collections: CorvelCollection[]) {
  for (const c of cards) await store.putCorvelRecord(USER, 'cards', c);
  for (const c of collections) await store.putCorvelRecord(USER, 'collections', c);
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  await act(async () =>
    root.render(
      <CorvelProvider userId={USER} store={store}>
        <Harness />
      </CorvelProvider>,
    ),
  );
  await waitFor(() => expect(host.querySelectorAll('.nuvra-lab-card').length).toBe(collections.length));
}

beforeEach(() => {
  store = createCorvelStore({ indexedDB: () => new IDBFactory(), events: new EventTarget(), now: () => NOW });
  openedTutor = 0;
});

afterEach(() => {
  root.unmount();
  host.remove();
});

const waitFor = <T,>(check: () => T) => vi.waitFor(check, { timeout: 30_000, interval: 10 });
const text = () => host.textContent ?? '';
const button = (name: string, within: ParentNode = host) => {
  const found = [...within.querySelectorAll('button')].find((b) => b.textContent?.trim() === name || b.getAttribute('aria-label') === name);
  if (!found) throw new Error(`no button ${name}`);
  return found;
};
const click = (name: string, within?: ParentNode) => act(async () => button(name, within).click());
const setValue = async (element: HTMLTextAreaElement | HTMLInputElement, value: string) =>
  act(async () => {
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element) as object, 'value')!.set!.call(element, value);
    element.dispatchEvent(new Event('input', { bubbles: true }));
  });
const storedCard = async (id: string) => (await store.loadCorvelData(USER)).cards.find((c) => c.id === id)!;

describe('lab', () => {
  it('reviews the due cards of today, moving a graded card by the review rule', async () => {
    await mount([card('card-a'), card('card-b', { dueAt: '2026-03-09T00:00:00.000Z' }), card('card-later', { dueAt: '2026-03-11T00:00:00.000Z' })], [collection('study-collection-1', 'flashcards', ['card-a'])]);
    await waitFor(() => expect(button('Repasar 2 pendientes').disabled).toBe(false));
    expect([...host.querySelectorAll('[data-testid^="due-card-"]')].map((li) => li.getAttribute('data-testid'))).toEqual(['due-card-card-b', 'due-card-card-a']);

    await click('Repasar 2 pendientes');
    expect(host.querySelector('[data-testid="flashcard-front"]')?.textContent).toBe('Frente card-b');
    expect(text()).toContain('Piensa la respuesta antes de voltear');
    await click('Voltear tarjeta');
    await click('Bien');
    await waitFor(() => expect(host.querySelector('[data-testid="flashcard-front"]')?.textContent).toBe('Frente card-a'));
    expect(await storedCard('card-b')).toMatchObject({ repetitions: 1, intervalDays: 1, ease: 2.5, dueAt: new Date(2026, 2, 11, NOW.getHours(), NOW.getMinutes()).toISOString() });
    await click('Voltear tarjeta');
    await click('No la recordé');
    // After the last card the session closes.
    await waitFor(() => expect(text()).toContain('Para hoy'));
    expect(await storedCard('card-a')).toMatchObject({ repetitions: 0, intervalDays: 0, dueAt: '2026-03-10T12:10:00.000Z' });
    expect(host.querySelector('[data-testid="lab-status"]')?.textContent).toBe('Próximo repaso: 10 de marzo de 2026');
  });

  it('stores a hand-written cloze card in the subject deck, creating it the first time', async () => {
    await mount([], []);
    expect(text()).toContain('Tu laboratorio está vacío');
    const [front, back] = host.querySelectorAll<HTMLTextAreaElement>('.nuvra-lab-handwritten textarea');
    await setValue(front, 'La capital de Francia es {{ París }}.');
    await click('Guardar tarjeta');
    await waitFor(() => expect(text()).toContain('Mis flashcards'));
    await setValue(front, 'Dos más dos');
    await setValue(back, ' Cuatro ');
    await click('Guardar tarjeta');
    await waitFor(() => expect(text()).toContain('2 tarjetas'));
    const data = await store.loadCorvelData(USER);
    expect(data.collections).toHaveLength(1);
    expect(data.collections[0]).toMatchObject({ title: 'Mis flashcards', description: 'Tarjetas creadas manualmente para repaso activo.', createdBy: 'manual', kind: 'flashcards' });
    const cards = data.collections[0].cardIds.map((id) => data.cards.find((c) => c.id === id)!);
    expect(cards.map((c) => [c.front, c.back, c.dueAt])).toEqual([
      ['La capital de Francia es _____.', 'París', NOW.toISOString()],
      ['Dos más dos', 'Cuatro', NOW.toISOString()],
    ]);
    expect(front.value).toBe('');
  });

  it('scores an exam by normalised answers and leaves the schedule alone', async () => {
    const mc = card('card-mc', { questionType: 'multiple-choice', front: 'Capital de Perú', back: 'Lima', options: ['Quito', 'Lima'], explanation: 'Lima es la capital.' });
    const open = card('card-open', { questionType: 'open', front: 'Árbol en inglés', back: 'Árbol Grande' });
    const wrong = card('card-wrong', { questionType: 'open', front: 'Dos más dos', back: 'cuatro' });
    await mount([mc, open, wrong], [collection('study-collection-e', 'exam', ['card-mc', 'card-gone', 'card-open', 'card-wrong'], { timeLimitMinutes: 10 })]);
    expect(text()).toContain('3 ejercicios');
    await click('Iniciar examen');
    expect(host.querySelector('[role="timer"]')?.textContent).toBe('10:00');
    await act(async () => host.querySelector<HTMLInputElement>('input[type="radio"][value="Lima"]')!.click());
    await setValue(host.querySelector<HTMLInputElement>('input[aria-label="Respuesta: Árbol en inglés"]')!, '  arbol   GRANDE ');
    await setValue(host.querySelector<HTMLInputElement>('input[aria-label="Respuesta: Dos más dos"]')!, 'cinco');
    await click('Entregar examen');
    expect(text()).toContain('Resultado: 2 de 3');
    expect(text()).toContain('Respuesta esperada cuatro');
    expect(text()).toContain('Lima es la capital.');
    expect(await storedCard('card-mc')).toEqual(mc);
  });

  it('runs practice with a hint and feedback, and refuses to start material without cards', async () => {
    const exercise = card('card-p', { questionType: 'guided', front: 'Deriva x²', back: '2x', hint: 'Baja el exponente', explanation: 'Regla de la potencia.' });
    await mount([exercise], [collection('study-collection-p', 'practice', ['card-p']), collection('study-collection-empty', 'flashcards', ['card-deleted'])]);
    expect(button('Estudiar mazo').disabled).toBe(true);
    await click('Comenzar práctica');
    await click('Necesito una pista');
    expect(text()).toContain('Baja el exponente');
    await setValue(host.querySelector<HTMLTextAreaElement>('textarea[aria-label="Tu respuesta"]')!, '3x');
    await click('Comprobar respuesta');
    expect(text()).toContain('Revisa este enfoque');
    expect(text()).toContain('Respuesta esperada: 2x');
    expect(text()).not.toContain('Baja el exponente');
    await click('Finalizar práctica');
    await waitFor(() => expect(text()).toContain('Comenzar práctica'));
  });

  it('deletes a collection after asking, reports a failure, and Escape closes the question', async () => {
    await mount([card('card-a')], [collection('study-collection-1', 'flashcards', ['card-a'])]);
    await click('Eliminar Material study-collection-1');
    expect(text()).toContain('“Material study-collection-1” y sus tarjetas se borrarán de este dispositivo.');
    await act(async () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(host.querySelector('[role="alertdialog"]')).toBeNull();

    const remove = store.deleteStudyCollection;
    store.deleteStudyCollection = async () => Promise.reject(new Error(''));
    await click('Eliminar Material study-collection-1');
    await click('Eliminar', host.querySelector('[role="alertdialog"]')!);
    await waitFor(() => expect(text()).toContain('No se pudo eliminar este material.'));
    store.deleteStudyCollection = remove;
    await click('Eliminar', host.querySelector('[role="alertdialog"]')!);
    await waitFor(() => expect(text()).toContain('Tu laboratorio está vacío'));
    expect((await store.loadCorvelData(USER)).cards).toEqual([]);
    await click('Crear con Dozoziv');
    expect(openedTutor).toBe(1);
  });
});

describe('lab rules', () => {
  it('times an exam by its limit, or by its card count with five minutes at least', () => {
    const cards = Array.from({ length: 7 }, (_, i) => card(`c${i}`));
    expect(examSeconds({ kind: 'exam', title: '', cards, collection: collection('x', 'exam', [], { timeLimitMinutes: 30 }) })).toBe(1800);
    expect(examSeconds({ kind: 'exam', title: '', cards, collection: collection('x', 'exam', []) })).toBe(420);
    expect(examSeconds({ kind: 'exam', title: '', cards: cards.slice(0, 2) })).toBe(300);
  });

  it('adds a hand-written card to the manual deck of its own subject only', () => {
    const decks = [collection('ai', 'flashcards', ['a'], { subjectId: 's1' }), collection('manual-s2', 'flashcards', ['b'], { subjectId: 's2', createdBy: 'manual' })];
    expect(manualDeckWith(decks, card('n', { subjectId: 's2' }), 'T', () => 'new')).toMatchObject({ id: 'manual-s2', cardIds: ['b', 'n'], updatedAt: 'T' });
    expect(manualDeckWith(decks, card('n', { subjectId: 's1' }), 'T', (p) => `${p}-1`)).toMatchObject({ id: 'study-collection-1', cardIds: ['n'], subjectId: 's1', createdBy: 'manual' });
  });
});
