/// <reference lib="webworker" />
// Converts imported files to Markdown off the page thread, one reply per request.
import { createImportHandler } from './importWorkerHandler';
import type { ImportWorkerRequest } from './importWorkerClient';
import { ensureStreamIteration } from './streamIteration';

ensureStreamIteration();

const handle = createImportHandler(() => import('../converter'));
const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = (event: MessageEvent<ImportWorkerRequest>) => {
  void handle(event.data).then((reply) => scope.postMessage(reply));
};
