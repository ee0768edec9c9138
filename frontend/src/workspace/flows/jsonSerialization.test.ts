import { describe, expect, it } from 'vitest';
import { createSerializer, handleSerializationRequest, type SerializationReply, type SerializationRequest, type WorkerLike } from './jsonSerialization';

describe('worker message handler', () => {
  const cyclic: Record<string, unknown> = {};
  cyclic.self = cyclic;
  it.each([
    ['default indentation is none', { id: 1, value: { a: [1] } }, { id: 1, value: '{"a":[1]}' }],
    ['indentation 2', { id: 2, value: { a: 1 }, indentation: 2 }, { id: 2, value: '{\n  "a": 1\n}' }],
    ['undefined is empty text', { id: 3, value: undefined }, { id: 3, value: '' }],
  ])('%s', (_name, request, reply) => expect(handleSerializationRequest(request)).toEqual(reply));

  it('answers an error for a value JSON cannot hold', () => {
    const reply = handleSerializationRequest({ id: 4, value: cyclic });
    expect(reply.id).toBe(4);
    expect('error' in reply && reply.error).toMatch(/circular/i);
  });
});

class FakeWorker implements WorkerLike {
  static made: FakeWorker[] = [];
  sent: SerializationRequest[] = [];
  terminated = false;
  onmessage: ((event: { data: SerializationReply }) => void) | null = null;
  onerror: ((event: { message?: string }) => void) | null = null;
  constructor() {
    FakeWorker.made.push(this);
  }
  postMessage(message: SerializationRequest) {
    this.sent.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  answer(index = 0) {
    this.onmessage?.({ data: handleSerializationRequest(this.sent[index]) });
  }
}

describe('serializer client', () => {
  it('keeps one worker and settles each request by its id', async () => {
    FakeWorker.made = [];
    const serialize = createSerializer({ createWorker: () => new FakeWorker() });
    const a = serialize({ a: 1 });
    const b = serialize([2], 2);
    const [worker] = FakeWorker.made;
    expect(worker.sent.map((r) => r.id)).toEqual([1, 2]);
    worker.answer(1);
    worker.answer(0);
    await expect(b).resolves.toBe('[\n  2\n]');
    await expect(a).resolves.toBe('{"a":1}');
    expect(FakeWorker.made).toHaveLength(1);
  });

  it('a worker error rejects every pending request and the next request makes a new worker', async () => {
    FakeWorker.made = [];
    const serialize = createSerializer({ createWorker: () => new FakeWorker() });
    const pending = [serialize(1), serialize(2)];
    FakeWorker.made[0].onerror?.({});
    for (const request of pending) await expect(request).rejects.toThrow('No se pudo serializar el documento.');
    expect(FakeWorker.made[0].terminated).toBe(true);
    const next = serialize(3);
    FakeWorker.made[1].answer();
    await expect(next).resolves.toBe('3');
  });

  it('serialises on the main thread after an idle moment without workers', async () => {
    let idled = 0;
    const serialize = createSerializer({ idle: async () => void idled++ });
    await expect(serialize({ x: true }, 2)).resolves.toBe('{\n  "x": true\n}');
    expect(idled).toBe(1);
  });
});
