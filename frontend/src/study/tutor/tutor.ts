// What the tutor sends to the model and makes of its replies: level
// instructions, the sourced question prompt, the material designer's request
// and its parser, and the cards and collection a parsed reply becomes.
import type { CorvelCard, CorvelChat, CorvelChatMessage, CorvelCollection, CorvelQuestionType } from '../corvelTypes';
import { sourcesText, type VaultChunk } from './retrieval';

export const TUTOR_LEVELS: readonly { level: number; label: string }[] = [
  { level: 1, label: 'Desde cero' },
  { level: 2, label: 'Con analogías' },
  { level: 3, label: 'Paso a paso' },
  { level: 4, label: 'Profundiza' },
  { level: 5, label: 'Formal' },
];
export const DEFAULT_LEVEL = 3;
export const HISTORY_MESSAGES = 8;
export const ASK_TEMPERATURE = 0.3;
export const DESIGN_TEMPERATURE = 0.35;
export const NEW_CHAT_TITLE = 'Nueva conversación';

export type MaterialKind = CorvelCollection['kind'];
export type Difficulty = NonNullable<CorvelCollection['difficulty']>;
export type SourceMode = NonNullable<CorvelCollection['sourceMode']>;
export type ExamFormat = NonNullable<CorvelCollection['examFormat']>;
export type PracticeMode = NonNullable<CorvelCollection['practiceMode']>;

export interface MaterialRequest {
  kind: MaterialKind;
  topic: string;
  objective: string;
  subjectId: string;
  sourceMode: SourceMode;
  difficulty: Difficulty;
  count: number;
  examFormat: ExamFormat;
  practiceMode: PracticeMode;
  timeLimitMinutes: number;
}

export interface GeneratedItem {
  question: string;
  answer: string;
  type?: CorvelQuestionType;
  options?: string[];
  explanation?: string;
  hint?: string;
}

export interface GeneratedMaterial {
  title: string;
  description?: string;
  items: GeneratedItem[];
}

export const TIME_LIMITS = [10, 20, 30, 45, 60] as const;
export const DIFFICULTY_LABELS: Record<Difficulty, string> = { foundations: 'Fundamentos', intermediate: 'Intermedio', advanced: 'Avanzado' };

export function levelInstruction(level: number): string {
  if (level <= 2) return 'Usa analogías sencillas y comprueba comprensión.';
  if (level >= 4) return 'Ve directo a una explicación formal con supuestos y demostración.';
  return 'Explica paso a paso con un ejemplo breve.';
}

export function difficultyForLevel(level: number): Difficulty {
  if (level <= 2) return 'foundations';
  if (level >= 4) return 'advanced';
  return 'intermediate';
}

export const collapseSpaces = (text: string) => text.replace(/\s+/g, ' ').trim();

export function chatTitleFor(question: string): string {
  return collapseSpaces(question).slice(0, 62) || NEW_CHAT_TITLE;
}

export function askSystemText(level: number, chunks: readonly VaultChunk[]): string {
  return (
    'Eres Dozoziv IA de Nuvra Corvel. Actúa como tutor de la materia seleccionada. ' +
    levelInstruction(level) +
    ' Fundamenta tus respuestas en las fuentes del Vault cuando existan y cita con [#id]. Si no hay información suficiente, dilo. Responde en español natural y claro: usa Markdown semántico solo cuando aporte claridad (títulos breves, listas, negritas y bloques de código). Nunca uses HTML crudo. Fuentes disponibles:\n' +
    (chunks.length ? sourcesText(chunks) : 'No hay fuentes relevantes para esta pregunta.')
  );
}

export const lastMessages = (messages: readonly CorvelChatMessage[]) => messages.slice(-HISTORY_MESSAGES);

export function designerDefaults(kind: MaterialKind, chat: CorvelChat | undefined, subjectId: string, vaultHasNotes: boolean, level: number): MaterialRequest {
  const lastQuestion = [...(chat?.messages ?? [])].reverse().find((message) => message.role === 'user');
  return {
    kind,
    topic: (lastQuestion?.content ?? '').slice(0, 180),
    objective: '',
    subjectId,
    sourceMode: vaultHasNotes ? 'vault' : 'general',
    difficulty: difficultyForLevel(level),
    count: kind === 'flashcards' ? 12 : kind === 'exam' ? 10 : 6,
    examFormat: 'mixed',
    practiceMode: 'guided',
    timeLimitMinutes: 20,
  };
}

