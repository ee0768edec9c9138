// The deck studio's work apart from drawing: outline editing, the three
// backend requests and their answers, the texts of each stage and the loader.
import { deckModelMessage as panelDeckModelMessage } from '../../platform/modelCatalog';
import type { NativeDocument } from '../../document/types';
import type { DeckBrief } from './deckBrief';

export type StudioStage = 'brief' | 'outline' | 'generating' | 'done';
export type ActivityPhase = 'outline' | 'generating' | 'editing';

export interface StudioActivity {
  phase: ActivityPhase;
  slideCount: number;
}

export interface ArtDirection {
  concept?: string;
  compositionStyle?: string;
  imageTreatment?: string;
  spatialRhythm?: string;
  contrast?: string;
  motif?: string;
}

export interface OutlineSlide {
  id: string;
  title: string;
  intent?: string;
  role?: string;
  visualIntent?: string;
}

export interface DeckOutline {
  title: string;
  artDirection?: ArtDirection;
  slides: OutlineSlide[];
}

export interface DeckReport {
  slideCount: number;
  degraded?: unknown[];
  warnings?: string[];
  [field: string]: unknown;
}

export interface DeckResult {
  document: NativeDocument;
  report: DeckReport;
}

export interface DeckEditResult extends DeckResult {
  operation: string;
  slideIndex: number;
  summary: string;
}

export interface ModelChoice {
  provider: string;
  model: string;
}

// ---------- outline editing ----------

export const renameDeck = (outline: DeckOutline, title: string): DeckOutline => ({ ...outline, title });

export const renameSlide = (outline: DeckOutline, id: string, title: string): DeckOutline => ({
  ...outline,
  slides: outline.slides.map((slide) => (slide.id === id ? { ...slide, title } : slide)),
});

export const removeSlide = (outline: DeckOutline, id: string): DeckOutline => ({ ...outline, slides: outline.slides.filter((slide) => slide.id !== id) });

// A new slide's id is "s<milliseconds>"; a second one in the same
// millisecond takes the next free number so ids stay unique.
export function addSlide(outline: DeckOutline, now: number): DeckOutline {
  const taken = new Set(outline.slides.map((slide) => slide.id));
  let stamp = now;
  while (taken.has(`s${stamp}`)) stamp += 1;
  return { ...outline, slides: [...outline.slides, { id: `s${stamp}`, title: 'Nueva diapositiva' }] };
}

export const canGenerate = (outline: DeckOutline | null, busy: boolean) => !busy && !!outline && outline.slides.length > 0;

export const generateLabel = (outline: DeckOutline) => `Generar ${outline.slides.length} diapositivas`;

// The backend's fixed art-direction values, as the user reads them.
const COMPOSITION_STYLES: Record<string, string> = {
  editorial: 'Editorial',
  minimal: 'Minimalista',
  cinematic: 'Cinematográfica',
  'data-led': 'Guiada por datos',
  academic: 'Académica',
};
const SPATIAL_RHYTHMS: Record<string, string> = { airy: 'Aireado', balanced: 'Equilibrado', compact: 'Compacto' };

// An unknown value still reads as words: separators become spaces, first letter up.
function readable(value: string, names: Record<string, string>): string {
  const known = names[value.toLowerCase()];
  if (known) return known;
  const words = value.replace(/[-_]+/g, ' ').replace(/\s+/g, ' ').trim();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

export interface ArtToken {
  label: string;
  value: string;
}

// The art direction's tokens shown under its concept, blanks left out.
export function artTokens(art: ArtDirection): ArtToken[] {
  const fields: [string, string | undefined, Record<string, string> | null][] = [
    ['Composición', art.compositionStyle, COMPOSITION_STYLES],
    ['Ritmo', art.spatialRhythm, SPATIAL_RHYTHMS],
    ['Imágenes', art.imageTreatment, null],
    ['Motivo', art.motif, null],
  ];
  const out: ArtToken[] = [];
  for (const [label, raw, names] of fields) {
    const value = (raw ?? '').trim();
    if (value) out.push({ label, value: names ? readable(value, names) : value });
  }
  return out;
}

export const artConcept = (art: ArtDirection) => art.concept?.trim() || 'Lenguaje visual coherente para todo el deck';

// ---------- backend requests and answers ----------

export const outlineRequest = (model: ModelChoice, brief: DeckBrief) => JSON.stringify({ provider: model.provider, model: model.model, brief });

export const deckRequest = (model: ModelChoice, brief: DeckBrief, outline: DeckOutline) =>
  JSON.stringify({ provider: model.provider, model: model.model, brief, outline });

export const editRequest = (model: ModelChoice, brief: DeckBrief, document: NativeDocument, selectedSlide: number, instruction: string) =>
  JSON.stringify({ provider: model.provider, model: model.model, brief, document, selectedSlideIndex: selectedSlide, instruction, operation: 'auto' });

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown) => (typeof value === 'string' ? value : '');

