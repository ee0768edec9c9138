import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'jsdom',
    // A loaded two-core machine runs a whole render test in seconds, not milliseconds.
    testTimeout: 60000,
    hookTimeout: 60000,
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    benchmark: { include: ['bench/**/*.bench.ts'] },
  },
});
