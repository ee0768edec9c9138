import { defineConfig } from 'vitest/config';

// The window benchmarks (bench/window_bench.sh): figures, no limits.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['bench/*.e2e-bench.ts'],
    testTimeout: 900_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
