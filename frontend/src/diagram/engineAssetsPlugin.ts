// Build-time only (Vite plugin, runs in Node): copies the diagram engine's
// fonts into the bundle under ENGINE_ASSET_FOLDER, keeping the engine's own
// file names so its asset path can point at them; the dev server serves the
// same folder. The engine also lists a public copy of each font after the
// asset path, which the web view asks for whenever a bundled face is slow or
// refused; that entry is cut out of the engine's code.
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

// The engine's font-address list ends with its public copy; the bundled
// address is all a face may use.
const PUBLIC_FONT_SOURCE = /\w+\.push\(\s*new URL\(\s*\w+\s*,\s*\w+\.ASSETS_FALLBACK_URL\s*\)\s*\)\s*[,;]/g;
const ENGINE_CODE = /[\\/]@excalidraw[\\/]excalidraw[\\/]dist[\\/].*\.js$/;

export function withoutPublicFontSource(code: string): string | null {
  if (!code.includes('ASSETS_FALLBACK_URL')) return null;
  const out = code.replace(PUBLIC_FONT_SOURCE, '');
  return out === code ? null : out;
}

export function diagramEngineAssets(): Plugin {
  let fontsFolder = '';
  return {
    name: 'nuvra-diagram-engine-assets',
    configResolved(config) {
      fontsFolder = path.join(config.root, 'node_modules/@excalidraw/excalidraw/dist/prod/fonts');
    },
    transform(code, id) {
      if (!ENGINE_CODE.test(id.split('?')[0]) || !code.includes('ASSETS_FALLBACK_URL')) return null;
      const out = withoutPublicFontSource(code);
      // A new engine build that lists its fonts differently must not slip
      // the public copy back in unnoticed.
      if (out === null && code.includes('.ASSETS_FALLBACK_URL)')) this.error(`diagram engine: the public font source in ${id} was not found`);
      return out === null ? null : { code: out, map: null };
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
