// Waiting on conditions: every wait in the end-to-end tests polls a condition
// under a generous limit, so a slow machine is slower, never wrong.
import { createServer } from 'node:net';

export const DEFAULT_LIMIT_MS = 60_000;

export async function waitFor<T>(
  what: string,
  condition: () => Promise<T | false | null | undefined> | T | false | null | undefined,
  limitMs = DEFAULT_LIMIT_MS,
): Promise<T> {
  const end = Date.now() + limitMs;
  let last: unknown;
  for (;;) {
    try {
      const value = await condition();
      if (value !== false && value !== null && value !== undefined) return value;
      last = undefined;
    } catch (failure) {
      last = failure;
    }
    if (Date.now() > end) {
      const detail = last instanceof Error ? `: ${last.message}` : '';
      throw new Error(`gave up waiting for ${what} after ${limitMs} ms${detail}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// A loopback port nobody listens on right now.
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}
