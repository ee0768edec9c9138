import { describe, expect, it } from 'vitest';
import { initialBrief } from './deckBrief';
import { deckModels } from './deckModels';
import {
  addSlide,
  artTokens,
  canGenerate,
  deckModelMessage,
  deckReadyStatus,
  editRequest,
  failureText,
  composerIntent,
  loaderText,
  parseDeckResult,
  parseEditResult,
  parseOutline,
  plainFailure,
  removeSlide,
  renameSlide,
  type DeckOutline,
} from './deckStudio';

const outline: DeckOutline = {
  title: 'Energía',
  slides: [
    { id: 's1', title: 'Uno' },
    { id: 's2', title: 'Dos' },
  ],
};

describe('outline editing', () => {
  it('renames, removes and adds slides with unique ids', () => {
    expect(renameSlide(outline, 's2', 'Otra').slides.map((s) => s.title)).toEqual(['Uno', 'Otra']);
    const added = addSlide(addSlide(outline, 1700), 1700);
    expect(added.slides.slice(2)).toEqual([
      { id: 's1700', title: 'Nueva diapositiva' },
      { id: 's1701', title: 'Nueva diapositiva' },
    ]);
    const emptied = removeSlide(removeSlide(outline, 's1'), 's2');
    expect(emptied.slides).toEqual([]);
    expect(canGenerate(emptied, false)).toBe(false);
    expect(canGenerate(outline, true)).toBe(false);
    expect(canGenerate(outline, false)).toBe(true);
  });

  it('names the art direction in words the user reads', () => {
    const cases: [Parameters<typeof artTokens>[0], string[]][] = [
      [{ compositionStyle: 'editorial', spatialRhythm: 'balanced' }, ['Composición: Editorial', 'Ritmo: Equilibrado']],
      [{ compositionStyle: 'Data-Led', spatialRhythm: 'airy', imageTreatment: 'fotos', motif: ' ' }, ['Composición: Guiada por datos', 'Ritmo: Aireado', 'Imágenes: fotos']],
      [{ compositionStyle: 'bold_swiss-grid', spatialRhythm: 'compact', motif: 'líneas finas' }, ['Composición: Bold swiss grid', 'Ritmo: Compacto', 'Motivo: líneas finas']],
      [{ compositionStyle: ' ', spatialRhythm: '' }, []],
    ];
    for (const [art, shown] of cases) expect(artTokens(art).map((t) => `${t.label}: ${t.value}`)).toEqual(shown);
  });
});

describe('the composer', () => {
  it('answers the conversation, edits the presentation, or starts a new deck after "Crear otra"', () => {
    const cases: [string, boolean, boolean, string][] = [
      ['Energía', true, false, 'answer'],
      ['', true, false, 'edit'],
      ['', true, true, 'topic'],
      ['', false, false, 'topic'],
    ];
    for (const [topic, editsExisting, fresh, intent] of cases) expect(composerIntent(topic, editsExisting, fresh), `${topic}|${editsExisting}|${fresh}`).toBe(intent);
  });
});

describe('backend answers', () => {
  it('reads outlines, decks and edits, refusing what is not one', () => {
    const read = parseOutline('{"title":"T","artDirection":{"concept":"C"},"slides":[{"id":"s1","title":"A","visualIntent":"tabla"},{"title":"B"},3]}');
    expect(read.slides.map((s) => [s.id, s.title])).toEqual([
      ['s1', 'A'],
      ['s2', 'B'],
    ]);
    expect(read.artDirection?.concept).toBe('C');
    expect(parseOutline('{"title":"T"}').artDirection).toBeUndefined();
    expect(() => parseOutline('no es json')).toThrow('respuesta inválida del generador (estructura)');
    expect(() => parseDeckResult('{"report":{}}')).toThrow('el generador no devolvió una presentación');
    expect(parseDeckResult('{"document":{"kind":"presentation","blocks":[]},"report":{"slideCount":3}}').report.slideCount).toBe(3);
    const edit = parseEditResult('{"document":{"blocks":[]},"report":{"slideCount":4},"operation":"insertAfter","slideIndex":3,"summary":"Listo"}');
    expect([edit.operation, edit.slideIndex, edit.summary]).toEqual(['insertAfter', 3, 'Listo']);
  });

  it('sends the selected slide number and lets the backend choose the operation', () => {
    const request = JSON.parse(editRequest({ provider: 'openai', model: 'gpt-5' }, initialBrief('T'), { blocks: [] } as never, 2, 'agrega una slide'));
    expect(request).toMatchObject({ provider: 'openai', model: 'gpt-5', selectedSlideIndex: 2, instruction: 'agrega una slide', operation: 'auto' });
  });

  it('words the status line and failures', () => {
    expect(deckReadyStatus({ slideCount: 6 })).toBe('Presentación de 6 diapositivas generada.');
    expect(deckReadyStatus({ slideCount: 6, degraded: [{ id: 's2' }, { id: 's4' }] })).toBe('Presentación generada; 2 diapositiva(s) quedaron solo con su título.');
    expect(failureText(new Error('sin red'))).toBe('sin red');
    expect(failureText('texto suelto')).toBe('texto suelto');
    expect(plainFailure(new Error('edición de presentación no devolvió diapositivas'))).toBe('El asistente no devolvió diapositivas para este cambio. Reformula la petición o inténtalo de nuevo.');
    expect(plainFailure(new Error('el modelo no respondió'))).toBe('el modelo no respondió');
    expect(loaderText('outline', 5)).toBe('Trazando el arco narrativo…');
  });
});

describe('deck-capable models', () => {
  it('keeps only high-capacity API models', () => {
    const cases: [string, string, string][] = [
      ['openai', 'gpt-5', ''],
      ['', '', 'Configura un modelo de alta capacidad por API para diseñar presentaciones.'],
      ['ollama', 'llama3', 'Las presentaciones usan modelos de alta capacidad por API (OpenAI, DeepSeek u OpenCode Go), no modelos locales.'],
      ['opencode-go', 'deepseek-v4-flash', '“deepseek-v4-flash” prioriza velocidad. Para presentaciones, Flash sólo está habilitado con DeepSeek.'],
      ['deepseek', 'deepseek-v4-flash', ''],
      ['openai', 'GPT-5-mini', '“GPT-5-mini” prioriza velocidad o una tarea especializada. Elige un modelo general o de razonamiento de alta capacidad.'],
    ];
    for (const [provider, model, message] of cases) expect(deckModelMessage({ provider, model }), model).toBe(message);
    const listed = deckModels({
      status: 'ready',
      providers: [],
      models: [
        { id: 'gpt-5', name: 'GPT-5', provider: 'openai', ready: true },
        { id: 'gpt-4.1', provider: 'openai', ready: false },
        { id: 'qwen', provider: 'ollama', ready: true },
      ],
    });
    expect(listed).toEqual([{ key: 'openai::gpt-5', id: 'gpt-5', name: 'GPT-5', provider: 'openai', providerLabel: 'OpenAI' }]);
  });
});
