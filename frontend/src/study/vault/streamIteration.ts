// The PDF library reads a page's text with `for await` over a ReadableStream;
// this WebKit's streams are not async-iterable, so the method is supplied.
export function ensureStreamIteration(scope: { ReadableStream?: typeof ReadableStream } = globalThis): void {
  const proto = scope.ReadableStream?.prototype as (ReadableStream & { [Symbol.asyncIterator]?: unknown }) | undefined;
  if (!proto || typeof proto[Symbol.asyncIterator] === 'function') return;
  Object.defineProperty(proto, Symbol.asyncIterator, {
    configurable: true,
    writable: true,
    value: async function* iterate<T>(this: ReadableStream<T>): AsyncGenerator<T, void, undefined> {
      const reader = this.getReader();
      try {
        for (;;) {
          const { done, value } = await reader.read();
          if (done) return;
          yield value;
        }
      } finally {
        reader.releaseLock();
      }
    },
  });
}
