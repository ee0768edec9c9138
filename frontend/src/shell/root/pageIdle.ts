// Work the first screen does not draw waits for the page to be idle once
// that screen is up, so it never delays it.
import { useEffect, useState } from 'react';

// Fallback where the page has no idle callback, and the longest wait for one.
const IDLE_FALLBACK_MS = 200;
const IDLE_LIMIT_MS = 1000;

// Calls back once the page has been idle; answers a cancel.
export function whenPageIdle(callback: () => void): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const id = window.requestIdleCallback(callback, { timeout: IDLE_LIMIT_MS });
    return () => window.cancelIdleCallback(id);
  }
  const id = setTimeout(callback, IDLE_FALLBACK_MS);
  return () => clearTimeout(id);
}

// False until `ready` has been true and the page has been idle after it;
// then true for good. A wait cut short (`ready` dropped, unmount) is asked
// again when `ready` returns, so it never stays false behind a cancelled one.
export function usePageIdleAfter(ready: boolean): boolean {
  const [idle, setIdle] = useState(false);
  useEffect(() => {
    if (idle || !ready) return;
    return whenPageIdle(() => setIdle(true));
  }, [idle, ready]);
  return idle;
}
