// Reading an assistant answer: incomplete proposals, tokens per second, the
// waiting phases and their texts, the live preview of a streaming reply,
// and the message HTML the history shows.
import { markdownToHtml, plainTextToParagraphHtml } from '../../document/converters';
import { sanitizeMessageHtml } from '../../document/sanitize';
import type { DocumentAction } from '../types';

export type Phase = 'idle' | 'sending' | 'loadingModel' | 'thinking' | 'elaborating' | 'parsing' | 'preview' | 'applied' | 'cancelled' | 'error';

export const PHASE_TEXT: Partial<Record<Phase, string>> = {
  sending: 'Enviando al modelo...',
  loadingModel: 'Cargando el modelo (puede tardar la primera vez)...',
  thinking: 'Pensando tu respuesta...',
  elaborating: 'Elaborando el parche sobre el documento...',
  preview: 'Listo. Revisa el cambio y acepta o rechaza.',
  applied: 'Cambio aplicado al documento.',
  cancelled: 'Solicitud cancelada.',
};

const TIMED: [number, Phase][] = [
  [0, 'sending'],
  [3, 'loadingModel'],
  [8, 'thinking'],
  [20, 'elaborating'],
];

export const phaseAt = (elapsedSeconds: number): Phase => TIMED.filter(([start]) => elapsedSeconds >= start).at(-1)![1];

// "Pensando tu respuesta (12s)".
export function waitingText(phase: Phase, elapsedMs: number): string {
  const text = (PHASE_TEXT[phase] ?? '').replace(/\.+$/, '');
  return `${text} (${Math.max(1, Math.round(elapsedMs / 1000))}s)`;
}

const PLACEHOLDERS = new Set(['html', 'markdown', 'contenido', 'content', 'texto', 'html válido', 'html valido', 'markdown puro']);
const EDGE = /^[\s.,:;_\-–—]+|[\s.,:;_\-–—]+$/g;

export function isIncomplete(parsed: boolean, action: DocumentAction | undefined): boolean {
  if (!parsed || !action || action.mode === 'answer') return false;
  const reduced = (action.content ?? '').replace(/<[^>]*>/g, ' ').trim().toLocaleLowerCase('es').replace(EDGE, '');
  return PLACEHOLDERS.has(reduced);
}

export function tokensPerSecond(outputTokens: unknown, generationMs: unknown, measuredMs: number): number | undefined {
  const tokens = typeof outputTokens === 'number' ? outputTokens : 0;
  const ms = typeof generationMs === 'number' && generationMs > 0 ? generationMs : measuredMs;
  return tokens > 0 && ms > 0 ? tokens / (ms / 1000) : undefined;
}

export const formatTokensPerSecond = (value: number) => `${value >= 10 ? Math.round(value) : value.toFixed(1)} tok/s`;

const HAS_TAG = /<\/?[a-z][a-z0-9-]*(?:\s[^<>]*)?\/?>/i;

// Message HTML for the history: Markdown in notes, paragraphs for plain
// text, then the shared sanitiser.
export function messageHtml(content: string, note: boolean): string {
  const text = content.trim();
  if (!text) return '';
  const html = note ? markdownToHtml(text) : HAS_TAG.test(text) ? text : plainTextToParagraphHtml(text);
  return sanitizeMessageHtml(html);
}

const OPEN_TAG = /<nuvra-action\b[^>]*>/i;
const CLOSE_TAG = /<\/nuvra-action\s*>/i;
const FENCE = /^\s*```[a-z]*\s*\n?/i;
const TRAILING_PARTIAL_TAG = /<[^<>]*$/;

function jsonContent(text: string): string {
  const key = /"content"\s*:\s*"/.exec(text);
  if (!key) return '';
  let out = '';
  for (let i = key.index + key[0].length; i < text.length; i++) {
    const c = text[i];
    if (c === '"') break;
    if (c !== '\\') {
      out += c;
      continue;
    }
    const next = text[++i];
    if (next === undefined) break;
    if (next === 'n') out += '\n';
    else if (next === 't') out += '\t';
    else if (next === 'u') {
      const hex = text.slice(i + 1, i + 5);
      if (hex.length < 4) break;
      out += String.fromCharCode(Number.parseInt(hex, 16) || 32);
      i += 4;
    } else out += next;
  }
  return out;
}

// The readable part of a reply that is still arriving: the envelope's body
// without its tags and plan, the content of a JSON action, or the text.
export function streamingContent(raw: string): string {
  const text = raw.replace(FENCE, '');
  const open = OPEN_TAG.exec(text);
  if (open) {
    let body = text.slice(open.index + open[0].length);
    const close = CLOSE_TAG.exec(body);
    if (close) body = body.slice(0, close.index);
    body = body.replace(/<nuvra-plan>[^]*?(<\/nuvra-plan>|$)/i, '').replace(/<\/?nuvra-content>/gi, '');
    return body.replace(TRAILING_PARTIAL_TAG, '').trim();
  }
  const trimmed = text.trimStart();
  if ('<nuvra-action'.startsWith(trimmed.slice(0, 13).toLowerCase()) && !trimmed.includes('>')) return '';
  if (trimmed.startsWith('{')) return jsonContent(trimmed);
  return text.replace(TRAILING_PARTIAL_TAG, '').trim();
}

// The live bubble's HTML for the reply so far.
export const streamingHtml = (raw: string, note: boolean) => messageHtml(streamingContent(raw), note);
