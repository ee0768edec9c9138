import { defineConfig } from 'vite';

// The page runtime (src/platform/pageRuntime.ts) as one plain script,
// dist/page-runtime.js, which the shell embeds and injects at document start
// into its pages; built after the page, into the same folder.
export default defineConfig({
  build: {
    outDir: 'dist',
    emptyOutDir: false,
    minify: false,
    copyPublicDir: false,
    lib: {
      entry: 'src/platform/pageRuntimeEntry.ts',
      formats: ['iife'],
      name: 'nuvraPageRuntime',
      fileName: () => 'page-runtime.js',
    },
  },
});
