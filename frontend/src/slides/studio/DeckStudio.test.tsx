import { act, Profiler } from 'react';
import { flushSync } from 'react-dom';
import { describe, expect, it, vi } from 'vitest';
import { button, click, deferred, render, settle } from '../../platform/testHarness';
import { initialBrief } from './deckBrief';
import { DeckStudio, type DeckStudioProps } from './DeckStudio';
import type { StudioSnapshot } from './deckSessions';
import { parseOutline } from './deckStudio';

const OUTLINE = JSON.stringify({
  title: 'Energía solar',
  artDirection: { concept: 'Luz', compositionStyle: 'editorial' },
  slides: [
    { id: 's1', title: 'El costo cae', visualIntent: 'tabla' },
    { id: 's2', title: 'La red aguanta', visualIntent: 'gráfica' },
    { id: 's3', title: 'Se paga solo', visualIntent: 'cifra' },
  ],
});
const DECK = JSON.stringify({ document: { kind: 'presentation', blocks: [] }, report: { slideCount: 2 } });

function props(overrides: Partial<DeckStudioProps> = {}): DeckStudioProps {
  return {
    calls: { generateDeckOutline: vi.fn(async () => OUTLINE), generateDeck: vi.fn(async () => DECK), editDeck: vi.fn(async () => '{}'), cancelStream: vi.fn() },
    desktop: true,
    model: { provider: 'openai', model: 'gpt-5' },
    modelMessage: '',
    topic: 'Energía solar en escuelas',
    answer: null,
    presentation: null,
    selectedSlide: 1,
    editing: false,
    onDeckReady: vi.fn(),
    onBusyChange: vi.fn(),
    onActivityChange: vi.fn(),
    onComposerChange: vi.fn(),
    onFocusComposer: vi.fn(),
    onStartOver: vi.fn(),
    onFocusSlide: vi.fn(),
    ...overrides,
  };
}

const alertText = (host: HTMLElement) => host.querySelector('[role="alert"]')?.textContent ?? '';
const stageOf = (host: HTMLElement) => host.querySelector('[data-stage]')?.getAttribute('data-stage');
const stateText = (host: HTMLElement) => host.querySelector('[data-testid="deck-studio-state"]')?.textContent ?? '';

// The wizard as a visit that reached the outline left it.
const atOutline = (): StudioSnapshot => ({
  stage: 'outline',
  brief: { ...initialBrief('Energía solar en escuelas'), slideCount: 3 },
  step: 'confirm',
  exchanges: [],
  outline: parseOutline(OUTLINE),
  error: '',
  notice: '',
  summary: '',
});

const escape = (target: Element | null) => act(async () => void target?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));