function parseObject(json: string, what: string): Record<string, unknown> {
  let value: unknown;
  try {
    value = JSON.parse(json);
  } catch {
    throw new Error(`respuesta inválida del generador (${what})`);
  }
  if (!isObject(value)) throw new Error(`respuesta inválida del generador (${what})`);
  return value;
}

export function parseOutline(json: string): DeckOutline {
  const value = parseObject(json, 'estructura');
  const slides = Array.isArray(value.slides) ? value.slides.filter(isObject) : [];
  const art = isObject(value.artDirection) ? value.artDirection : null;
  return {
    title: text(value.title),
    artDirection: art
      ? { concept: text(art.concept), compositionStyle: text(art.compositionStyle), imageTreatment: text(art.imageTreatment), spatialRhythm: text(art.spatialRhythm), contrast: text(art.contrast), motif: text(art.motif) }
      : undefined,
    slides: slides.map((slide, i) => ({
      id: text(slide.id) || `s${i + 1}`,
      title: text(slide.title),
      intent: text(slide.intent),
      role: text(slide.role),
      visualIntent: text(slide.visualIntent),
    })),
  };
}

function parseReport(value: unknown): DeckReport {
  const report = isObject(value) ? value : {};
  return { ...report, slideCount: typeof report.slideCount === 'number' ? report.slideCount : 0 };
}

export function parseDeckResult(json: string): DeckResult {
  const value = parseObject(json, 'presentación');
  if (!isObject(value.document)) throw new Error('el generador no devolvió una presentación');
  return { document: value.document as unknown as NativeDocument, report: parseReport(value.report) };
}

export function parseEditResult(json: string): DeckEditResult {
  const value = parseObject(json, 'edición');
  if (!isObject(value.document)) throw new Error('el generador no devolvió una presentación');
  return {
    document: value.document as unknown as NativeDocument,
    report: parseReport(value.report),
    operation: text(value.operation),
    slideIndex: typeof value.slideIndex === 'number' ? value.slideIndex : 1,
    summary: text(value.summary),
  };
}

// Backend failures that mean nothing to the user as they are worded, by the
// part of the text that tells them apart.
const PLAIN_FAILURES: [string, string][] = [['no devolvió diapositivas', 'El asistente no devolvió diapositivas para este cambio. Reformula la petición o inténtalo de nuevo.']];

// What the user reads of a failure: a known backend text in plain words, else as it came.
export function plainFailure(failure: unknown): string {
  const message = failureText(failure);
  return PLAIN_FAILURES.find(([part]) => message.includes(part))?.[1] ?? message;
}

// The text of a backend failure: the error's message, or the value itself.
export function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'string') return failure;
  try {
    return JSON.stringify(failure) ?? String(failure);
  } catch {
    return String(failure);
  }
}

// The workspace's status line once a deck arrived.
export function deckReadyStatus(report: DeckReport): string {
  const degraded = Array.isArray(report.degraded) ? report.degraded.length : 0;
  if (degraded > 0) return `Presentación generada; ${degraded} diapositiva(s) quedaron solo con su título.`;
  return `Presentación de ${report.slideCount} diapositivas generada.`;
}

