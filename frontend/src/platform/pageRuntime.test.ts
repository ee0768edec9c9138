import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it, vi } from 'vitest';
import { LONG, PIECE, cutPieces, installPageRuntime, type InstalledRuntime, type ShellWindow } from './pageRuntime';

// A window of the shell's kind: its external channel hands each message to
// `answer`.
function shellWindow(answer: (message: unknown) => unknown) {
  const posted: unknown[] = [];
  const win = {
    webkit: {
      messageHandlers: {
        external: {
          postMessage(message: unknown) {
            posted.push(message);
            return answer(message);
          },
        },
      },
    },
  } as unknown as Window & ShellWindow;
  installPageRuntime(win);
  return { runtime: win.nuvraRuntime as InstalledRuntime, posted };
}

// The call's JSON text and its long arguments, put back together as the
// shell does.
function readCall(message: unknown) {
  const [length, ...rest] = message as [number, ...unknown[]];
  const text = rest.filter((p) => typeof p === 'string').join('');
  expect(text.length).toBe(length);
  const call = JSON.parse(text) as { id: number; args: unknown[] };
  for (const long of rest.filter(Array.isArray) as [number, number, ...string[]][]) {
    const [index, size, ...pieces] = long;
    expect(call.args[index]).toBe('');
    for (const piece of pieces) expect(piece.length).toBeLessThanOrEqual(PIECE);
    call.args[index] = pieces.join('');
    expect((call.args[index] as string).length).toBe(size);
  }
  return call;
}

describe('page runtime', () => {
  it('sends a call in pieces, a long argument apart, and puts a long answer member back', async () => {
    const long = 'é'.repeat(LONG * 2 + 7);
    const { runtime, posted } = shellWindow(() => ['{"path":"/a.nuvradoc","document":"","n":', '1}', ['document', 'ab', 'c']]);
    const result = await runtime.call(42, '/a.nuvradoc', long, { kept: true }, 'x'.repeat(LONG - 1));
    expect(result).toEqual({ path: '/a.nuvradoc', document: 'abc', n: 1 });
    const message = posted[0] as unknown[];
    expect(message.filter(Array.isArray)).toHaveLength(1);
    expect(readCall(message)).toEqual({ id: 42, args: ['/a.nuvradoc', long, { kept: true }, 'x'.repeat(LONG - 1)] });
  });

  it('cuts pieces of the size the bridge reads', () => {
    const header = readFileSync(join(__dirname, '../../../internal/bridge/long_text.h'), 'utf8');
    const shift = /kPieceBytes = size_t\{1\} << (\d+);/.exec(header);
    expect(shift).not.toBeNull();
    expect(PIECE).toBe(2 ** Number(shift?.[1]));
    expect(LONG).toBe(PIECE);
  });

  it('keeps both halves of a character in one piece', () => {
    const text = 'a'.repeat(PIECE - 1) + '😀' + 'b';
    const pieces = cutPieces(text, []) as string[];
    expect(pieces.map((p) => p.length)).toEqual([PIECE - 1, 3]);
    expect(pieces.join('')).toBe(text);
  });

  it('answers plain values as they come and failures as errors', async () => {
    const answers: Record<string, () => unknown> = {
      plain: () => Promise.resolve(undefined),
      refused: () => Promise.reject('open file: permission denied'),
      thrown: () => {
        throw new Error('channel closed');
      },
    };
    let next = 'plain';
    const { runtime } = shellWindow(() => answers[next]());
    await expect(runtime.call(1)).resolves.toBeUndefined();
    next = 'refused';
    await expect(runtime.call(1)).rejects.toThrow('open file: permission denied');
    next = 'thrown';
    await expect(runtime.call(1)).rejects.toThrow('channel closed');
    for (const bad of [-1, 1.5, 2 ** 32, Number.NaN]) await expect(runtime.call(bad)).rejects.toThrow('invalid method id');
  });

  it('rejects with the code the shell gives a failure', async () => {
    const cases: [unknown, string, string | undefined][] = [
      [new Error('{"error":"open /d/a.md: permission denied","code":"permission"}'), 'open /d/a.md: permission denied', 'permission'],
      ['{"error":"busy: too many calls in flight","code":"busy"}', 'busy: too many calls in flight', 'busy'],
      [new Error('{"error":"unknown method id 9"}'), 'unknown method id 9', undefined],
      // Not the shell's form: taken as it came.
      [new Error('{not json'), '{not json', undefined],
      [new Error('{"code":"busy"}'), '{"code":"busy"}', undefined],
    ];
    for (const [reason, message, code] of cases) {
      const { runtime } = shellWindow(() => Promise.reject(reason));
      const failure = await runtime.call(1).then(
        () => undefined,
        (e: unknown) => e as Error & { code?: string },
      );
      expect(failure).toBeInstanceOf(Error);
      expect([failure?.message, failure?.code]).toEqual([message, code]);
    }
  });

  it('hands events to their subscribers until they leave', () => {
    const { runtime } = shellWindow(() => undefined);
    const seen: unknown[] = [];
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    runtime.on('chat', () => {
      throw new Error('listener failed');
    });
    const leave = runtime.on('chat', (data) => seen.push(data));
    runtime.emit('chat', 1);
    runtime.emit('other', 2);
    leave();
    runtime.emit('chat', 3);
    expect(seen).toEqual([1]);
    expect(error).toHaveBeenCalledTimes(2);
    error.mockRestore();
  });

  it('installs nothing without the shell channel, and only once', () => {
    const bare = {} as Window & ShellWindow;
    installPageRuntime(bare);
    expect(bare.nuvraRuntime).toBeUndefined();
    const { runtime } = shellWindow(() => undefined);
    expect(Object.isFrozen(runtime)).toBe(true);
  });
});
