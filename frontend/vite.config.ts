import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { diagramEngineAssets } from './src/diagram/engineAssetsPlugin';

// The build is embedded in the desktop binary and served from nuvra://app/,
// so asset URLs stay relative and everything is bundled (no external fetches).
export default defineConfig({
  base: './',
  plugins: [react(), diagramEngineAssets()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
