// Module web worker: one per open spreadsheet editor.
import { createCalculationHandler } from './calculationWorkerHandler';

interface WorkerScope {
  postMessage(message: unknown): void;
  onmessage: ((event: MessageEvent) => void) | null;
}

const scope = self as unknown as WorkerScope;
const handle = createCalculationHandler((reply) => scope.postMessage(reply));
scope.onmessage = (event) => handle(event.data);
