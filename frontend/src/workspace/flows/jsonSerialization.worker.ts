// Module web worker: JSON serialisation, one for the page's life.
import { handleSerializationRequest, type SerializationRequest } from './jsonSerialization';

interface WorkerScope {
  postMessage(message: unknown): void;
  onmessage: ((event: MessageEvent<SerializationRequest>) => void) | null;
}

const scope = self as unknown as WorkerScope;
scope.onmessage = (event) => scope.postMessage(handleSerializationRequest(event.data));
