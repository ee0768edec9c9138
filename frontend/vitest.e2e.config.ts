import { defineConfig } from 'vitest/config';

// End-to-end cases in the real window: Node drives WebKitWebDriver, which
// starts the built application. Every case has its own display, bus,
// keyring, cloud and folders, so files run side by side, two at a time
// unless NUVRA_E2E_WORKERS=N says otherwise. With still backgrounds a case
// spends much of its time waiting on its window and services: on two cores
// kept busy by stress-ng the suite took 257-300 s two at a time against
// 645 s one at a time (bench/loaded_suites.sh). When the backgrounds moved,
// two at once on two cores took as long as one, and windows drawn side by
// side on a loaded machine now and then stopped drawing altogether (no
// frame, no key, no screenshot), a fault below us: NUVRA_E2E_WORKERS=1 if
// that comes back.
const workers = Math.max(1, Number(process.env.NUVRA_E2E_WORKERS) || 2);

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
