import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { button, click, render, settle } from '../../shell/account/testHarness';
import { DeckStudio, type DeckStudioProps } from './DeckStudio';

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
    calls: { generateDeckOutline: vi.fn(async () => OUTLINE), generateDeck: vi.fn(async () => DECK), editDeck: vi.fn(async () => '{}') },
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

describe('deck studio wizard', () => {
  it('gathers the brief, edits the outline and hands the deck over, surviving a failed generation', async () => {
    const p = props();
    (p.calls.generateDeck as ReturnType<typeof vi.fn>).mockRejectedValueOnce(new Error('el modelo no respondió'));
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
});
