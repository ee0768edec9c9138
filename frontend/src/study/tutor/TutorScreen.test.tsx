import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatResult, JsonObject, ModelCatalog } from '../../platform/types';
import { CorvelProvider, useCorvel } from '../CorvelProvider';
import { createCorvelStore, type CorvelStore } from '../corvelStore';
import { PREFERRED_MODEL_KEY } from './models';
import { TutorScreen } from './TutorScreen';
import { userFailure } from '../../platform/userErrors';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
const USER = 'user-1';
const CATALOG: ModelCatalog = {
  status: 'ready',
  providers: [],
  models: [
    { provider: 'ollama', id: 'lento', name: 'Lento', ready: false },
    { provider: 'openai', id: 'gpt-a', name: 'GPT A', ready: true },
    { provider: 'openai', id: 'gpt-b', name: 'GPT B', ready: true },
  ],
};

let store: CorvelStore;
let root: Root;
let host: HTMLDivElement;
let chat: (request: JsonObject) => Promise<ChatResult>;
let requests: JsonObject[];
let openedLab: number;

function Harness() {
  const { userId, data, refresh } = useCorvel();
  return (
    <TutorScreen
      userId={userId}
      data={data}
      refresh={refresh}
      store={store}
      onOpenLab={() => openedLab++}
      ai={{ listModels: async () => CATALOG, chat: (request) => (requests.push(request), chat(request)) }}
    />
  );
}

async function mount() {
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  root.render(
    <CorvelProvider userId={USER} store={store}>
      <Harness />
    </CorvelProvider>,
  );
  await waitFor(() => expect(modelSelect().value).not.toBe(''));
  await waitFor(() => expect(text()).toContain('1 apunte del Vault'));
}

beforeEach(async () => {
  localStorage.clear();
  store = createCorvelStore({ indexedDB: () => new IDBFactory(), events: new EventTarget() });
  requests = [];
  openedLab = 0;
  chat = async () => ({ content: 'La **mitocondria** produce energía.' });
  await store.putCorvelRecord(USER, 'subjects', { id: 'subject-bio', name: 'Biología', color: '#8167f5', createdAt: '2026-01-01T00:00:00.000Z' });
  await store.putCorvelRecord(USER, 'notes', {
    id: 'note-cell',
    subjectId: 'subject-bio',
    title: 'Célula',
    markdown: 'La mitocondria produce ATP para la célula.\n\nEl núcleo guarda el ADN.',
    tags: [],
    links: [],
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt: '2026-01-01T00:00:00.000Z',
  });
});

afterEach(() => {
  root.unmount();
  host.remove();
});

const waitFor = <T,>(check: () => T) => vi.waitFor(check, { timeout: 30_000, interval: 10 });
const text = () => host.textContent ?? '';
const button = (name: string) => {
  const found = [...host.querySelectorAll('button')].find((b) => b.textContent?.trim() === name || b.getAttribute('aria-label') === name);
  if (!found) throw new Error(`no button ${name}`);
  return found;
};
const modelSelect = () => [...host.querySelectorAll('label')].find((l) => l.textContent?.startsWith('Modelo'))!.querySelector('select')!;
const setValue = (element: HTMLTextAreaElement | HTMLSelectElement | HTMLInputElement, value: string) => {
  const proto = Object.getPrototypeOf(element) as object;
  Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(element, value);
  element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
};
const draft = () => host.querySelector<HTMLTextAreaElement>('textarea[aria-label="Pregunta lo que quieras…"]')!;
const storedChats = async () => (await store.loadCorvelData(USER)).chats;

async function ask(question: string) {
  await act(async () => setValue(draft(), question));
  await act(async () => button('Enviar pregunta').click());
}