describe('deck studio wizard', () => {
  it('gathers the brief, edits the outline and hands the deck over, surviving a failed generation', async () => {
    const p = props();
    (p.calls.generateDeck as ReturnType<typeof vi.fn>).mockRejectedValueOnce(new Error('el modelo no respondió'));
    const snapshots: StudioSnapshot[] = [];
    p.onSnapshot = (snapshot) => snapshots.push(snapshot);
    const view = await render(<DeckStudio {...p} />);
    let id = 0;
    const answer = async (value: string) => {
      id += 1;
      await act(async () => view.root.render(<DeckStudio {...p} answer={{ id, value }} />));
    };
    await answer('Dirección');
    await answer('Que aprueben el piloto');
    await click(button(view.host, 'Cercano'));
    await answer('25 diapositivas');
    expect(alertText(view.host)).toBe('Elige entre 3 y 20 diapositivas.');
    await answer('unas 3');
    await answer('nocturno');
    await click(button(view.host, 'Detallado4–5 ideas · contexto y evidencia'));
    await answer('no');
    expect(view.host.textContent).toContain('3 slides · Cercano');
    expect(p.onComposerChange).toHaveBeenLastCalledWith({ placeholder: 'Revisa el resumen y confirma la estructura…', disabled: true });

    await click(button(view.host, 'Proponer estructura'));
    await settle();
    const sent = JSON.parse((p.calls.generateDeckOutline as ReturnType<typeof vi.fn>).mock.calls[0][0]);
    expect(sent).toEqual({
      provider: 'openai',
      model: 'gpt-5',
      brief: { topic: 'Energía solar en escuelas', audience: 'Dirección', goal: 'Que aprueben el piloto', tone: 'Cercano', slideCount: 3, themeId: 'midnight', language: 'es', density: 'dense', notes: '' },
    });
    expect(view.host.textContent).toContain('Esta es la historia que propongo');
    await click(view.host.querySelector('[aria-label="Quitar diapositiva 2"]'));
    await click(button(view.host, 'Generar 2 diapositivas'));
    await settle();
    expect(alertText(view.host)).toBe('el modelo no respondió');
    expect(view.host.querySelector('[data-stage]')?.getAttribute('data-stage')).toBe('outline');

    await click(button(view.host, 'Generar 2 diapositivas'));
    await settle();
    const approved = JSON.parse((p.calls.generateDeck as ReturnType<typeof vi.fn>).mock.calls[1][0]).outline;
    expect(approved.slides.map((s: { id: string }) => s.id)).toEqual(['s1', 's3']);
    expect(p.onDeckReady).toHaveBeenCalledWith({ kind: 'presentation', blocks: [] }, { slideCount: 2 });
    expect(view.host.querySelector('[data-stage]')?.getAttribute('data-stage')).toBe('done');
    expect(p.onBusyChange).toHaveBeenLastCalledWith(false);
    // The conversation as it stands is kept for the next visit.
    expect(snapshots.at(-1)).toMatchObject({ stage: 'done', brief: { audience: 'Dirección', slideCount: 3 } });
    expect(snapshots.at(-1)?.exchanges).toHaveLength(7);
    await view.unmount();
  });

  it('stops a running job at once: its call is cancelled, its answer ignored and the studio usable again', async () => {
    type Stopper = (host: HTMLElement) => Promise<void>;
    const byButton: Stopper = (host) => click(button(host, 'Detener'));
    const byEscape: Stopper = (host) => escape(host.querySelector('[data-stage]'));
    const cases: { name: string; stopper: Stopper; start: (host: HTMLElement) => Promise<void>; call: 'generateDeck' | 'generateDeckOutline'; stage: string; saved: StudioSnapshot }[] = [
      { name: 'deck by button', stopper: byButton, start: (h) => click(button(h, 'Generar 3 diapositivas')), call: 'generateDeck', stage: 'outline', saved: atOutline() },
      { name: 'deck by Escape', stopper: byEscape, start: (h) => click(button(h, 'Generar 3 diapositivas')), call: 'generateDeck', stage: 'outline', saved: atOutline() },
      { name: 'outline by button', stopper: byButton, start: (h) => click(button(h, 'Proponer estructura')), call: 'generateDeckOutline', stage: 'brief', saved: { ...atOutline(), stage: 'brief', outline: null } },
    ];
    for (const c of cases) {
      const p = props({ saved: c.saved });
      const answer = deferred<string>();
      (p.calls[c.call] as ReturnType<typeof vi.fn>).mockReturnValueOnce(answer.promise);
      const view = await render(<DeckStudio {...p} />);
      await c.start(view.host);
      expect(p.onBusyChange, c.name).toHaveBeenLastCalledWith(true);
      await c.stopper(view.host);
      const callId = (p.calls[c.call] as ReturnType<typeof vi.fn>).mock.calls[0][1];
      expect(callId, c.name).toMatch(/^deck-/);
      expect(p.calls.cancelStream, c.name).toHaveBeenCalledWith(callId);
      expect(stateText(view.host), c.name).toBe('Generación detenida.');
      expect(stageOf(view.host), c.name).toBe(c.stage);
      expect(p.onBusyChange, c.name).toHaveBeenLastCalledWith(false);
      expect(view.host.querySelector('button:disabled'), c.name).toBeNull();
      // What the stopped call answers later changes nothing.
      answer.resolve(c.call === 'generateDeck' ? DECK : OUTLINE);
      await settle();
      expect(p.onDeckReady, c.name).not.toHaveBeenCalled();
      expect(stageOf(view.host), c.name).toBe(c.stage);
      await view.unmount();
    }
  });

  it('leaving the studio mid-generation cancels the call and keeps the outline for the next visit', async () => {
    const p = props({ saved: atOutline() });
    (p.calls.generateDeck as ReturnType<typeof vi.fn>).mockReturnValueOnce(deferred<string>().promise);
    const snapshots: StudioSnapshot[] = [];
    p.onSnapshot = (snapshot) => snapshots.push(snapshot);
    const view = await render(<DeckStudio {...p} />);
    await click(view.host.querySelector('[aria-label="Quitar diapositiva 3"]'));
    await click(button(view.host, 'Generar 2 diapositivas'));
    await view.unmount();
    expect(p.calls.cancelStream).toHaveBeenCalledWith((p.calls.generateDeck as ReturnType<typeof vi.fn>).mock.calls[0][1]);
    const left = snapshots.at(-1)!;
    expect(left).toMatchObject({ stage: 'outline', notice: 'Generación detenida.' });

    const again = await render(<DeckStudio {...props({ saved: left })} />);
    expect(again.host.querySelectorAll('textarea[aria-label^="Título de la diapositiva"]')).toHaveLength(2);
    expect(stateText(again.host)).toBe('Generación detenida.');
    expect(button(again.host, 'Generar 2 diapositivas').disabled).toBe(false);
    await again.unmount();
  });

  it('shows the art direction in words and keeps titles on one line', async () => {
    const view = await render(<DeckStudio {...props({ saved: atOutline() })} />);
    const art = [...view.host.querySelectorAll('[aria-label="Dirección de arte"] li')].map((li) => li.textContent);
    expect(art).toEqual(['Composición: Editorial']);
    const title = view.host.querySelector<HTMLTextAreaElement>('textarea[aria-label="Título de la diapositiva 1"]')!;
    const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
    await act(async () => {
      setValue.call(title, 'El costo\ncae un tercio');
      title.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(title.value).toBe('El costo cae un tercio');
    await view.unmount();
  });

  // A Profiler's onRender runs in the commit, after its tree's layout
  // effects and before any passive effect: what it sees is what the page
  // paints (and what a click aims at) before anything scrolls a task later.
  it('scrolls to each new question in the commit that shows it, answered by text or by a reply', async () => {
    const scrolled = vi.fn();
    const original = Element.prototype.scrollIntoView;
    Element.prototype.scrollIntoView = scrolled;
    const seen: { question: string; scrolls: number }[] = [];
    const lastQuestion = () => [...document.querySelectorAll('.nuvra-deck-studio__bubble:not(.nuvra-deck-studio__bubble--mine) p')].at(-1)?.textContent ?? '';
    const onRender = () => void seen.push({ question: lastQuestion(), scrolls: scrolled.mock.calls.length });
    try {
      const p = props();
      const studio = (answer: DeckStudioProps['answer']) => (
        <Profiler id="studio" onRender={onRender}>
          <DeckStudio {...p} answer={answer} />
        </Profiler>
      );
      const view = await render(studio(null));
      await act(async () => view.root.render(studio({ id: 1, value: 'Dirección' })));
      await act(async () => view.root.render(studio({ id: 2, value: 'Que apruebe el piloto' })));
      await click(button(view.host, 'Profesional'));
      for (const question of ['¿Qué debe entender, decidir o hacer esa audiencia al terminar?', '¿Qué tono debe tener?', '¿Cuántas diapositivas quieres aproximadamente?']) {
        const first = seen.findIndex((commit) => commit.question === question);
        expect(first, question).toBeGreaterThan(0);
        expect(seen[first].scrolls, question).toBeGreaterThan(seen[first - 1].scrolls);
      }
      await view.unmount();
    } finally {
      Element.prototype.scrollIntoView = original;
    }
  });

  // Inside act, what shows right after a synchronous commit is what a click
  // made then would find; anything left for later waits until act ends.
  it('a sent answer takes its question away at once: a reply of that question clicked right after changes nothing', async () => {
    const snapshots: StudioSnapshot[] = [];
    const p = props({ onSnapshot: (snapshot) => snapshots.push(snapshot) });
    const view = await render(<DeckStudio {...p} />);
    await act(async () => {
      flushSync(() => view.root.render(<DeckStudio {...p} answer={{ id: 1, value: 'Dirección' }} />));
      [...view.host.querySelectorAll<HTMLButtonElement>('[aria-label="Respuestas rápidas"] button')].find((b) => b.textContent === 'Clientes')?.click();
    });
    expect(view.host.textContent).toContain('¿Qué debe entender, decidir o hacer esa audiencia al terminar?');
    expect(snapshots.at(-1)).toMatchObject({ step: 'goal', brief: { audience: 'Dirección' }, exchanges: [{ question: '¿Quién va a ver esta presentación?', answer: 'Dirección' }] });
    await view.unmount();
  });

  it('refuses an edit with no presentation open without calling the backend', async () => {
    const p = props({ editing: true });
    const view = await render(<DeckStudio {...p} />);
    await act(async () => view.root.render(<DeckStudio {...p} answer={{ id: 1, value: 'cambia la imagen' }} />));
    expect(alertText(view.host)).toBe('Abre una presentación antes de pedir un cambio a la IA.');
    expect(p.calls.editDeck).not.toHaveBeenCalled();
    await view.unmount();
  });

  it('edits the selected slide and moves the focus to the result', async () => {
    const edited = JSON.stringify({ document: { kind: 'presentation', blocks: [] }, report: { slideCount: 4 }, operation: 'insertAfter', slideIndex: 3, summary: 'Agregué una slide después de la 2.' });
    const p = props({ editing: true, presentation: { kind: 'presentation', blocks: [] } as never, selectedSlide: 2 });
    (p.calls.editDeck as ReturnType<typeof vi.fn>).mockResolvedValue(edited);
    const view = await render(<DeckStudio {...p} />);
    expect(p.onComposerChange).toHaveBeenLastCalledWith({ placeholder: 'Diapositiva 2: pide un cambio, una imagen o una nueva slide…', disabled: false });
    await act(async () => view.root.render(<DeckStudio {...p} answer={{ id: 1, value: 'agrega una slide después de esta' }} />));
    await settle();
    expect(JSON.parse((p.calls.editDeck as ReturnType<typeof vi.fn>).mock.calls[0][0])).toMatchObject({ selectedSlideIndex: 2, operation: 'auto' });
    expect(p.onFocusSlide).toHaveBeenCalledWith(3);
    expect(view.host.querySelector('[data-testid="deck-studio-notice"]')?.textContent).toBe('Agregué una slide después de la 2.');
    await view.unmount();
  });

  it('says in plain words that an edit brought no slides', async () => {
    const p = props({ editing: true, presentation: { kind: 'presentation', blocks: [] } as never });
    (p.calls.editDeck as ReturnType<typeof vi.fn>).mockRejectedValue(new Error('edición de presentación no devolvió diapositivas'));
    const view = await render(<DeckStudio {...p} />);
    await act(async () => view.root.render(<DeckStudio {...p} answer={{ id: 1, value: 'cambia la imagen' }} />));
    await settle();
    expect(alertText(view.host)).toBe('El asistente no devolvió diapositivas para este cambio. Reformula la petición o inténtalo de nuevo.');
    await view.unmount();
  });
});
