// Build-time only (Vite plugin, runs in Node): copies the diagram engine's
// fonts into the bundle under ENGINE_ASSET_FOLDER, keeping the engine's own
// file names so its asset path can point at them; the dev server serves the
// same folder.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import type { Plugin } from 'vite';
import { ENGINE_ASSET_FOLDER } from './engineAssetFolder';

function filesUnder(folder: string, prefix = ''): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const rel = prefix ? `${prefix}/${entry.name}` : entry.name;
    return entry.isDirectory() ? filesUnder(path.join(folder, entry.name), rel) : [rel];
  });
}

export function diagramEngineAssets(): Plugin {
  let fontsFolder = '';
  return {
    name: 'nuvra-diagram-engine-assets',
    configResolved(config) {
      fontsFolder = path.join(config.root, 'node_modules/@excalidraw/excalidraw/dist/prod/fonts');
    },
    generateBundle() {
      if (!existsSync(fontsFolder)) this.error(`diagram engine fonts not found in ${fontsFolder}`);
      for (const rel of filesUnder(fontsFolder)) {
        this.emitFile({ type: 'asset', fileName: `${ENGINE_ASSET_FOLDER}fonts/${rel}`, source: readFileSync(path.join(fontsFolder, rel)) });
      }
    },
    configureServer(server) {
      const prefix = `/${ENGINE_ASSET_FOLDER}fonts/`;
      server.middlewares.use((req, res, next) => {
        const url = req.url?.split('?')[0] ?? '';
        if (!url.startsWith(prefix)) return next();
        const file = path.resolve(fontsFolder, decodeURIComponent(url.slice(prefix.length)));
        if (!file.startsWith(fontsFolder + path.sep) || !existsSync(file) || !statSync(file).isFile()) return next();
        res.setHeader('content-type', 'font/woff2');
        res.end(readFileSync(file));
      });
    },
  };
}
