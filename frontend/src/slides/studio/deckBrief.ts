// The deck brief the studio's questions gather: its starting values, the
// questions in order and the parser of each answer.
import { SLIDE_THEMES } from '../presentationState';

export type DensityId = 'airy' | 'balanced' | 'dense' | 'extensive';

export interface DeckBrief {
  topic: string;
  audience: string;
  goal: string;
  tone: string;
  slideCount: number;
  themeId: string;
  language: string;
  density: DensityId;
  notes: string;
}

export interface DensityOption {
  id: DensityId;
  name: string;
  detail: string;
  columns: number;
  rows: number;
}

export const DENSITY_OPTIONS: DensityOption[] = [
  { id: 'airy', name: 'Mínimo', detail: '1 idea clave · prioridad visual', columns: 1, rows: 2 },
  { id: 'balanced', name: 'Conciso', detail: '2–3 ideas · lectura rápida', columns: 1, rows: 4 },
  { id: 'dense', name: 'Detallado', detail: '4–5 ideas · contexto y evidencia', columns: 2, rows: 3 },
  { id: 'extensive', name: 'Extenso', detail: '5–6 ideas · desarrollo completo', columns: 3, rows: 4 },
];

// The backend's first preset theme. The page's own first theme ("blank") is
// unknown to the deck generator, which would swap it with a warning.
export const DEFAULT_DECK_THEME = 'clean-light';

export const DEFAULT_TOPIC = 'Presentación';

export function initialBrief(topic: string): DeckBrief {
  return {
    topic: topic.trim() || DEFAULT_TOPIC,
    audience: '',
    goal: '',
    tone: 'Profesional',
    slideCount: 8,
    themeId: DEFAULT_DECK_THEME,
    language: 'es',
    density: 'balanced',
    notes: '',
  };
}

export type QuestionStep = 'audience' | 'goal' | 'tone' | 'slideCount' | 'theme' | 'density' | 'notes';
export type BriefStep = QuestionStep | 'confirm';

export interface Question {
  step: QuestionStep;
  question: string;
  placeholder: string;
  quickReplies: string[];
}

export const QUESTIONS: Question[] = [
  {
    step: 'audience',
    question: '¿Quién va a ver esta presentación?',
    placeholder: 'Ej. Dirección, clientes, estudiantes…',
    quickReplies: ['Equipo interno', 'Clientes', 'Dirección', 'Estudiantes', 'Público general'],
  },
  { step: 'goal', question: '¿Qué debe entender, decidir o hacer esa audiencia al terminar?', placeholder: 'Ej. Que dirección apruebe el piloto…', quickReplies: [] },
  {
    step: 'tone',
    question: '¿Qué tono debe tener?',
    placeholder: 'Escribe un tono o elige una opción…',
    quickReplies: ['Profesional', 'Cercano', 'Académico', 'Inspirador', 'Directo'],
  },
  { step: 'slideCount', question: '¿Cuántas diapositivas quieres aproximadamente?', placeholder: 'Ej. 8', quickReplies: ['6', '8', '10', '12'] },
  {
    step: 'theme',
    question: '¿Qué dirección visual prefieres?',
    placeholder: 'Escribe un estilo o elige una opción…',
    quickReplies: SLIDE_THEMES.map((theme) => theme.name),
  },
  {
    step: 'density',
    question: '¿Qué cantidad de texto quieres por diapositiva?',
    placeholder: 'Mínimo, conciso, detallado o extenso…',
    quickReplies: DENSITY_OPTIONS.map((option) => option.name),
  },
  {
    step: 'notes',
    question: '¿Qué contenido concreto debe aparecer? Puedes pegar datos, ejemplos, mensajes clave o fuentes.',
    placeholder: 'Pega datos, ejemplos, texto fuente o responde “nada más”…',
    quickReplies: ['Nada más'],
  },
];

export const CONFIRM_PLACEHOLDER = 'Revisa el resumen y confirma la estructura…';
export const EMPTY_ANSWER = 'Necesito una respuesta para continuar.';
export const SLIDE_COUNT_REFUSAL = 'Elige entre 3 y 20 diapositivas.';
export const DENSITY_REFUSAL = 'Elige Mínimo, Conciso, Detallado o Extenso.';

const NO_NOTES = new Set(['nada', 'nada más', 'ninguno', 'no']);

export const questionOf = (step: BriefStep) => QUESTIONS.find((q) => q.step === step);

export function nextStep(step: BriefStep): BriefStep {
  const at = QUESTIONS.findIndex((q) => q.step === step);
  return at < 0 || at + 1 >= QUESTIONS.length ? 'confirm' : QUESTIONS[at + 1].step;
}

export const densityOf = (id: string) => DENSITY_OPTIONS.find((option) => option.id === id) ?? DENSITY_OPTIONS[1];

export type AnswerOutcome = { ok: true; brief: DeckBrief; shown: string } | { ok: false; error: string };

// One answer to the question of `step`: the brief it gives and how the
// conversation shows it, or the refusal.
export function answerStep(brief: DeckBrief, step: QuestionStep, raw: string): AnswerOutcome {
  const answer = raw.trim();
  if (!answer) return { ok: false, error: EMPTY_ANSWER };
  switch (step) {
    case 'audience':
    case 'goal':
    case 'tone':
      return { ok: true, brief: { ...brief, [step]: answer }, shown: answer };
    case 'slideCount': {
      const digits = answer.replace(/\D+/g, '');
      const count = digits ? Number.parseInt(digits, 10) : NaN;
      if (!Number.isFinite(count) || count < 3 || count > 20) return { ok: false, error: SLIDE_COUNT_REFUSAL };
      return { ok: true, brief: { ...brief, slideCount: count }, shown: `${count} diapositivas` };
    }
    case 'theme': {
      const lower = answer.toLowerCase();
      const theme = SLIDE_THEMES.find((t) => t.id.toLowerCase() === lower || t.name.toLowerCase() === lower) ?? SLIDE_THEMES.find((t) => t.id === DEFAULT_DECK_THEME)!;
      return { ok: true, brief: { ...brief, themeId: theme.id }, shown: theme.name };
    }
    case 'density': {
      const lower = answer.toLowerCase();
      const option = DENSITY_OPTIONS.find((o) => o.id === lower || o.name.toLowerCase() === lower);
      if (!option) return { ok: false, error: DENSITY_REFUSAL };
      return { ok: true, brief: { ...brief, density: option.id }, shown: `${option.name} · ${option.detail}` };
    }
    case 'notes': {
      if (NO_NOTES.has(answer.toLowerCase())) return { ok: true, brief: { ...brief, notes: '' }, shown: 'Nada más' };
      return { ok: true, brief: { ...brief, notes: answer }, shown: answer };
    }
  }
}

export interface SummaryRow {
  label: string;
  value: string;
}

export const CONFIRM_INTRO = 'Perfecto. Antes de diseñar las slides, éste es el encargo que entendí:';

export function confirmationRows(brief: DeckBrief): SummaryRow[] {
  return [
    { label: 'Audiencia', value: brief.audience },
    { label: 'Resultado', value: brief.goal },
    { label: 'Formato', value: `${brief.slideCount} slides · ${brief.tone}` },
    { label: 'Texto', value: densityOf(brief.density).name },
  ];
}
