// The page's side of the import worker: one shared worker, created on first
// use, and a map from request id to the import waiting for its reply.
import { userFailure } from '../../platform/userErrors';

export interface ImportWorkerRequest {
  id: string;
  name: string;
  bytes: ArrayBuffer;
}

export interface ImportWorkerReply {
  id: string;
  markdown?: string;
  detectedFormat?: string;
  assetCount: number;
  error?: string;
}

export type ImportWorkerResult = Omit<ImportWorkerReply, 'id'>;

export interface ImportWorkerLike {
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  postMessage(message: unknown, transfer: Transferable[]): void;
  terminate(): void;
}

export interface ImportWorkerClientOptions {
  createWorker(): ImportWorkerLike;
  timeoutMs?: number;
  setTimer?: (callback: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export interface ConvertInWorkerOptions {
  signal?: AbortSignal;
  abortError(): Error;
  onPosted?(): void;
}

export const IMPORT_WORKER_TIMEOUT_MS = 120_000;
export const WORKER_START_FAILED = 'El convertidor local no pudo iniciarse. Intenta importar el archivo otra vez.';
export const WORKER_TIMED_OUT =
  'La conversión tardó demasiado. Guardaremos el original, pero no quedará indexado para Dozoziv IA; intenta con una versión más ligera o expórtalo como PDF.';
// Other imports that shared a worker stopped for a cancel or a time-out.
export const WORKER_INTERRUPTED = 'La conversión se interrumpió. Intenta importar el archivo otra vez.';

interface Pending {
  resolve(result: ImportWorkerResult): void;
  reject(error: Error): void;
  cleanUp(): void;
}

export interface ImportWorkerClient {
  convert(request: ImportWorkerRequest, options: ConvertInWorkerOptions): Promise<ImportWorkerResult>;
  readonly pendingCount: number;
}

export function createImportWorkerClient(options: ImportWorkerClientOptions): ImportWorkerClient {
  const timeoutMs = options.timeoutMs ?? IMPORT_WORKER_TIMEOUT_MS;
  const setTimer = options.setTimer ?? ((callback, ms) => setTimeout(callback, ms));
  const clearTimer = options.clearTimer ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  const pending = new Map<string, Pending>();
  let worker: ImportWorkerLike | undefined;

  const take = (id: string): Pending | undefined => {
    const entry = pending.get(id);
    if (!entry) return undefined;
    pending.delete(id);
    entry.cleanUp();
    return entry;
  };

  // A terminated worker answers nothing more, so nobody is left waiting on it.
  const dropWorker = (message: string) => {
    const current = worker;
    worker = undefined;
    if (current) {
      current.onmessage = null;
      current.onerror = null;
      current.terminate();
    }
    for (const id of [...pending.keys()]) take(id)?.reject(new Error(message));
  };

  const getWorker = (): ImportWorkerLike => {
    if (worker) return worker;
    const created = options.createWorker();
    created.onmessage = (event) => {
      const reply = event.data as ImportWorkerReply | undefined;
      if (!reply || typeof reply.id !== 'string') return;
      const entry = take(reply.id);
      if (!entry) return;
      const { id: _id, ...result } = reply;
      entry.resolve(result);
    };
    created.onerror = (event) => {
      event.preventDefault?.();
      dropWorker(event.message || WORKER_START_FAILED);
    };
    worker = created;
    return created;
  };

  const convert = (request: ImportWorkerRequest, convertOptions: ConvertInWorkerOptions) =>
    new Promise<ImportWorkerResult>((resolve, reject) => {
      const { signal } = convertOptions;
      if (signal?.aborted) {
        reject(convertOptions.abortError());
        return;
      }
      let target: ImportWorkerLike;
      try {
        target = getWorker();
      } catch (error) {
        reject(error instanceof Error && error.message ? error : userFailure(WORKER_START_FAILED));
        return;
      }
      let timer: unknown;
      const onAbort = () => {
        const entry = take(request.id);
        if (!entry) return;
        entry.reject(convertOptions.abortError());
        dropWorker(WORKER_INTERRUPTED);
      };
      pending.set(request.id, {
        resolve,
        reject,
        cleanUp: () => {
          clearTimer(timer);
          signal?.removeEventListener('abort', onAbort);
        },
      });
      signal?.addEventListener('abort', onAbort);
      timer = setTimer(() => {
        const entry = take(request.id);
        if (!entry) return;
        entry.reject(userFailure(WORKER_TIMED_OUT));
        dropWorker(WORKER_INTERRUPTED);
      }, timeoutMs);
      convertOptions.onPosted?.();
      try {
        target.postMessage(request, [request.bytes]);
      } catch (error) {
        take(request.id)?.reject(error instanceof Error ? error : userFailure(WORKER_START_FAILED));
      }
    });

  return {
    convert,
    get pendingCount() {
      return pending.size;
    },
  };
}
