// One assistant turn from the panel: the streamed backend call (or the cloud
// writer), the waiting clock with its phases, the time-out that also stops
// the backend stream, and the answer turned into a history message.
import type { ChatResult, JsonObject, StreamHandle } from '../../platform/types';
import type { DocumentAction, SourceSelection } from '../types';
import { isIncomplete, phaseAt, tokensPerSecond, waitingText, type Phase } from './answer';
import { isLocalModel, isWriterModel } from './catalog';
import { browserLocale, buildChatRequest, requestId, timeoutMessage, turnTimeoutMs, writerChatRequest, type TurnInput } from './request';
import { newMessageId, type ChatMessage } from './session';
import { runtimeId } from '../../platform/ids';
import { rawMessage, userFailure, userMessage } from '../../platform/userErrors';

export interface TurnDeps {
  stream(request: JsonObject, onChunk: (chunk: { content: string }) => void): StreamHandle;
  generateWriter(request: JsonObject): Promise<JsonObject>;
  // Subscribes to a backend event; returns the unsubscribe.
  on?(name: string, callback: (data: unknown) => void): () => void;
  now(): number;
  every(ms: number, tick: () => void): () => void;
  after(ms: number, fire: () => void): () => void;
  random?: () => number;
}

export interface TurnProgress {
  // The phase and the status line text while waiting.
  onPhase(phase: Phase, status: string): void;
  // The whole reply received so far.
  onText(text: string): void;
}

export interface TurnOutcome {
  phase: Phase;
  status: string;
  message: ChatMessage | null;
  proposal: boolean;
  // The sent text goes back to the draft.
  restoreDraft: boolean;
}

export const INCOMPLETE_CONTENT =
  'El modelo no logró generar una propuesta concreta. Intenta nuevamente con el texto seleccionado o una instrucción un poco más específica.';

interface Answer {
  response: ChatResult;
  durationMs: number;
}

const errorText = (error: unknown) => rawMessage(error, 'Error desconocido.');

function writerAnswer(result: JsonObject, durationMs: number): ChatResult {
  const inner = (result.result && typeof result.result === 'object' ? result.result : result) as JsonObject;
  const content = typeof inner.content === 'string' ? inner.content.trim() : '';
  const base = { provider: 'nuvra-writer', model: 'nuvra-writer-v1', durationMs };
  if (!content) return { ...base, content: '', parsed: false };
  return { ...base, content, parsed: true, action: { mode: 'insertAfterSelection', content, note: 'Propuesta generada por Nuvra Writer' } };
}

// Reads the answer into the history message and the panel's next state.
export function classifyAnswer(answer: Answer, input: TurnInput, measuredMs: number, now: number, random?: () => number): TurnOutcome {
  const { response } = answer;
  const action = response.action as DocumentAction | undefined;
  const parsed = response.parsed === true;
  const tps = tokensPerSecond(response.outputTokens, response.generationMs, measuredMs);
  const incomplete = isIncomplete(parsed, action);
  const base = { id: newMessageId(now, random), role: 'assistant' as const, timestamp: now, tokensPerSecond: tps };
  if (parsed && action && action.mode !== 'answer' && !incomplete) {
    const source: SourceSelection | null =
      input.context.selection ?? (isLocalModel(input.model) && action.mode === 'replaceSelection' ? input.context.currentBlock : null);
    return {
      phase: 'preview',
      status: 'Listo. Revisa el cambio y acepta o rechaza.',
      message: { ...base, content: response.content, action, parsed: true, sourceSelection: source },
      proposal: true,
      restoreDraft: false,
    };
  }
  const answered = parsed && action?.mode === 'answer';
  return {
    phase: 'idle',
    status: answered
      ? ''
      : incomplete
        ? 'La propuesta estaba incompleta y no se puede aplicar al documento.'
        : `La IA respondio pero no en formato estructurado (${answer.durationMs}ms). Revisa la respuesta en el chat.`,
    message: { ...base, content: incomplete ? INCOMPLETE_CONTENT : response.content, parsed: answered },
    proposal: false,
    restoreDraft: false,
  };
}

export function failureOutcome(error: unknown): TurnOutcome {
  const message = errorText(error);
  const cancelled = /cancel/i.test(message);
  const status = cancelled ? 'Solicitud cancelada.' : userMessage(error, 'El modelo no respondió. Comprueba el proveedor en Ajustes e inténtalo de nuevo.');
  return { phase: cancelled ? 'cancelled' : 'error', status, message: null, proposal: false, restoreDraft: true };
}

export interface RunningTurn {
  streamId: string;
  cancel(): void;
  done: Promise<TurnOutcome>;
}

export function startTurn(input: TurnInput, deps: TurnDeps, progress: TurnProgress): RunningTurn {
  const started = deps.now();
  let phase: Phase = 'sending';
  const show = (next: Phase) => {
    phase = next;
    progress.onPhase(next, waitingText(next, deps.now() - started));
  };
  show('sending');
  const stopClock = deps.every(1000, () => show(phaseAt((deps.now() - started) / 1000)));
  let text = '';
  const onChunk = (chunk: { content: string }) => {
    text += chunk.content;
    progress.onText(text);
    if (phase !== 'elaborating') show('elaborating');
  };

  let settle: (value: Answer | PromiseLike<Answer>) => void = () => {};
  let fail: (reason: unknown) => void = () => {};
  const raced = new Promise<Answer>((resolve, reject) => {
    settle = resolve;
    fail = reject;
  });

  let streamId: string;
  let cancelBackend: () => void;
  const cleanups: (() => void)[] = [stopClock];
  if (isWriterModel(input.model)) {
    streamId = runtimeId('writer-stream', started, deps.random);
    const request = writerChatRequest(
      [...input.history, { role: 'user', content: input.prompt }],
      input.context,
      input.title,
      input.fileKind,
      requestId(deps.random),
      browserLocale(),
    );
    // The writer cannot be stopped; a cancel only ends the wait for it.
    cancelBackend = () => fail(userFailure('Solicitud cancelada.'));
    deps.generateWriter(request).then(
      (result) => {
        const answer = writerAnswer(result, deps.now() - started);
        if (answer.content) onChunk({ content: answer.content });
        settle({ response: answer, durationMs: answer.durationMs as number });
      },
      fail,
    );
  } else {
    const handle = deps.stream(buildChatRequest(input), onChunk);
    streamId = handle.streamId;
    cancelBackend = handle.cancel;
    if (deps.on) cleanups.push(deps.on(`ai:stream:${streamId}:start`, () => show('thinking')));
    handle.result.then(settle, fail);
  }
  const limit = turnTimeoutMs(input.model);
  cleanups.push(
    deps.after(limit, () => {
      // Nobody waits for the answer any more, so the backend stops too.
      fail(userFailure(timeoutMessage(input.model, limit)));
      cancelBackend();
    }),
  );

  const done = raced.then(
    (answer) => {
      cleanups.forEach((stop) => stop());
      progress.onPhase('parsing', '');
      return classifyAnswer(answer, input, deps.now() - started, deps.now(), deps.random);
    },
    (error: unknown) => {
      cleanups.forEach((stop) => stop());
      return failureOutcome(error);
    },
  );
  return { streamId, cancel: () => cancelBackend(), done };
}
