import { defineConfig } from 'vitest/config';

// End-to-end cases in the real window: Node drives WebKitWebDriver, which
// starts the built application. Every case has its own display, bus,
// keyring, cloud and folders, so files can run side by side
// (NUVRA_E2E_WORKERS=N). One at a time is the default: on two cores kept
// busy by stress-ng two at a time took half as long (257-312 s against
// 540-645 s, bench/loaded_suites.sh), but windows drawn side by side on a
// loaded machine now and then stop drawing altogether (no frame, no key, no
// screenshot), a fault below us; it came back in a two-core CI run.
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
