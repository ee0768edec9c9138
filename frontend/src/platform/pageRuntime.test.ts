// @vitest-environment node
// The shell's page runtime (internal/shell/page_runtime.cpp) run against a
// fake message channel and scheme: long texts cross through the scheme and
// every delivery keeps the shell's order.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const source = readFileSync(
  path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../internal/shell/page_runtime.cpp'),
  'utf8',
);
const script = source.slice(source.indexOf('R"js(') + 5, source.indexOf(')js"'));

interface Runtime {
  call: (id: number, ...args: unknown[]) => Promise<unknown>;
  on: (name: string, callback: (data: unknown) => void) => () => void;
  emit: (name: string, data: unknown) => void;
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

// A runtime whose posts and fetches wait until the test answers them.
function install() {
  const posts: { message: unknown; answer: ReturnType<typeof deferred<unknown>> }[] = [];
  const fetches: { url: string; init?: { method?: string; body?: string }; answer: ReturnType<typeof deferred<unknown>> }[] = [];
  const win: Record<string, unknown> = {
    webkit: {
      messageHandlers: {
        external: {
          postMessage(message: unknown) {
            const answer = deferred<unknown>();
            posts.push({ message, answer });
            return answer.promise;
          },
        },
      },
    },
  };
  const fakeFetch = (url: string, init?: { method?: string; body?: string }) => {
    const answer = deferred<unknown>();
    fetches.push({ url, init, answer });
    return answer.promise;
  };
  new Function('window', 'location', 'fetch', script)(win, { origin: 'nuvra://app' }, fakeFetch);
  const ok = (text: string) => ({ ok: true, status: 200, text: async () => text });
  return { runtime: win.nuvraRuntime as Runtime, posts, fetches, ok };
}

// Lets every queued task and microtask run.
const settle = async () => {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
};

describe('page runtime', () => {
  it('holds what arrives after a long reply until it is read, then keeps the order', async () => {
    const { runtime, posts, fetches, ok } = install();
    const log: string[] = [];
    runtime.on('tick', (d) => log.push(`event ${d}`));
    const long = runtime.call(1).then(async (v) => {
      log.push(`reply ${v}`);
      await null;
      log.push('after the reply');
    });
    const short = runtime.call(2).then((v) => log.push(`reply ${v}`));
    expect(posts.map((p) => p.message)).toEqual([[18, '{"id":1,"args":[]}'], [18, '{"id":2,"args":[]}']]);
    posts[0].answer.resolve('a'.repeat(32));
    await settle();
    expect(fetches.map((f) => f.url)).toEqual([`nuvra://app/.bridge/reply/${'a'.repeat(32)}`]);
    runtime.emit('tick', 1);
    posts[1].answer.resolve(['"small"']);
    await settle(); // a reply and an event reach the page as tasks of their own
    runtime.emit('tick', 2);
    await settle();
    expect(log).toEqual([]);
    fetches[0].answer.resolve(ok('"long"'));
    await Promise.all([long, short]);
    await settle();
    expect(log).toEqual(['reply long', 'after the reply', 'event 1', 'reply small', 'event 2']);
    runtime.emit('tick', 3);
    expect(log.at(-1)).toBe('event 3');
  });

  it('rejects a call whose reply is gone and goes on with the rest', async () => {
    const { runtime, posts, fetches } = install();
    const log: string[] = [];
    runtime.on('tick', (d) => log.push(`event ${d}`));
    const lost = runtime.call(1).catch((e: Error) => log.push(e.message));
    posts[0].answer.resolve('b'.repeat(32));
    await settle();
    runtime.emit('tick', 1);
    fetches[0].answer.resolve({ ok: false, status: 404, text: async () => '' });
    await lost;
    await settle();
    expect(log).toEqual(['reply lost: 404', 'event 1']);
  });

  it('posts a long call to the scheme first and sends later calls after it', async () => {
    const { runtime, posts, fetches, ok } = install();
    const text = 'ñ'.repeat(1 << 18);
    const long = runtime.call(1, text);
    const short = runtime.call(2, 'x');
    await settle();
    expect(fetches.map((f) => [f.url, f.init?.method, f.init?.body])).toEqual([
      ['nuvra://app/.bridge/call', 'POST', JSON.stringify({ id: 1, args: [text] })],
    ]);
    expect(posts).toEqual([]);
    fetches[0].answer.resolve(ok('c'.repeat(32)));
    await settle();
    expect(posts.map((p) => p.message)).toEqual(['c'.repeat(32), [21, '{"id":2,"args":["x"]}']]);
    posts[1].answer.resolve(['1']);
    posts[0].answer.resolve(['2']);
    expect(await Promise.all([long, short])).toEqual([2, 1]);
  });

  it('rejects a long call the scheme refuses', async () => {
    const { runtime, posts, fetches } = install();
    const long = runtime.call(1, 'x'.repeat(1 << 18));
    await settle();
    fetches[0].answer.resolve({ ok: false, status: 413, text: async () => 'call too long\n' });
    await expect(long).rejects.toThrow('call too long');
    expect(posts).toEqual([]);
    const next = runtime.call(2);
    posts[0].answer.resolve(undefined);
    expect(await next).toBeUndefined();
  });
});
