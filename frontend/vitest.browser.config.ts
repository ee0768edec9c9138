import { defineConfig } from 'vitest/config';

// Layout-dependent tests: run in Node, drive Debian's Chromium through playwright-core.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['browser-tests/**/*.test.ts'],
    // A loaded two-core machine draws a page in seconds; polls wait as long
    // as the browser's own waits do.
    testTimeout: 60000,
    hookTimeout: 60000,
    expect: { poll: { timeout: 30000 } },
    fileParallelism: false,
  },
});
