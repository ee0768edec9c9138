// @vitest-environment node
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { withoutPublicFontSource } from './engineAssetsPlugin';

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
