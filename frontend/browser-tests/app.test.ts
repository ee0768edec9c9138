import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type BrowserHarness } from './harness';

let h: BrowserHarness;
beforeAll(async () => {
  h = await openHarness({ kind: 'app' });
});
afterAll(async () => {
  await h?.close();
});

describe('built entry page in Chromium', () => {
  it('renders the app root from relative asset paths', async () => {
    await h.page.waitForSelector('[data-testid="app-root"]', { state: 'attached' });
    expect(await h.page.title()).toBe('Nuvra');
  });

  it('ships its typeface in the bundle and loads it from there', async () => {
    const files = readdirSync(h.outDir, { recursive: true, encoding: 'utf8' });
    for (const subset of ['latin', 'latin-ext', 'cyrillic', 'cyrillic-ext', 'vietnamese']) {
      for (const style of ['normal', 'italic']) {
        expect(files.some((f) => new RegExp(`nunito-sans-${subset}-wght-${style}-[^/]*\\.woff2$`).test(f)), `${subset} ${style}`).toBe(true);
      }
    }
    // Nothing in a style sheet points outside the bundle.
    const css = files.filter((f) => f.endsWith('.css'));
    expect(css.length).toBeGreaterThan(0);
    for (const file of css) {
      const text = readFileSync(path.join(h.outDir, file), 'utf8');
      expect(text.match(/(?:url\(\s*|@import\s+)['"]?(?:https?:)?\/\//gi), file).toBeNull();
    }
    const outside: string[] = [];
    h.page.on('request', (r) => {
      if (!r.url().startsWith(h.baseUrl)) outside.push(r.url());
    });
    const loaded = await h.page.evaluate(async () => {
      const faces = await document.fonts.load('700 16px "Nunito Sans"', 'Año, acción, łódź');
      return { faces: faces.map((f) => [f.family, f.status]), body: getComputedStyle(document.body).fontFamily };
    });
    expect(loaded.faces).toEqual([
      ['Nunito Sans', 'loaded'],
      ['Nunito Sans', 'loaded'],
    ]);
    expect(loaded.body.startsWith('"Nunito Sans"')).toBe(true);
    expect(outside).toEqual([]);
  });
});

