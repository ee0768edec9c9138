import { defineConfig } from 'vitest/config';

// Layout-dependent tests: run in Node, drive Debian's Chromium through playwright-core.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['browser-tests/**/*.test.ts'],
    // A loaded two-core machine draws a page in seconds; polls wait as long
    // as the browser's own waits do. Each file's set-up builds its bundle
    // (the app's whole one for app.test.ts): a minute on such a machine.
    testTimeout: 60000,
    hookTimeout: 180000,
    expect: { poll: { timeout: 30000 } },
    fileParallelism: false,
  },
});