export const clampCount = (count: number) => Math.min(30, Math.max(3, Number.isFinite(count) ? Math.trunc(count) : 3));

const KIND_PHRASE: Record<MaterialKind, string> = {
  flashcards: 'mazo de flashcards',
  exam: 'examen simulado',
  practice: 'sesión de práctica guiada',
};
const EXAM_FORMAT_TEXT: Record<ExamFormat, string> = {
  mixed: 'combina opción múltiple y preguntas abiertas',
  'multiple-choice': 'sólo opción múltiple con distractores plausibles',
  open: 'sólo preguntas abiertas',
};
export const MATERIAL_CHAT_PREFIX: Record<MaterialKind, string> = { exam: 'Examen', flashcards: 'Flashcards', practice: 'Práctica' };

function kindInstruction(request: MaterialRequest): string {
  if (request.kind === 'exam') return `Formato: ${EXAM_FORMAT_TEXT[request.examFormat]}.`;
  if (request.kind === 'flashcards') return 'Cada tarjeta debe tener un frente que active el recuerdo y un reverso autónomo, claro y explicativo.';
  return `Modo de práctica: ${request.practiceMode}; crea ejercicios aplicados con pista y explicación para retroalimentación inmediata.`;
}

export function materialRequestText(request: MaterialRequest): string {
  const n = clampCount(request.count);
  return (
    `Crea un ${KIND_PHRASE[request.kind]} de ${n} elementos sobre "${request.topic.trim()}". ` +
    `Objetivo: ${request.objective.trim() || 'comprobar y fortalecer la comprensión'}. ` +
    `Nivel: ${request.difficulty}. ${kindInstruction(request)}`
  );
}

export function materialChatTitle(request: MaterialRequest): string {
  return `${MATERIAL_CHAT_PREFIX[request.kind]} · ${request.topic.trim().slice(0, 48)}`;
}

const SHAPES: Record<MaterialKind, string> = {
  flashcards: JSON.stringify({
    title: 'Mazo sobre el tema',
    description: 'Qué se entrenará',
    items: [{ question: 'Pregunta que activa el recuerdo', answer: 'Respuesta clara y autónoma', type: 'flashcard', explanation: 'Por qué es así' }],
  }),
  exam: JSON.stringify({
    title: 'Examen sobre el tema',
    description: 'Alcance del examen',
    items: [
      {
        question: 'Enunciado de la pregunta',
        answer: 'Respuesta correcta',
        type: 'multiple-choice|open',
        options: ['Respuesta correcta', 'Distractor plausible', 'Otro distractor', 'Un distractor más'],
        explanation: 'Justificación de la respuesta',
      },
    ],
  }),
  practice: JSON.stringify({
    title: 'Práctica sobre el tema',
    description: 'Habilidad que se practicará',
    items: [{ question: 'Ejercicio aplicado', answer: 'Solución esperada', type: 'guided', hint: 'Pista breve', explanation: 'Explicación paso a paso' }],
  }),
};

export function conversationSources(messages: readonly CorvelChatMessage[]): string {
  return lastMessages(messages)
    .map((message) => `${message.role === 'user' ? 'Estudiante' : 'Dozoziv'}: ${message.content}`)
    .join('\n\n');
}

export function designerSystemText(request: MaterialRequest, subjectName: string, sources: string): string {
  const n = clampCount(request.count);
  return (
    'Diseñas experiencias de estudio rigurosas para Nuvra Corvel. Devuelve únicamente JSON válido, sin Markdown ni comentarios, con esta forma exacta: ' +
    SHAPES[request.kind] +
    `. Genera exactamente ${n} elementos distintos y coherentes con el tipo solicitado. En opción múltiple incluye la respuesta dentro de options y crea distractores plausibles. No conviertas flashcards ni práctica guiada en un examen. Materia: ${subjectName}. Dificultad: ${request.difficulty}. Fuentes:\n` +
    (sources || 'No se solicitaron fuentes del Vault; usa conocimiento general y evita datos específicos no verificables.')
  );
}

const QUESTION_TYPES: readonly CorvelQuestionType[] = ['flashcard', 'open', 'multiple-choice', 'true-false', 'guided'];
const trimmedText = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

