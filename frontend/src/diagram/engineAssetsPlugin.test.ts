// @vitest-environment node
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { describe, expect, it } from 'vitest';
import { withLocaleAdditions, withoutPublicFontSource } from './engineAssetsPlugin';
import { ENGINE_SPANISH_ADDITIONS, type EngineTexts } from './engineSpanish';

const engineDist = path.resolve(__dirname, '../../node_modules/@excalidraw/excalidraw/dist');

describe('the engine without its public font copy', () => {
  it.each([
    ['minified', 'r.push(new URL(n,o))});return r.push(new URL(n,jn.ASSETS_FALLBACK_URL)),r}static', 'r.push(new URL(n,o))});return r}static'],
    ['readable', 'urls.push(new URL(assetUrl, normalizedBaseUrl));\n    urls.push(new URL(assetUrl, _ExcalidrawFontFace.ASSETS_FALLBACK_URL));\n    return urls;', 'urls.push(new URL(assetUrl, normalizedBaseUrl));\n    \n    return urls;'],
  ])('cuts the public address out of the %s list', (_name, code, want) => {
    expect(withoutPublicFontSource(code)).toBe(want);
  });

  it('leaves other code alone', () => {
    expect(withoutPublicFontSource('const a = 1;')).toBeNull();
    expect(withoutPublicFontSource('P(jn,"ASSETS_FALLBACK_URL",`x`)')).toBeNull();
  });

  // The installed engine, both builds: every file that adds the public copy
  // to a font's addresses loses it.
  it.each(['prod', 'dev'])('finds the public copy in the installed %s build', (build) => {
    const files = readdirSync(path.join(engineDist, build)).filter((name) => name.endsWith('.js'));
    const adding = files.filter((name) => readFileSync(path.join(engineDist, build, name), 'utf8').includes('.ASSETS_FALLBACK_URL)'));
    expect(adding.length).toBeGreaterThan(0);
    for (const name of adding) {
      const out = withoutPublicFontSource(readFileSync(path.join(engineDist, build, name), 'utf8'));
      expect(out, name).not.toBeNull();
      expect(out, name).not.toContain('.ASSETS_FALLBACK_URL)');
    }
  });
});

// Every text of a locale by its key path.
const keyed = (texts: EngineTexts, prefix = ''): [string, string][] =>
  Object.entries(texts).flatMap(([key, value]) => (typeof value === 'string' ? [[prefix + key, value] as [string, string]] : keyed(value, `${prefix}${key}.`)));

// A locale module of the installed engine, loaded as the page would, after
// `change`; its shared chunk is reached where it is installed.
async function loadLocale(build: string, prefix: string, change: (code: string) => string | null = (code) => code): Promise<{ named: EngineTexts; whole: EngineTexts }> {
  const folder = path.join(engineDist, build, 'locales');
  const name = readdirSync(folder).find((file) => file.startsWith(`${prefix}-`) && file.endsWith('.js'));
  if (!name) throw new Error(`no ${prefix} locale in ${folder}`);
  const code = change(readFileSync(path.join(folder, name), 'utf8'));
  if (code === null) throw new Error(`${name} was not changed`);
  const dir = mkdtempSync(path.join(tmpdir(), 'nuvra-locale-'));
  try {
    const file = path.join(dir, name);
    writeFileSync(file, code.replaceAll('"../', `"${pathToFileURL(path.join(engineDist, build))}/`).replace(/^\/\/# sourceMappingURL=.*$/m, ''));
    const module = (await import(/* @vite-ignore */ pathToFileURL(file).href)) as EngineTexts & { default: EngineTexts };
    const { default: whole, ...named } = module;
    return { named, whole };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe("the engine's Spanish locale", () => {
  it.each(['prod', 'dev'])('has a Spanish text for every English one once filled in (%s build)', async (build) => {
    const english = keyed((await loadLocale(build, 'en')).whole).map(([key]) => key);
    const shipped = new Map(keyed((await loadLocale(build, 'es-ES')).whole));
    const filled = await loadLocale(build, 'es-ES', (code) => withLocaleAdditions(code, ENGINE_SPANISH_ADDITIONS));
    for (const texts of [filled.named, filled.whole]) {
      const spanish = new Map(keyed(texts));
      expect(english.filter((key) => !spanish.has(key))).toEqual([]);
      // The engine's own Spanish stays as it is.
      for (const [key, text] of shipped) expect(spanish.get(key), key).toBe(text);
    }
    expect(new Map(keyed(filled.named)).get('labels.showFonts')).toBe('Mostrar el selector de fuente');
    // Nothing is added that the engine already says in Spanish (a newer engine's texts come first).
    expect(keyed(ENGINE_SPANISH_ADDITIONS).map(([key]) => key).filter((key) => shipped.has(key))).toEqual([]);
  });

  it('refuses a module laid out otherwise', () => {
    expect(withLocaleAdditions('const labels = {};', ENGINE_SPANISH_ADDITIONS)).toBeNull();
    expect(withLocaleAdditions('var a={};export{a as labels};', ENGINE_SPANISH_ADDITIONS)).toBeNull();
  });
});
