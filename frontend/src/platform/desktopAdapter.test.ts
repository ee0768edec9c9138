import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDesktopAdapter, type PageRuntime } from './desktopAdapter';
import { METHOD_IDS, type MethodName } from './methodIds';
import type { PlatformAdapter } from './types';

const nameOf = (id: number) => (Object.entries(METHOD_IDS).find(([, v]) => v === id) ?? ['?'])[0] as MethodName;

// A stand-in for the shell's page runtime: answers calls by method name and
// lets the test emit backend events.
function fakeRuntime(answers: Partial<Record<MethodName, (...args: unknown[]) => unknown>> = {}) {
  const calls: { method: MethodName; args: unknown[] }[] = [];
  const listeners = new Map<string, Set<(data: unknown) => void>>();
  const runtime: PageRuntime = {
    call(id, ...args) {
      const method = nameOf(id);
      calls.push({ method, args });
      try {
        return Promise.resolve(answers[method]?.(...args));
      } catch (err) {
        return Promise.reject(err);
      }
    },
    on(name, cb) {
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name)!.add(cb);
      return () => listeners.get(name)!.delete(cb);
    },
  };
  const emit = (name: string, data: unknown) => listeners.get(name)?.forEach((cb) => cb(data));
  const subscribed = () => [...listeners.values()].reduce((n, s) => n + s.size, 0);
  return { runtime, calls, emit, subscribed };
}

function adapterWith(fake: ReturnType<typeof fakeRuntime>, now = () => 1000): PlatformAdapter {
  return createDesktopAdapter({ runtime: () => fake.runtime, now, random: () => 0.5 });
}

afterEach(() => vi.useRealTimers());

