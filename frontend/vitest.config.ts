import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'jsdom',
    // A loaded two-core machine runs a whole render test in seconds, not milliseconds.
    testTimeout: 60000,
    hookTimeout: 60000,
    // One worker per core: the default leaves one core to the main process,
    // which is idle here, so a two-core machine would run one file at a time.
    maxWorkers: Math.max(2, availableParallelism()),
    // Files share their worker's page environment: building a fresh one for
    // each of a hundred files was most of the run (three minutes against
    // thirty seconds on two cores). Tests clean up what they put on the page.
    isolate: false,
    setupFiles: ['./vitest.setup.ts'],
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    benchmark: { include: ['bench/**/*.bench.ts'] },
  },
});
