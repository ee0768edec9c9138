// Build-time only (Vite plugin, runs in Node): copies the diagram engine's
// fonts into the bundle under ENGINE_ASSET_FOLDER, keeping the engine's own
// file names so its asset path can point at them; the dev server serves the
// same folder. The engine also lists a public copy of each font after the
// asset path, which the web view asks for whenever a bundled face is slow or
// refused; that entry is cut out of the engine's code. The engine's
// Spanish locale gets the texts it lacks (engineSpanish.ts).
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import type { Plugin } from 'vite';
import { ENGINE_ASSET_FOLDER } from './engineAssetFolder';
import { ENGINE_SPANISH_ADDITIONS, type EngineTexts } from './engineSpanish';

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

const SPANISH_LOCALE = /[\\/]locales[\\/]es-ES-[A-Za-z0-9]+\.js$/;
// The module's last statement (a source-map comment may follow it).
const EXPORT_CLAUSE = /export\s*\{([^}]*)\}\s*;?\s*(?:\/\/[^\n]*\s*)?$/;

// A locale module of the engine (its sections as named exports and all of
// them as the default one) with `additions` filled in where it has no text
// of its own; null when the module is not laid out that way.
export function withLocaleAdditions(code: string, additions: EngineTexts): string | null {
  const clause = EXPORT_CLAUSE.exec(code);
  if (!clause) return null;
  const locals = new Map(
    clause[1].split(',').map((entry) => {
      const [local, name = local] = entry.trim().split(/\s+as\s+/);
      return [name, local] as const;
    }),
  );
  const whole = locals.get('default');
  if (!whole) return null;
  const lines = [
    `const __nuvraAdd = ${JSON.stringify(additions)};`,
    'const __nuvraMerge = (into, from) => { for (const key of Object.keys(from)) { const value = from[key]; if (typeof value === "object") __nuvraMerge(into[key] ??= {}, value); else if (into[key] === undefined) into[key] = value; } return into; };',
  ];
  const exports: string[] = [];
  for (const section of Object.keys(additions)) {
    const key = JSON.stringify(section);
    let target = locals.get(section);
    if (!target) {
      target = `__nuvraSection_${section.replace(/\W/g, '_')}`;
      lines.push(`const ${target} = ${whole}[${key}] ?? {};`);
      exports.push(`${target} as ${section}`);
    }
    lines.push(`__nuvraMerge(${target}, __nuvraAdd[${key}]); __nuvraMerge(${whole}[${key}] ??= ${target}, __nuvraAdd[${key}]);`);
  }
  const names = [clause[1], ...exports].filter((part) => part.trim()).join(',');
  return `${code.slice(0, clause.index)}${lines.join('\n')}\nexport{${names}};\n`;
}

export function diagramEngineAssets(): Plugin {
  let fontsFolder = '';
  return {
    name: 'nuvra-diagram-engine-assets',
    configResolved(config) {
      fontsFolder = path.join(config.root, 'node_modules/@excalidraw/excalidraw/dist/prod/fonts');
    },
    transform(code, id) {
      const file = id.split('?')[0];
      if (ENGINE_CODE.test(file) && SPANISH_LOCALE.test(file)) {
        const out = withLocaleAdditions(code, ENGINE_SPANISH_ADDITIONS);
        if (out === null) this.error(`diagram engine: the Spanish locale ${id} is not laid out as expected`);
        return { code: out, map: null };
      }
      if (!ENGINE_CODE.test(file) || !code.includes('ASSETS_FALLBACK_URL')) return null;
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
