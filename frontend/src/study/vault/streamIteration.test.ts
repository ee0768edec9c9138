import { describe, expect, it } from 'vitest';
import { ensureStreamIteration } from './streamIteration';

describe('ensureStreamIteration', () => {
  it('makes streams without async iteration readable with for await, and leaves a native one alone', async () => {
    class PlainStream<T> extends ReadableStream<T> {}
    Object.defineProperty(PlainStream.prototype, Symbol.asyncIterator, { value: undefined, configurable: true, writable: true });
    ensureStreamIteration({ ReadableStream: PlainStream as unknown as typeof ReadableStream });
    const stream = new PlainStream<number>({
      start(controller) {
        [1, 2, 3].forEach((n) => controller.enqueue(n));
        controller.close();
      },
    });
    const seen: number[] = [];
    for await (const n of stream as unknown as AsyncIterable<number>) seen.push(n);
    expect(seen).toEqual([1, 2, 3]);
    // The reader's lock is released afterwards.
    expect(stream.locked).toBe(false);

    const iterator = () => (ReadableStream.prototype as unknown as Record<symbol, unknown>)[Symbol.asyncIterator];
    const native = iterator();
    ensureStreamIteration();
    expect(iterator()).toBe(native);
  });
});
