import { defineConfig } from 'vitest/config';

// Layout-dependent tests: run in Node, drive Debian's Chromium through playwright-core.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['browser-tests/**/*.test.ts'],
    testTimeout: 30000,
    hookTimeout: 60000,
    fileParallelism: false,
  },
});
