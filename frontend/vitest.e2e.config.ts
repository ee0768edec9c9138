import { defineConfig } from 'vitest/config';

// End-to-end cases in the real window: Node drives WebKitWebDriver, which
// starts the built application. Every case has its own display, bus,
// keyring, cloud and folders, so files could run side by side
// (NUVRA_E2E_WORKERS=N). One at a time is the default: the window's drawing
// keeps two cores busy on its own (two at once on two cores took as long),
// and windows drawn side by side on a loaded machine now and then stopped
// drawing altogether (no frame, no key, no screenshot), a fault below us.
const workers = Math.max(1, Number(process.env.NUVRA_E2E_WORKERS) || 1);

export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    testTimeout: 300_000,
    hookTimeout: 120_000,
    fileParallelism: workers > 1,
    maxWorkers: workers,
  },
});
