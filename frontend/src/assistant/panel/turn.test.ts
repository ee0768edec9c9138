import { describe, expect, it } from 'vitest';
import type { ChatResult, JsonObject, StreamOutcome } from '../../platform/types';
import type { PanelModel } from '../../platform/modelCatalog';
import type { TurnInput } from './request';
import { INCOMPLETE_CONTENT, startTurn, type TurnDeps } from './turn';

const API: PanelModel = { id: 'gpt-5', name: 'GPT 5', provider: 'openai', ready: true, availability: 'available', parameters: '', supports: [], contextWindow: 0 };
const LOCAL: PanelModel = { ...API, id: 'qwen', name: 'Qwen', provider: 'ollama' };
const WRITER: PanelModel = { ...API, id: 'nuvra-writer-v1', provider: 'nuvra-writer' };
const SELECTION = { from: 3, to: 9, text: 'elegido' };
const BLOCK = { from: 1, to: 20, text: 'bloque entero' };

function input(model: PanelModel, selection = true): TurnInput {
  return {
    model,
    skillId: 'auto',
    history: [],
    prompt: 'hazlo',
    context: { selection: selection ? SELECTION : null, currentBlock: selection ? null : BLOCK, excerpt: '', outline: '', styleSummary: '', totalCharCount: 0 },
    title: 'T',
    mode: 'document',
    fileKind: 'nuvradoc',
    activeSlide: 1,
  };
}

// A fake backend and clock: the test settles the stream and fires timers.
function harness() {
  let clock = 1000;
  const timers: { ms: number; fire: () => void; live: boolean }[] = [];
  const cancels: string[] = [];
  let settle: (outcome: StreamOutcome) => void = () => {};
  let fail: (error: Error) => void = () => {};
  let chunk: (c: { content: string }) => void = () => {};
  const writerRequests: JsonObject[] = [];
  let writerAnswer: (value: JsonObject) => void = () => {};
  const deps: TurnDeps = {
    stream: (_request, onChunk) => {
      chunk = onChunk;
      const result = new Promise<StreamOutcome>((resolve, reject) => {
        settle = resolve;
        fail = reject;
      });
      return { streamId: 'stream-1', result, cancel: () => cancels.push('stream-1') };
    },
    generateWriter: (request) => {
      writerRequests.push(request);
      return new Promise((resolve) => (writerAnswer = resolve));
    },
    now: () => clock,
    every: () => () => {},
    after: (ms, fire) => {
      const timer = { ms, fire, live: true };
      timers.push(timer);
      return () => (timer.live = false);
    },
    random: () => 0.5,
  };
  const phases: string[] = [];
  const texts: string[] = [];
  const progress = { onPhase: (phase: string) => phases.push(phase), onText: (text: string) => texts.push(text) };
  return {
    deps,
    progress,
    phases,
    texts,
    cancels,
    writerRequests,
    timers,
    advance: (ms: number) => (clock += ms),
    settle: (response: Partial<ChatResult>, durationMs = 2000) => settle({ response: { content: '', ...response } as ChatResult, durationMs }),
    fail: (message: string) => fail(new Error(message)),
    chunk: (content: string) => chunk({ content }),
    writer: (value: JsonObject) => writerAnswer(value),
  };
}

describe('a turn', () => {
  it('times out: the backend stream is cancelled and the panel says which model', async () => {
    const h = harness();
    const turn = startTurn(input(API), h.deps, h.progress);
    const timeout = h.timers.find((t) => t.ms === 180_000)!;
    timeout.fire();
    const outcome = await turn.done;
    expect(h.cancels).toEqual(['stream-1']);
    expect(outcome).toMatchObject({ phase: 'error', status: 'La IA no respondio en 180s. Modelo: GPT 5.', restoreDraft: true });
    expect(h.timers.find((t) => t.ms === 240_000)).toBeUndefined();
  });

  it('a cancelled stream ends cancelled and stops its clock', async () => {
    const h = harness();
    const turn = startTurn(input(LOCAL), h.deps, h.progress);
    turn.cancel();
    h.fail('Solicitud cancelada.');
    const outcome = await turn.done;
    expect(h.cancels).toEqual(['stream-1']);
    expect(outcome).toMatchObject({ phase: 'cancelled', status: 'Solicitud cancelada.', message: null });
    expect(h.timers.every((t) => !t.live)).toBe(true);
  });

  it('a proposal keeps the selection it was asked about, with its speed', async () => {
    const h = harness();
    const turn = startTurn(input(API), h.deps, h.progress);
    h.chunk('<nuvra-action');
    h.chunk(' mode="replaceSelection">x');
    h.advance(3000);
    h.settle({ content: 'raw', parsed: true, action: { mode: 'replaceSelection', content: '<p>nuevo</p>' }, outputTokens: 90, generationMs: 1500 });
    const outcome = await turn.done;
    expect(h.texts.at(-1)).toBe('<nuvra-action mode="replaceSelection">x');
    expect(h.phases).toEqual(['sending', 'elaborating', 'parsing']);
    expect(outcome.phase).toBe('preview');
    expect(outcome.message).toMatchObject({ role: 'assistant', content: 'raw', parsed: true, tokensPerSecond: 60, sourceSelection: SELECTION });
  });

  it.each([
    ['a local rewrite without selection refers to the current block', LOCAL, BLOCK],
    ['an API rewrite without selection refers to nothing', API, null],
  ])('%s', async (_name, model, source) => {
    const h = harness();
    const turn = startTurn(input(model, false), h.deps, h.progress);
    h.settle({ content: 'r', parsed: true, action: { mode: 'replaceSelection', content: 'otro' } });
    expect((await turn.done).message?.sourceSelection).toEqual(source);
  });

  it.each([
    ['a parsed answer', { parsed: true, action: { mode: 'answer', content: 'hola' }, content: 'hola' }, 'idle', '', 'hola', true],
    ['an incomplete proposal', { parsed: true, action: { mode: 'insertAfterSelection', content: 'HTML' }, content: 'HTML' }, 'idle', 'La propuesta estaba incompleta y no se puede aplicar al documento.', INCOMPLETE_CONTENT, false],
    ['an unstructured reply', { parsed: false, content: 'texto suelto' }, 'idle', 'La IA respondio pero no en formato estructurado (2000ms). Revisa la respuesta en el chat.', 'texto suelto', false],
  ])('%s', async (_name, response, phase, status, content, parsed) => {
    const h = harness();
    const turn = startTurn(input(API), h.deps, h.progress);
    h.settle(response as Partial<ChatResult>);
    const outcome = await turn.done;
    expect(outcome).toMatchObject({ phase, status, proposal: false });
    expect(outcome.message).toMatchObject({ content, parsed });
  });

  it('the cloud writer answers as one chunk and an insertion proposal', async () => {
    const h = harness();
    const turn = startTurn(input(WRITER), h.deps, h.progress);
    expect(turn.streamId).toMatch(/^writer-stream-1000-[0-9a-z]{6}$/);
    expect(h.writerRequests[0]).toMatchObject({ action: 'generate', selection: { text: 'elegido' }, knowledgeScope: 'selection' });
    h.writer({ requestId: 'r', result: { content: '  Texto nuevo ', format: 'markdown' } });
    const outcome = await turn.done;
    expect(h.texts).toEqual(['Texto nuevo']);
    expect(outcome.message?.action).toEqual({ mode: 'insertAfterSelection', content: 'Texto nuevo', note: 'Propuesta generada por Nuvra Writer' });
  });
});
