import { defineConfig } from 'vitest/config';

// The diagram-opening benchmark in Chromium (bench/assistantStream.browser-bench.ts): figures, no limits.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['bench/assistantStream.browser-bench.ts'],
    testTimeout: 600_000,
    hookTimeout: 180_000,
    fileParallelism: false,
  },
});