export class MaterialParseError extends Error {
  readonly code = 'user-message';
}

export function parseGeneratedMaterial(reply: string, maximum = 30): GeneratedMaterial {
  const text = reply.trim();
  const fenced = /```(?:json)?([\s\S]*?)```/.exec(text);
  let json = '';
  if (fenced) json = fenced[1].trim();
  else {
    const first = text.indexOf('{');
    const last = text.lastIndexOf('}');
    if (first >= 0 && last >= first) json = text.slice(first, last + 1);
  }
  if (!json) throw new MaterialParseError('Dozoziv no devolvió material válido. Inténtalo de nuevo.');
  let value: unknown;
  try {
    value = JSON.parse(json);
  } catch {
    throw new MaterialParseError('No pudimos interpretar el material generado. Inténtalo de nuevo.');
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) throw new MaterialParseError('El material generado está vacío.');
  const record = value as Record<string, unknown>;
  const title = trimmedText(record.title);
  const description = typeof record.description === 'string' ? record.description.trim() : undefined;
  const items: GeneratedItem[] = [];
  const entries = Array.isArray(record.items) ? record.items.slice(0, Math.max(0, maximum)) : [];
  for (const entry of entries) {
    if (!entry || typeof entry !== 'object' || Array.isArray(entry)) continue;
    const item = entry as Record<string, unknown>;
    const question = trimmedText(item.question) || trimmedText(item.front);
    const answer = trimmedText(item.answer) || trimmedText(item.back);
    if (!question || !answer) continue;
    const parsed: GeneratedItem = { question, answer };
    if (QUESTION_TYPES.includes(item.type as CorvelQuestionType)) parsed.type = item.type as CorvelQuestionType;
    if (Array.isArray(item.options)) {
      const options = item.options.filter((o): o is string => typeof o === 'string').map((o) => o.trim()).filter(Boolean).slice(0, 6);
      if (options.length) parsed.options = options;
    }
    if (typeof item.explanation === 'string' && item.explanation.trim()) parsed.explanation = item.explanation.trim();
    if (typeof item.hint === 'string' && item.hint.trim()) parsed.hint = item.hint.trim();
    items.push(parsed);
  }
  if (!title || items.length === 0) throw new MaterialParseError('El material generado no contiene preguntas utilizables.');
  return { title, description, items };
}

const DEFAULT_TYPE: Record<MaterialKind, CorvelQuestionType> = { flashcards: 'flashcard', practice: 'guided', exam: 'open' };

export function materialRecords(
  material: GeneratedMaterial,
  request: MaterialRequest,
  at: string,
  newId: (prefix: string) => string,
): { cards: CorvelCard[]; collection: CorvelCollection } {
  const cards = material.items.map<CorvelCard>((item) => {
    const card: CorvelCard = {
      id: newId('card'),
      subjectId: request.subjectId,
      front: item.question,
      back: item.answer,
      questionType: item.type ?? DEFAULT_TYPE[request.kind],
      dueAt: at,
      repetitions: 0,
      intervalDays: 0,
      ease: 2.5,
      createdAt: at,
    };
    if (item.options) card.options = item.options;
    if (item.explanation) card.explanation = item.explanation;
    if (item.hint) card.hint = item.hint;
    return card;
  });
  const collection: CorvelCollection = {
    id: newId('study-collection'),
    title: material.title,
    subjectId: request.subjectId,
    kind: request.kind,
    cardIds: cards.map((card) => card.id),
    topic: request.topic.trim(),
    difficulty: request.difficulty,
    sourceMode: request.sourceMode,
    createdBy: 'ai',
    createdAt: at,
    updatedAt: at,
  };
  if (material.description) collection.description = material.description;
  if (request.objective.trim()) collection.objective = request.objective.trim();
  if (request.kind === 'exam') {
    collection.examFormat = request.examFormat;
    collection.timeLimitMinutes = request.timeLimitMinutes;
  }
  if (request.kind === 'practice') collection.practiceMode = request.practiceMode;
  return { cards, collection };
}

export function materialReplyText(material: GeneratedMaterial, kind: MaterialKind): string {
  const count = material.items.length;
  return `## ${material.title}\n\nListo. Creé **${count} ${kind === 'flashcards' ? 'flashcards' : 'preguntas'}** y las guardé en Laboratorio. Ya puedes estudiarlas o iniciar una simulación.`;
}
