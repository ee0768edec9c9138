import { defineConfig } from 'vitest/config';

// End-to-end cases in the real window: Node drives WebKitWebDriver, which
// starts the built application. One case at a time (each has its own
// application, cloud and keyring on the shared test bus).
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    testTimeout: 300_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
