import { describe, expect, it } from 'vitest';
import { answerStep, confirmationRows, DEFAULT_DECK_THEME, initialBrief, nextStep, QUESTIONS, type QuestionStep } from './deckBrief';

const brief = initialBrief('Energía solar');

describe('deck brief answers', () => {
  it('parses each step or refuses with the step text', () => {
    const cases: { step: QuestionStep; answer: string; field?: string; value?: unknown; shown?: string; error?: string }[] = [
      { step: 'audience', answer: '  Dirección ', field: 'audience', value: 'Dirección', shown: 'Dirección' },
      { step: 'goal', answer: 'Aprobar el piloto', field: 'goal', value: 'Aprobar el piloto', shown: 'Aprobar el piloto' },
      { step: 'tone', answer: '   ', error: 'Necesito una respuesta para continuar.' },
      { step: 'slideCount', answer: '25 diapositivas', error: 'Elige entre 3 y 20 diapositivas.' },
      { step: 'slideCount', answer: 'unas 7', field: 'slideCount', value: 7, shown: '7 diapositivas' },
      { step: 'slideCount', answer: '8 slides', field: 'slideCount', value: 8, shown: '8 diapositivas' },
      { step: 'slideCount', answer: 'pocas', error: 'Elige entre 3 y 20 diapositivas.' },
      { step: 'slideCount', answer: '2', error: 'Elige entre 3 y 20 diapositivas.' },
      { step: 'theme', answer: 'nocturno', field: 'themeId', value: 'midnight', shown: 'Nocturno' },
      { step: 'theme', answer: 'ACADEMIC-INDIGO', field: 'themeId', value: 'academic-indigo', shown: 'Académico' },
      // An unmatched style falls back to a theme the deck generator knows.
      { step: 'theme', answer: 'futurista con neón', field: 'themeId', value: DEFAULT_DECK_THEME, shown: 'Claro moderno' },
      { step: 'density', answer: 'Dense', field: 'density', value: 'dense', shown: 'Detallado · 4–5 ideas · contexto y evidencia' },
      { step: 'density', answer: 'mínimo', field: 'density', value: 'airy', shown: 'Mínimo · 1 idea clave · prioridad visual' },
      { step: 'density', answer: 'mucho', error: 'Elige Mínimo, Conciso, Detallado o Extenso.' },
      { step: 'notes', answer: 'No', field: 'notes', value: '', shown: 'Nada más' },
      { step: 'notes', answer: 'NADA MÁS', field: 'notes', value: '', shown: 'Nada más' },
      { step: 'notes', answer: 'no olvides el presupuesto', field: 'notes', value: 'no olvides el presupuesto', shown: 'no olvides el presupuesto' },
    ];
    for (const c of cases) {
      const out = answerStep({ ...brief, notes: 'antes' }, c.step, c.answer);
      if (c.error) {
        expect(out, c.answer).toEqual({ ok: false, error: c.error });
        continue;
      }
      expect(out.ok, c.answer).toBe(true);
      if (!out.ok) continue;
      expect((out.brief as unknown as Record<string, unknown>)[c.field!], c.answer).toBe(c.value);
      expect(out.shown, c.answer).toBe(c.shown);
    }
  });

  it('starts from the defaults the backend knows and walks the questions in order', () => {
    expect(initialBrief('  ')).toMatchObject({ topic: 'Presentación', tone: 'Profesional', slideCount: 8, language: 'es', density: 'balanced', themeId: 'clean-light' });
    const order = [QUESTIONS[0].step as string];
    while (order[order.length - 1] !== 'confirm') order.push(nextStep(order[order.length - 1] as QuestionStep));
    expect(order).toEqual(['audience', 'goal', 'tone', 'slideCount', 'theme', 'density', 'notes', 'confirm']);
    expect(QUESTIONS.find((q) => q.step === 'theme')!.quickReplies).toContain('Nocturno');
  });

  it('summarises the brief for confirmation', () => {
    const filled = { ...brief, audience: 'Clientes', goal: 'Comprar', tone: 'Cercano', slideCount: 10, density: 'extensive' as const };
    expect(confirmationRows(filled)).toEqual([
      { label: 'Audiencia', value: 'Clientes' },
      { label: 'Resultado', value: 'Comprar' },
      { label: 'Formato', value: '10 slides · Cercano' },
      { label: 'Texto', value: 'Extenso' },
    ]);
  });
});
