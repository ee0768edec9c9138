// Files handed over by the system: queued paths, then "nuvra:open-file"
// events, opened strictly one after another.
import type { PlatformAdapter, Unsubscribe } from '../../platform/types';
import { rawMessage } from '../../platform/userErrors';

export function followSystemFileOpens(
  adapter: Pick<PlatformAdapter, 'on'> & { documents: Pick<PlatformAdapter['documents'], 'startFileOpenHandling'> },
  openAtPath: (path: string) => Promise<void>,
  setStatus: (text: string) => void,
): Unsubscribe {
  let stopped = false;
  let chain = Promise.resolve();
  const enqueue = (value: unknown) => {
    const path = typeof value === 'string' ? value.trim() : '';
    if (!path) return;
    chain = chain.then(() => (stopped ? undefined : openAtPath(path).catch(() => undefined)));
  };
  const unsubscribe = adapter.on('nuvra:open-file', enqueue);
  adapter.documents.startFileOpenHandling().then(
    (paths) => (paths ?? []).forEach(enqueue),
    (error: unknown) => setStatus(rawMessage(error, 'No se pudo iniciar la apertura de archivos del sistema.')),
  );
  return () => {
    stopped = true;
    unsubscribe();
  };
}