describe('desktop adapter calls', () => {
  it('calls each bound method by its id with the arguments in order', async () => {
    const fake = fakeRuntime();
    const a = adapterWith(fake);
    const cases: [() => Promise<unknown>, MethodName, unknown[]][] = [
      [() => a.documents.saveNativeDocumentAt('/t/a.nuvradoc', '{}'), 'SaveNativeDocumentAt', ['/t/a.nuvradoc', '{}']],
      [() => a.documents.openPdf(), 'OpenPdfDocument', []],
      [() => a.documents.openPdfAt('/t/x.pdf'), 'OpenPdfDocumentAt', ['/t/x.pdf']],
      [() => a.documents.saveMarkdownAt('/t/n.md', '# x', 'N'), 'SaveMarkdownAt', ['/t/n.md', '# x', 'N']],
      [() => a.exports.saveDocumentPdf('<html>', 'T'), 'SaveDocumentPdf', ['<html>', 'T']],
      [() => a.exports.exportNativeDocumentCSV('{}'), 'ExportNativeDocumentCSV', ['{}']],
      [() => a.exports.buildPresentationFromDocument('{}'), 'BuildPresentationFromDocument', ['{}', '']],
      [() => a.account.login('a@b.c', 'pw'), 'LoginPlatformAccount', ['a@b.c', 'pw']],
      [() => a.account.restoreSession(), 'GetPlatformSession', []],
      [() => a.account.register('a@b.c', 'pw', 'Ana'), 'RegisterPlatformAccount', ['a@b.c', 'pw', 'Ana']],
      [() => a.ai.setProviderKey('openai', 'k'), 'SetAIProviderAPIKey', ['openai', 'k']],
      [() => a.ai.installModel('m1'), 'InstallLocalAIModel', ['m1']],
      [() => a.ai.generateDeck('{}'), 'GenerateDeck', ['', '{}']],
      [() => a.ai.editDeck('{}', 'deck-1'), 'EditDeck', ['deck-1', '{}']],
      [() => a.ai.warmup('ollama', 'llama'), 'WarmupLocalAIModel', ['{"provider":"ollama","model":"llama"}']],
      [() => a.system.checkForUpdates(), 'CheckForUpdates', []],
    ];
    for (const [run, method, args] of cases) {
      fake.calls.length = 0;
      await run();
      expect(fake.calls, method).toEqual([{ method, args }]);
    }
  });

  it('gives defaults where the backend answers nothing', async () => {
    const a = adapterWith(fakeRuntime());
    expect(await a.documents.startFileOpenHandling()).toEqual([]);
    expect(await a.system.listInstalledFonts()).toEqual([]);
    expect(await a.ai.listModels()).toEqual({ status: 'unavailable', providers: [], models: [] });
    expect(await a.ai.buildSystemPrompt('{}')).toBe('');
    expect(await a.system.restartToApplyUpdate()).toBeUndefined();
    expect(a.capabilities).toEqual(Object.fromEntries(Object.keys(a.capabilities).map((k) => [k, true])));
  });

  it('passes the backend failure text through', async () => {
    const a = adapterWith(
      fakeRuntime({
        SaveNativeDocumentAt: () => {
          throw new Error('permission denied');
        },
      }),
    );
    await expect(a.documents.saveNativeDocumentAt('/x', '{}')).rejects.toThrow('permission denied');
  });

  it.each([
    ['', 'La IA local no devolvió contenido.'],
    ['not json', 'La IA local devolvió contenido inválido: not json'],
    ['[1,2]', 'La IA local devolvió una respuesta sin contenido: [1,2]'],
    ['{"content":3}', 'La IA local devolvió una respuesta sin contenido: {"content":3}'],
  ])('chat answer %j fails with its message', async (answer, message) => {
    const a = adapterWith(fakeRuntime({ RunLocalAIChat: () => answer }));
    await expect(a.ai.chat({ prompt: 'x' })).rejects.toThrow(message);
  });

  it('chat sends the request as JSON text and parses the result', async () => {
    const fake = fakeRuntime({ RunLocalAIChat: () => '{"content":"hola","parsed":false}' });
    expect(await adapterWith(fake).ai.chat({ prompt: 'x' })).toEqual({ content: 'hola', parsed: false });
    expect(fake.calls[0].args).toEqual(['{"prompt":"x"}']);
  });

  it('never fails cancel, cancelStream or warmup', async () => {
    const boom = () => {
      throw new Error('stream not found: s');
    };
    const a = adapterWith(fakeRuntime({ CancelLocalAIStream: boom, WarmupLocalAIModel: boom }));
    expect(() => a.ai.cancelStream('s')).not.toThrow();
    await expect(a.ai.warmup('p', 'm')).resolves.toBeUndefined();
    const handle = a.ai.stream({}, () => {});
    handle.cancel();
    await expect(handle.result).rejects.toThrow();
  });

  it('on delivers event data and unsubscribes without throwing', () => {
    const fake = fakeRuntime();
    const a = adapterWith(fake);
    const seen: unknown[] = [];
    const off = a.on('nuvra:open-file', (d) => seen.push(d));
    fake.emit('nuvra:open-file', '/t/a.pdf');
    off();
    off();
    fake.emit('nuvra:open-file', '/t/b.pdf');
    expect(seen).toEqual(['/t/a.pdf']);
  });
});

describe('desktop streamed turn', () => {
  it('resolves with the call’s own text when it returns before the done event', async () => {
    let clock = 1000;
    let answer!: (text: string) => void;
    const fake = fakeRuntime({ StreamLocalAIChat: () => new Promise((r) => (answer = r)) });
    const chunks: unknown[] = [];
    const handle = adapterWith(fake, () => clock).ai.stream({ q: 1 }, (c) => {
      chunks.push(c);
      throw new Error('consumer failure is swallowed');
    });
    expect(handle.streamId).toBe('stream-1000-iiiiii');
    await vi.waitFor(() => expect(fake.subscribed()).toBe(4), { timeout: 30_000 });
    fake.emit(`ai:stream:${handle.streamId}:chunk`, { provider: 'p', model: 'm', content: '' });
    fake.emit(`ai:stream:${handle.streamId}:chunk`, { provider: 'p', model: 'm', content: 'Ho' });
    clock = 1750;
    answer('{"content":"Hola"}');
    expect(await handle.result).toEqual({ response: { content: 'Hola' }, durationMs: 750 });
    fake.emit(`ai:stream:${handle.streamId}:done`, { response: '{"content":"otro"}', durationMs: 9 });
    expect(chunks).toEqual([{ provider: 'p', model: 'm', content: 'Ho' }]);
    expect(fake.subscribed()).toBe(0);
    expect(fake.calls.find((c) => c.method === 'StreamLocalAIChat')!.args).toEqual([handle.streamId, '{"q":1}']);
  });

  it.each([
    ['done', { response: '{"content":"x"}', durationMs: 42 }, { response: { content: 'x' }, durationMs: 42 }],
    ['done', { response: '', durationMs: 1 }, 'Stream completo sin respuesta del backend.'],
    ['done', { response: 'nope' }, 'Stream completo pero la respuesta no es JSON: nope'],
    ['error', { error: 'modelo caído', durationMs: 12345 }, 'modelo caído (después de 12.3s)'],
    ['error', { error: '' }, 'Error desconocido del stream. (después de 0.0s)'],
    ['cancelled', { cancelled: true }, 'Solicitud cancelada.'],
  ])('the %s event decides the turn (%j)', async (kind, data, outcome) => {
    const fake = fakeRuntime({ StreamLocalAIChat: () => new Promise(() => {}) });
    const handle = adapterWith(fake).ai.stream({}, () => {});
    await vi.waitFor(() => expect(fake.subscribed()).toBe(4), { timeout: 30_000 });
    fake.emit(`ai:stream:${handle.streamId}:${kind}`, data);
    if (typeof outcome === 'string') await expect(handle.result).rejects.toThrow(outcome);
    else expect(await handle.result).toEqual(outcome);
    expect(fake.subscribed()).toBe(0);
  });

  it('fails with the call’s error when the backend refuses the turn', async () => {
    const fake = fakeRuntime({
      StreamLocalAIChat: () => {
        throw new Error('streamID is required');
      },
    });
    await expect(adapterWith(fake).ai.stream({}, () => {}).result).rejects.toThrow('streamID is required');
  });
});

