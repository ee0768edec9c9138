import { rawMessage, userFailure } from '../../platform/userErrors';
// JSON serialisation off the main thread: the worker's message handler and
// the page-side client that keeps one worker for the page's life.

export interface SerializationRequest {
  id: number;
  value: unknown;
  indentation?: number;
}

export type SerializationReply = { id: number; value: string } | { id: number; error: string };

export const SERIALIZATION_FAILED = 'No se pudo serializar el documento.';

export function handleSerializationRequest(request: SerializationRequest): SerializationReply {
  try {
    const text = JSON.stringify(request.value, null, request.indentation ?? 0);
    return { id: request.id, value: text ?? '' };
  } catch (error) {
    return { id: request.id, error: rawMessage(error, String(error)) };
  }
}

export interface WorkerLike {
  postMessage(message: SerializationRequest): void;
  terminate(): void;
  onmessage: ((event: { data: SerializationReply }) => void) | null;
  onerror: ((event: { message?: string }) => void) | null;
}

export interface SerializerOptions {
  // Undefined where workers are unavailable.
  createWorker?: () => WorkerLike;
  idle?: () => Promise<void>;
}

function idleMoment(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestIdleCallback === 'function') requestIdleCallback(() => resolve(), { timeout: 100 });
    else if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => resolve());
    else setTimeout(resolve, 0);
  });
}

export type Serialize = (value: unknown, indentation?: number) => Promise<string>;

export function createSerializer(options: SerializerOptions): Serialize {
  let worker: WorkerLike | null = null;
  let nextId = 0;
  const pending = new Map<number, { resolve: (text: string) => void; reject: (error: Error) => void }>();

  const discard = (message: string) => {
    worker?.terminate();
    worker = null;
    const waiting = [...pending.values()];
    pending.clear();
    for (const request of waiting) request.reject(new Error(message));
  };

  const start = (): WorkerLike | null => {
    if (worker || !options.createWorker) return worker;
    try {
      worker = options.createWorker();
    } catch {
      return null;
    }
    worker.onmessage = ({ data }) => {
      const request = pending.get(data.id);
      if (!request) return;
      pending.delete(data.id);
      if ('error' in data) request.reject(new Error(data.error));
      else request.resolve(data.value ?? '');
    };
    worker.onerror = (event) => discard(event?.message || SERIALIZATION_FAILED);
    return worker;
  };

  return async (value, indentation = 0) => {
    const target = start();
    if (!target) {
      await (options.idle ?? idleMoment)();
      const reply = handleSerializationRequest({ id: 0, value, indentation });
      if ('error' in reply) throw new Error(reply.error);
      return reply.value;
    }
    nextId += 1;
    const id = nextId;
    return new Promise<string>((resolve, reject) => {
      pending.set(id, { resolve, reject });
      try {
        target.postMessage({ id, value, indentation });
      } catch (error) {
        pending.delete(id);
        reject(error instanceof Error ? error : userFailure(SERIALIZATION_FAILED));
      }
    });
  };
}

function browserWorker(): WorkerLike {
  return new Worker(new URL('./jsonSerialization.worker.ts', import.meta.url), { type: 'module' }) as unknown as WorkerLike;
}

// The page's serialiser: one worker, made on first use.
export const serializeJson: Serialize = createSerializer({ createWorker: typeof Worker === 'undefined' ? undefined : browserWorker });