// ---------- texts by stage ----------

export const STUDIO_EYEBROW = 'Nuvra AI · Presentación';
export const BROWSER_NOTICE = 'El generador necesita la app de escritorio; en el navegador no está disponible.';
export const GENERATING_NOTICE = 'Diseñando y revisando cada diapositiva en dos pases… puede tardar varios minutos.';
export const EDIT_HINT = 'Prueba: “cambia la imagen”, “hazla más detallada”, “convierte esta en una gráfica” o “agrega una slide después de esta”.';
export const NO_PRESENTATION = 'Abre una presentación antes de pedir un cambio a la IA.';
export const ANSWER_HINT = 'Responde abajo o elige una opción para continuar.';
export const TOPIC_PLACEHOLDER = 'Describe la presentación que necesitas…';
export const STOPPED_NOTICE = 'Generación detenida.';

// The stage a stopped job leaves the studio in: where the job was started from.
export function stageAfterStop(phase: ActivityPhase): StudioStage {
  if (phase === 'generating') return 'outline';
  if (phase === 'editing') return 'done';
  return 'brief';
}

// What a composer text does: answers the running conversation, edits the
// open presentation, or starts a new deck with that topic. After "Crear otra
// desde el chat" (`fresh`) it starts a deck even over a presentation.
export type ComposerIntent = 'answer' | 'edit' | 'topic';
export function composerIntent(topic: string, editsExisting: boolean, fresh: boolean): ComposerIntent {
  if (topic) return 'answer';
  return editsExisting && !fresh ? 'edit' : 'topic';
}

export function studioHeader(stage: StudioStage): { title: string; subtitle: string } {
  if (stage === 'outline') return { title: 'Esta es la historia que propongo', subtitle: 'Ajusta los títulos antes de generar. Nada se escribe hasta que apruebes.' };
  if (stage === 'done') return { title: 'Tu copiloto sigue editando esta presentación', subtitle: 'Selecciona una diapositiva y pide cambios de contenido, imágenes, composición o una nueva slide.' };
  return { title: 'Antes de diseñar, necesito afinar el encargo', subtitle: 'Así puedo elegir narrativa, layouts, tipografía y recursos visuales con intención.' };
}

export const qualityNotice = (modelId: string) => `Calidad alta · ${modelId} por API · diseño y revisión slide por slide`;
export const doneNotice = (summary: string, slide: number) => summary || `Lista para editar con IA. La slide activa es la ${slide}.`;
export const editPlaceholder = (slide: number) => `Diapositiva ${slide}: pide un cambio, una imagen o una nueva slide…`;

// ---------- loader ----------

export const LOADER_INTERVAL_MS = 2400;

export const LOADER_TEXTS: Record<ActivityPhase, string[]> = {
  outline: ['Leyendo el encargo y la audiencia…', 'Trazando el arco narrativo…', 'Definiendo el ADN visual del deck…', 'Comprobando que cada slide avance la historia…'],
  generating: [
    'Desarrollando contenido y evidencia…',
    'Buscando imágenes editoriales relevantes…',
    'Compilando tres composiciones por slide…',
    'Comparando renders, jerarquía y legibilidad…',
    'Auditando ritmo y coherencia del deck completo…',
  ],
  editing: ['Leyendo la diapositiva activa…', 'Conservando el hilo y la dirección de arte…', 'Comparando composiciones seguras…', 'Revisando jerarquía, imagen y legibilidad…'],
};

export const loaderText = (phase: ActivityPhase, tick: number) => LOADER_TEXTS[phase][tick % LOADER_TEXTS[phase].length];

// ---------- models ----------

// Why a model cannot design decks; empty when it can (the panel's own rule).
export function deckModelMessage(model: ModelChoice | null): string {
  return panelDeckModelMessage(model ? { id: model.model.trim(), provider: model.provider } : null);
}

// The edit marker that stands for "the open presentation" as the topic.
export const EDIT_ACTIVE_PRESENTATION = '__edit-active-presentation__';
