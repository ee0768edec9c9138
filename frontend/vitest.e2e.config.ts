import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

// End-to-end cases in the real window: Node drives WebKitWebDriver, which
// starts the built application. Every case has its own display, bus,
// keyring, cloud and folders, so files run side by side: most of a case's
// time is the window waiting on itself, so even two cores keep two busy.
// NUVRA_E2E_WORKERS overrides the number of files at once.
const workers = Number(process.env.NUVRA_E2E_WORKERS) || Math.max(2, Math.min(4, Math.floor(availableParallelism() / 2)));

export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    testTimeout: 300_000,
    hookTimeout: 120_000,
    fileParallelism: true,
    maxWorkers: workers,
  },
});
