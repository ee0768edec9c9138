// The requests the panel sends: the streamed chat turn with its editor
// context and sampling settings, and the cloud writer's requests.
import type { JsonObject } from '../../platform/types';
import type { PanelModel } from '../../platform/modelCatalog';
import { isFocusCapable, isLocalModel } from './catalog';
import type { EditorContext } from './editorContext';
import type { ChatMessage } from './session';

export interface TurnInput {
  model: PanelModel;
  skillId: string;
  history: ChatMessage[];
  prompt: string;
  context: EditorContext;
  title: string;
  mode: string;
  fileKind: 'markdown' | 'nuvradoc';
  activeSlide: number;
}

export function historySize(model: PanelModel): number {
  if (!isLocalModel(model)) return 20;
  return isFocusCapable(model) ? 8 : 4;
}

const WARM_SKILLS = new Set(['focus-draft', 'focus-study', 'local-study', 'local-outline']);

export const temperatureFor = (model: PanelModel, skillId: string) => (isLocalModel(model) && WARM_SKILLS.has(skillId) ? 0.45 : 0.2);

export function maxTokensFor(model: PanelModel, skillId: string): number {
  if (isLocalModel(model)) {
    const window = model.contextWindow || 8192;
    if (skillId.startsWith('focus-')) {
      return Math.min(skillId === 'focus-research' || skillId === 'focus-draft' ? 3200 : 2200, Math.max(1200, window - 6000));
    }
    const cap = skillId === 'local-study' ? 1800 : skillId === 'local-rewrite' ? 1400 : 1200;
    return Math.min(cap, Math.max(700, window - 2400));
  }
  return model.contextWindow ? Math.max(4000, Math.min(16000, model.contextWindow - 1800)) : 12000;
}

export const turnTimeoutMs = (model: PanelModel) => (isLocalModel(model) ? 240_000 : 180_000);

export const timeoutMessage = (model: PanelModel, ms: number) => `La IA no respondio en ${Math.round(ms / 1000)}s. Modelo: ${model.name || model.id}.`;

export function buildChatRequest(input: TurnInput): JsonObject {
  const { model, context } = input;
  const messages = input.history
    .filter((m) => m.role === 'user' || m.role === 'assistant')
    .slice(-historySize(model))
    .map((m) => ({ role: m.role, content: m.content }));
  messages.push({ role: 'user', content: input.prompt });
  return {
    provider: model.provider,
    model: model.id,
    messages,
    buildSystem: {
      title: input.title,
      selection: context.selection?.text.trim() ?? '',
      currentBlock: context.currentBlock?.text.trim() ?? '',
      excerpt: context.excerpt,
      outline: context.outline,
      styleSummary: context.styleSummary,
      totalCharCount: context.totalCharCount,
      mode: input.mode,
      fileKind: input.fileKind,
      activeSlide: input.activeSlide,
      skillId: input.skillId,
      compact: isLocalModel(model),
    },
    temperature: temperatureFor(model, input.skillId),
    topP: 0.9,
    maxTokens: maxTokensFor(model, input.skillId),
  };
}

// A random UUID, or a version-4 pattern filled from the page's random source.
export function requestId(random: () => number = Math.random): string {
  const native = typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function' ? crypto.randomUUID() : '';
  if (native) return native;
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (c) => {
    const n = Math.floor(random() * 16);
    return (c === 'x' ? n : (n & 0x3) | 0x8).toString(16);
  });
}

export const browserLocale = () => (typeof navigator !== 'undefined' && navigator.language) || 'es-MX';

const SELECTION_CHARS = 12000;
const cut = (text: string, limit: number) => [...text].slice(0, limit).join('');

// The chat turn handed to the cloud writer.
export function writerChatRequest(messages: { role: string; content: string }[], context: EditorContext, title: string, fileKind: string, id: string, locale: string): JsonObject {
  const recent = messages.filter((m) => m.role === 'user' || m.role === 'assistant').slice(-6);
  let current = -1;
  for (let i = recent.length - 1; i >= 0; i--) {
    if (recent[i].role === 'user') {
      current = i;
      break;
    }
  }
  const request = current >= 0 ? recent[current].content : '';
  const earlier = (current >= 0 ? recent.slice(0, current) : recent).map((m) => `${m.role === 'user' ? 'Usuario' : 'Asistente'}: ${m.content}`);
  const instruction = [earlier.length ? `CONVERSACIÓN RECIENTE:\n${earlier.join('\n')}` : '', `SOLICITUD ACTUAL:\n${request}`].filter(Boolean).join('\n\n');
  return {
    requestId: id,
    action: 'generate',
    instruction,
    document: { title: title || 'Documento', kind: fileKind === 'markdown' ? 'markdown' : 'nuvradoc' },
    selection: { text: cut(context.selection?.text ?? context.currentBlock?.text ?? '', SELECTION_CHARS) },
    knowledgeScope: 'selection',
    locale,
  };
}

export type WriterKind = 'spelling' | 'rewrite' | 'summary' | 'formal' | 'research' | 'vault';

export const WRITER_KINDS: Record<WriterKind, { action: string; instruction?: string; knowledgeScope: 'selection' | 'web' | 'vault' }> = {
  spelling: { action: 'fix_grammar', knowledgeScope: 'selection' },
  rewrite: { action: 'improve', knowledgeScope: 'selection' },
  summary: { action: 'summarize', knowledgeScope: 'selection' },
  formal: { action: 'custom', instruction: 'Reescribe el texto en un tono formal y profesional, sin cambiar su significado, datos ni idioma.', knowledgeScope: 'selection' },
  research: { action: 'explain', instruction: 'Explica el texto con información actual y citas de fuentes web fiables.', knowledgeScope: 'web' },
  vault: { action: 'explain', instruction: 'Explica el texto usando únicamente los fragmentos relevantes del Vault.', knowledgeScope: 'vault' },
};

export interface WriterSource {
  id: string;
  kind: 'vault';
  title: string;
  excerpt: string;
}

export function writerQuickRequest(kind: WriterKind, selection: string, title: string, note: boolean, id: string, locale: string, sources: WriterSource[] = []): JsonObject {
  const row = WRITER_KINDS[kind];
  const request: JsonObject = {
    requestId: id,
    action: row.action,
    document: { title: title || 'Documento', kind: note ? 'markdown' : 'nuvradoc' },
    selection: { text: selection },
    knowledgeScope: row.knowledgeScope,
    locale,
  };
  if (row.instruction) request.instruction = row.instruction;
  if (kind === 'vault') request.sources = sources;
  return request;
}