describe('desktop readiness wait', () => {
  it('waits for the runtime and then calls', async () => {
    vi.useFakeTimers();
    const fake = fakeRuntime({ ListInstalledFonts: () => ['DejaVu Sans'] });
    let present = false;
    const a = createDesktopAdapter({ runtime: () => (present ? fake.runtime : undefined) });
    const fonts = a.system.listInstalledFonts();
    await vi.advanceTimersByTimeAsync(200);
    present = true;
    await vi.advanceTimersByTimeAsync(50);
    expect(await fonts).toEqual(['DejaVu Sans']);
  });

  // A runtime object without a working call function gives no method a call
  // function yet: the wait goes on until the call function is there.
  it.each([
    ['no runtime', undefined],
    ['a runtime still without its call function', { on: () => () => {} }],
    ['a runtime whose call is not a function', { call: 'pending', on: () => () => {} }],
  ])('keeps waiting with %s', async (_case, early) => {
    vi.useFakeTimers();
    const fake = fakeRuntime({ ListLocalAIModels: () => '{"status":"ready","providers":[],"models":[]}', ListInstalledFonts: () => ['DejaVu Sans'] });
    let current: unknown = early;
    const a = createDesktopAdapter({ runtime: () => current as PageRuntime | undefined });
    let done = 0;
    const models = a.ai.listModels().then((v) => (done++, v));
    const fonts = a.system.listInstalledFonts().then((v) => (done++, v));
    await vi.advanceTimersByTimeAsync(1000);
    expect(done).toBe(0);
    expect(fake.calls).toEqual([]);
    current = fake.runtime;
    await vi.advanceTimersByTimeAsync(50);
    expect(await models).toEqual({ status: 'ready', providers: [], models: [] });
    expect(await fonts).toEqual(['DejaVu Sans']);
    expect(fake.calls.map((c) => c.method)).toEqual(['ListLocalAIModels', 'ListInstalledFonts']);
  });

  it.each([
    ['listModels', (a: PlatformAdapter) => a.ai.listModels(), 'Los métodos de IA local'],
    ['listInstalledFonts', (a: PlatformAdapter) => a.system.listInstalledFonts(), 'El método ListInstalledFonts'],
  ])('%s gives up after five seconds', async (_name, run, what) => {
    vi.useFakeTimers();
    const a = createDesktopAdapter({ runtime: () => undefined });
    const pending = run(a);
    const settled = expect(pending).rejects.toThrow(what);
    await vi.advanceTimersByTimeAsync(4950);
    await vi.advanceTimersByTimeAsync(50);
    await settled;
  });

  it('deck operations do not wait', async () => {
    const a = createDesktopAdapter({ runtime: () => undefined });
    await expect(a.ai.generateDeckOutline('{}')).rejects.toThrow('GenerateDeckOutline');
  });
});