describe('tutor', () => {
  it('offers the ready models, picks the stored preference and stores a new choice', async () => {
    localStorage.setItem(PREFERRED_MODEL_KEY, JSON.stringify({ provider: 'openai', model: 'gpt-b' }));
    await mount();
    expect([...modelSelect().options].map((o) => o.textContent)).toEqual(['GPT A', 'GPT B']);
    expect(modelSelect().value).toBe('openai::gpt-b');
    await act(async () => setValue(modelSelect(), 'openai::gpt-a'));
    expect(JSON.parse(localStorage.getItem(PREFERRED_MODEL_KEY)!)).toEqual({ provider: 'openai', model: 'gpt-a' });
  });

  it('asks with the level instruction and the retrieved chunks, and stores the question and the sanitised answer', async () => {
    chat = async () => ({ content: 'La **mitocondria** produce energía. <img src=x onerror="alert(1)">' });
    await mount();
    await ask('¿Qué produce la mitocondria?');
    await waitFor(() => expect(host.querySelector('[data-role="assistant"] strong')?.textContent).toBe('mitocondria'));
    expect(host.querySelector('[data-role="assistant"] img')).toBeNull();

    const [request] = requests as [{ provider: string; model: string; temperature: number; messages: { role: string; content: string }[] }];
    expect(request).toMatchObject({ provider: 'openai', model: 'gpt-a', temperature: 0.3 });
    expect(request.messages.map((m) => m.role)).toEqual(['system', 'user']);
    expect(request.messages[0].content).toContain('Explica paso a paso con un ejemplo breve.');
    expect(request.messages[0].content).toContain('[#note-cell:1] Célula\nLa mitocondria produce ATP para la célula.');
    const [stored] = await storedChats();
    expect(stored).toMatchObject({ title: '¿Qué produce la mitocondria?', confidence: 3, modelProvider: 'openai', modelId: 'gpt-a', archived: false });
    expect(stored.id).toMatch(/^study-chat-/);
    expect(stored.messages.map((m) => [m.role, m.id.startsWith('study-message-')])).toEqual([
      ['user', true],
      ['assistant', true],
    ]);
  });

  it('keeps the question when the model fails, and stops before the model when the chat cannot be stored', async () => {
    chat = async () => Promise.reject(new Error(''));
    await mount();
    await ask('¿Qué es el núcleo?');
    await waitFor(() => expect(text()).toContain('No se pudo consultar Dozoziv IA.'));
    expect((await storedChats())[0].messages.map((m) => m.content)).toEqual(['¿Qué es el núcleo?']);

    const put = store.putCorvelRecord;
    store.putCorvelRecord = (async () => Promise.reject(userFailure('disco lleno'))) as typeof put;
    await ask('Otra pregunta');
    await waitFor(() => expect(text()).toContain('disco lleno'));
    expect(requests).toHaveLength(1);
  });

  it('designs flashcards from the conversation and stores the cards and their collection', async () => {
    await mount();
    await ask('Mitocondria y ATP');
    await waitFor(() => expect(host.querySelector('[data-role="assistant"]:not([role="status"])')).not.toBeNull());
    chat = async () => ({
      content: '```json\n' + JSON.stringify({ title: 'Energía celular', items: [{ question: '¿Qué produce ATP?', answer: 'La mitocondria' }, { front: 'ADN', back: 'Núcleo' }] }) + '\n```',
    });
    await act(async () => button('Flashcards').click());
    await waitFor(() => expect(text()).toContain('Configurar flashcards'));
    const topic = host.querySelector<HTMLTextAreaElement>('[role="dialog"] textarea')!;
    expect(topic.value).toBe('Mitocondria y ATP');
    await act(async () => button('Crear material').click());
    await waitFor(() => expect(text()).toContain('Energía celular · 2 elementos guardados'));

    const designed = requests[1] as { temperature: number; messages: { role: string; content: string }[] };
    expect(designed.temperature).toBe(0.35);
    expect(designed.messages[0].content).toContain('[#note-cell:1] Célula');
    expect(designed.messages[1].content).toBe(
      'Crea un mazo de flashcards de 12 elementos sobre "Mitocondria y ATP". Objetivo: comprobar y fortalecer la comprensión. Nivel: intermediate. Cada tarjeta debe tener un frente que active el recuerdo y un reverso autónomo, claro y explicativo.',
    );
    const data = await store.loadCorvelData(USER);
    const inOrder = data.collections[0].cardIds.map((id) => data.cards.find((c) => c.id === id)!);
    expect(inOrder.map((c) => [c.front, c.back, c.questionType])).toEqual([
      ['¿Qué produce ATP?', 'La mitocondria', 'flashcard'],
      ['ADN', 'Núcleo', 'flashcard'],
    ]);
    expect(data.collections[0]).toMatchObject({ title: 'Energía celular', kind: 'flashcards', createdBy: 'ai', sourceMode: 'vault', createdAt: inOrder[0].dueAt });
    expect(data.chats[0].messages.at(-1)?.content).toBe('## Energía celular\n\nListo. Creé **2 flashcards** y las guardé en Laboratorio. Ya puedes estudiarlas o iniciar una simulación.');
    await act(async () => button('Abrir Laboratorio').click());
    expect(openedLab).toBe(1);
  });

  it('deletes a conversation after asking, puts it back when the store fails, and Escape closes the question', async () => {
    await mount();
    await ask('Primera');
    await waitFor(() => expect(host.querySelector('[data-role="assistant"]:not([role="status"])')).not.toBeNull());
    await act(async () => button('Eliminar Primera').click());
    expect(text()).toContain('“Primera” y todos sus mensajes se borrarán de este dispositivo.');
    await act(async () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(host.querySelector('[role="alertdialog"]')).toBeNull();

    store.deleteCorvelRecord = async () => Promise.reject(new Error(''));
    await act(async () => button('Eliminar Primera').click());
    await act(async () => host.querySelector<HTMLButtonElement>('[role="alertdialog"] .nuvra-study-danger')!.click());
    await waitFor(() => expect(text()).toContain('No se pudo eliminar este chat.'));
    expect(host.querySelector('.nuvra-tutor-sidebar')?.textContent).toContain('Primera');
  });
});
