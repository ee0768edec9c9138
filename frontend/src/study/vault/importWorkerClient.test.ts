import { describe, expect, it } from 'vitest';
import {
  createImportWorkerClient,
  WORKER_INTERRUPTED,
  WORKER_START_FAILED,
  WORKER_TIMED_OUT,
  type ImportWorkerLike,
} from './importWorkerClient';

class FakeWorker implements ImportWorkerLike {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  posted: { id: string; name: string; bytes: ArrayBuffer }[] = [];
  transfers: Transferable[][] = [];
  terminated = false;
  postMessage(message: unknown, transfer: Transferable[]) {
    this.posted.push(message as never);
    this.transfers.push(transfer);
  }
  terminate() {
    this.terminated = true;
  }
  reply(data: unknown) {
    this.onmessage?.({ data } as MessageEvent);
  }
  fail(message = '') {
    this.onerror?.({ message, preventDefault() {} } as ErrorEvent);
  }
}

function setup() {
  const workers: FakeWorker[] = [];
  const timers = new Map<number, () => void>();
  let next = 0;
  const client = createImportWorkerClient({
    createWorker: () => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker;
    },
    setTimer: (callback) => {
      timers.set(++next, callback);
      return next;
    },
    clearTimer: (handle) => timers.delete(handle as number),
  });
  const abortError = () => Object.assign(new Error('Importación cancelada.'), { name: 'AbortError' });
  const request = (id: string) => ({ id, name: `${id}.docx`, bytes: new ArrayBuffer(4) });
  return { client, workers, timers, abortError, request };
}

describe('import worker client', () => {
  it('routes replies by id to one reused worker, transfers the bytes and ignores unknown ids', async () => {
    const { client, workers, timers, abortError, request } = setup();
    const a = client.convert(request('a'), { abortError });
    const b = client.convert(request('b'), { abortError });
    expect(workers).toHaveLength(1);
    const [worker] = workers;
    expect(worker.transfers[0]).toEqual([worker.posted[0].bytes]);
    worker.reply({ id: 'zzz', markdown: 'stray', assetCount: 0 });
    worker.reply({ id: 'b', markdown: '# B', detectedFormat: 'docx', assetCount: 0 });
    worker.reply({ id: 'a', detectedFormat: 'docx', assetCount: 0, error: 'encrypted' });
    await expect(b).resolves.toEqual({ markdown: '# B', detectedFormat: 'docx', assetCount: 0 });
    await expect(a).resolves.toEqual({ detectedFormat: 'docx', assetCount: 0, error: 'encrypted' });
    expect(client.pendingCount).toBe(0);
    expect(timers.size).toBe(0);
    expect(worker.terminated).toBe(false);
  });

  it('a time-out rejects that import, interrupts the others and the next import starts a new worker', async () => {
    const { client, workers, timers, abortError, request } = setup();
    const slow = client.convert(request('slow'), { abortError });
    const other = client.convert(request('other'), { abortError });
    timers.get(1)!();
    await expect(slow).rejects.toThrow(WORKER_TIMED_OUT);
    await expect(other).rejects.toThrow(WORKER_INTERRUPTED);
    expect(workers[0].terminated).toBe(true);
    expect(client.pendingCount).toBe(0);
    expect(timers.size).toBe(0);

    const again = client.convert(request('again'), { abortError });
    expect(workers).toHaveLength(2);
    workers[1].reply({ id: 'again', markdown: 'ok', assetCount: 0 });
    await expect(again).resolves.toMatchObject({ markdown: 'ok' });
  });

  it('an abort rejects as an abort and leaves nothing pending', async () => {
    const { client, workers, abortError, request } = setup();
    const controller = new AbortController();
    const aborted = client.convert(request('a'), { abortError, signal: controller.signal });
    const other = client.convert(request('b'), { abortError });
    controller.abort();
    await expect(aborted).rejects.toMatchObject({ name: 'AbortError', message: 'Importación cancelada.' });
    await expect(other).rejects.toThrow(WORKER_INTERRUPTED);
    expect(workers[0].terminated).toBe(true);

    const early = new AbortController();
    early.abort();
    await expect(client.convert(request('c'), { abortError, signal: early.signal })).rejects.toMatchObject({ name: 'AbortError' });
    expect(workers).toHaveLength(1);
  });

  it.each([
    ['Failed to load module', 'Failed to load module'],
    ['', WORKER_START_FAILED],
  ])('a worker error event (%j) rejects every pending import', async (message, expected) => {
    const { client, workers, abortError, request } = setup();
    const a = client.convert(request('a'), { abortError });
    const b = client.convert(request('b'), { abortError });
    workers[0].fail(message);
    await expect(a).rejects.toThrow(expected);
    await expect(b).rejects.toThrow(expected);
    expect(workers[0].terminated).toBe(true);
    expect(client.pendingCount).toBe(0);
  });
});
