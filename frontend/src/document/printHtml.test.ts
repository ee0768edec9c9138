import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import { newDocument } from './nativeDocument';
import { ensurePageNumber, fillPageNumber, formatPageNumber, layoutConfig } from './pageGeometry';
import { buildPrintHtml, pageRule, printCss, type PrintEnvironment } from './printHtml';
import type { Block, DocumentLayout, NativeDocument } from './types';

const base = (): DocumentLayout => newDocument('x').layout;
const noPage: PrintEnvironment = { fontsReady: async () => undefined, styleSheets: () => [], baseUrl: () => 'http://127.0.0.1/' };
const doc = (blocks: Block[], layout: Partial<DocumentLayout> = {}): NativeDocument => ({ ...newDocument('x'), layout: { ...base(), ...layout }, blocks });
const para = (id: string, text: string): Block => ({ id, type: 'paragraph', content: [{ text }] });
const brk = (id: string): Block => ({ id, type: 'pageBreak' });

describe('page geometry', () => {
  it('computes paper, margins and content box', () => {
    expect(layoutConfig({ ...base(), pageSize: 'a4', orientation: 'landscape', marginPreset: 'narrow' })).toMatchObject({
      page: { width: 1123, height: 794 },
      margins: { top: 48, right: 48, bottom: 48, left: 48 },
      content: { width: 1027, height: 698 },
      widows: 2,
      orphans: 2,
    });
    expect(layoutConfig({ ...base(), pageSize: 'tabloid', marginPreset: 'odd' }).page).toEqual({ width: 816, height: 1056 });
    const odd = layoutConfig({ ...base(), margins: { top: NaN, right: -5, bottom: 36, left: 9000 } });
    expect(odd.margins).toEqual({ top: 96, right: 0, bottom: 48, left: 12000 });
    expect(odd.content.width).toBe(0);
  });

  it.each([
    [0, 'decimal', '1'],
    [-3, 'upperRoman', 'I'],
    [3999, 'upperRoman', 'MMMCMXCIX'],
    [4.9, 'lowerRoman', 'iv'],
    [5000, 'upperRoman', 'MMMMM'],
    [12, 'unknown', '12'],
  ])('page number %d in %s is %s', (n, format, text) => {
    expect(formatPageNumber(n, format)).toBe(text);
  });

  it('fills and ensures the placeholder', () => {
    expect(fillPageNumber('{PAGE} de {PAGE}', 4, 'lowerRoman')).toBe('iv de iv');
    expect(ensurePageNumber('  Pie ')).toBe('Pie {PAGE}');
    expect(ensurePageNumber(' p. {PAGE} ')).toBe(' p. {PAGE} ');
    expect(ensurePageNumber('  ')).toBe('{PAGE}');
  });
});

describe('print CSS', () => {
  it.each<[Partial<DocumentLayout>, boolean, string]>([
    [{ pageSize: 'a4', orientation: 'landscape' }, false, '@page { size: A4 landscape; margin: 72pt 72pt 72pt 72pt; }'],
    [{ marginPreset: 'bogus', margins: { top: 10, right: 20, bottom: 30, left: 40 } }, false, '@page { size: letter portrait; margin: 10pt 20pt 30pt 40pt; }'],
    [{ marginPreset: 'bogus' }, false, '@page { size: letter portrait; margin: 72pt 72pt 72pt 72pt; }'],
    [{ pageSize: 'legal', marginPreset: 'wide' }, true, '@page { size: legal portrait; margin: 0; }'],
  ])('page rule for %j (per page %s)', (layout, perPage, rule) => {
    expect(pageRule({ ...base(), ...layout }, perPage)).toBe(rule);
  });

  it('writes the column rule only for more than one column', () => {
    expect(printCss({ ...base(), columns: 2 }, false)).toContain('.nuvra-print-content { column-count: 2; column-gap: 27pt; }');
    expect(printCss({ ...base(), columns: 3 }, true)).toContain('.nuvra-print-page-content { column-count: 3; column-gap: 21pt; }');
    expect(printCss({ ...base(), columns: 1 }, false)).not.toContain('column-count');
  });
});

describe('print HTML', () => {
  it('drops leading, repeated and trailing breaks in flow mode', async () => {
    const html = await buildPrintHtml(doc([brk('a'), para('p', 'uno'), brk('b'), brk('c'), para('q', 'dos'), brk('d')]), undefined, noPage);
    expect(html).toContain('<article class="nuvra-print-content"><p>uno</p><div data-page-break="true"></div><p>dos</p></article>');
    expect(await buildPrintHtml(doc([brk('a')]), undefined, noPage)).toContain('<article class="nuvra-print-content"><p><br /></p></article>');
  });

  it('writes running headers and footers with page-number counters in flow mode', async () => {
    const html = await buildPrintHtml(doc([para('p', 'x')], { headerText: 'A & B', footerText: 'Página {PAGE}', pageNumberFormat: 'lowerRoman' }), undefined, noPage);
    expect(html).toContain('<header class="nuvra-running-header">A &amp; B</header>');
    expect(html).toContain('<footer class="nuvra-running-footer">Página <span class="nuvra-page-number" data-format="lower-roman">\n</span></footer>');
    expect(html.startsWith('<!doctype html><html lang="es"><head><meta charset="utf-8">')).toBe(true);
  });

  it('writes one box per page with filled numbers and offsets in per-page mode', async () => {
    const margins = { top: 96, right: 72, bottom: 48, left: 72 };
    const pages = [0, 1].map((index) => ({ index, top: index * 1056, width: 816, height: 1056, margins }));
    const html = await buildPrintHtml(
      doc([para('p', 'uno'), brk('b'), para('q', 'dos')], { footerText: '{PAGE}', headerText: 'H', pageNumberStart: 4, pageNumberFormat: 'lowerRoman' }),
      { drawings: {}, pages },
      noPage,
    );
    expect(html).toContain('<section class="nuvra-print-page" style="width: 816px; height: 1056px; break-after: page;"><header class="nuvra-section-page-header" style="left: 72px; right: 72px; top: 29px;">H</header>');
    expect(html).toContain('<div class="nuvra-print-page-content" style="padding: 96px 72px 48px 72px;"><p>uno</p></div><footer class="nuvra-section-page-footer" style="left: 72px; right: 72px; bottom: 20px;">iv</footer>');
    expect(html).toContain('<section class="nuvra-print-page" style="width: 816px; height: 1056px;">');
    expect(html).toContain('>v</footer>');
    expect(html).not.toContain('<footer class="nuvra-running-footer"');
  });

  it('places an anchored drawing absolutely with a proxy for its exclusion', async () => {
    const image: Block = {
      id: 'img',
      type: 'image',
      image: { assetId: 'a', objectId: 'o1', wrap: 'square', size: { widthPt: 150, heightPt: 75, lockAspectRatio: true }, placement: { kind: 'anchored' }, accessibility: { alt: 'x', decorative: true } },
    };
    const margins = { top: 96, right: 96, bottom: 96, left: 96 };
    const drawing = {
      objectId: 'o1', pageIndex: 0, x: 120, y: 200, width: 200, height: 100, rotation: 0, behindText: false, zIndex: 1, needsPageAdvance: false, overflowsPage: false,
      exclusion: { objectId: 'o1', pageIndex: 0, float: 'left' as const, top: 190, bottom: 310, left: 110, right: 330, fullWidth: false },
    };
    const d = { ...doc([para('p', 'a'), image]), assets: { a: { mime: 'image/png', storage: 'file', path: '/i.png' } } };
    const html = await buildPrintHtml(d, { drawings: { o1: drawing }, pages: [{ index: 0, top: 0, width: 816, height: 1056, margins }] }, noPage);
    expect(html).toContain('<span class="nuvra-print-image-proxy" style="pointer-events: none; visibility: hidden; display: block; clear: none; float: left; width: 220px; height: 120px; margin-left: 14px; shape-margin: 5.3px"></span>');
    expect(html).toContain('<div class="nuvra-print-image" style="position: absolute; left: 120px; top: 200px; width: 200px; z-index: 1"><span class="nuvra-print-image-frame" style="width: 200px; height: 100px;"><img src="/i.png" aria-hidden="true" style="transform: rotate(0deg)');
  });

  it('inlines font faces and keeps a reference whose fetch fails', async () => {
    const sheet = {
      href: 'http://127.0.0.1/assets/app.css',
      cssRules: [
        { cssText: '@font-face { font-family: A; src: url(fonts/a.woff2) format("woff2"), url("data:font/woff2;base64,AA"); }' },
        { cssText: '@media print { }', cssRules: [{ cssText: "@font-face { font-family: B; src: url('missing.woff2'); }" }] },
        { cssText: 'body { color: red; }' },
      ],
    } as unknown as CSSStyleSheet;
    const fetched: string[] = [];
    const env: PrintEnvironment = {
      ...noPage,
      styleSheets: () => [sheet],
      fetch: async (url) => {
        fetched.push(url);
        return url.endsWith('a.woff2') ? new Response(new Uint8Array([1, 2, 3]), { headers: { 'content-type': 'font/woff2' } }) : new Response('', { status: 404 });
      },
    };
    const html = await buildPrintHtml(doc([para('p', 'x')]), undefined, env);
    expect(fetched).toEqual(['http://127.0.0.1/assets/fonts/a.woff2', 'http://127.0.0.1/assets/missing.woff2']);
    expect(html).toContain('src: url("data:font/woff2;base64,AQID") format("woff2"), url("data:font/woff2;base64,AA");');
    expect(html).toContain("src: url(\"missing.woff2\");");
    expect(html).not.toContain('color: red');
  });

  describe('bundled typeface', () => {
    const fontPackage = (file: string) => createRequire(import.meta.url).resolve(`@fontsource-variable/nunito-sans/${file}`);
    // The package's own declaration of each subset's range, by file name.
    const packageRanges = new Map(
      ['wght.css', 'wght-italic.css'].flatMap((css) =>
        [...readFileSync(fontPackage(css), 'utf8').matchAll(/url\(\.\/files\/([^)]+)\)[^}]*unicode-range: ([^;]+);/g)].map((m) => [m[1], m[2]] as const),
      ),
    );
    const faces = (html: string) =>
      [...html.matchAll(/@font-face \{([^}]*)\}/g)].map((m) =>
        Object.fromEntries([...m[1].matchAll(/([a-z-]+)\s*:\s*((?:url\("[^"]*"\)|[^;])+)/g)].map((d) => [d[1], d[2].trim()])),
      );
    const pageSheet = {
      href: 'http://127.0.0.1/assets/app.css',
      cssRules: [
        { cssText: "@font-face { font-family: 'Nunito Sans'; src: url(nunito-latin.woff2) format('woff2'); }" },
        { cssText: '@font-face { font-family: "Nunito Sans"; font-style: italic; src: url(nunito-latin-italic.woff2); }' },
        { cssText: '@font-face { font-family: Otra; src: url(otra.woff2); }' },
      ],
    } as unknown as CSSStyleSheet;

    it('embeds Nunito Sans as data URLs of the package files, italic only for italic text', async () => {
      const fetched: string[] = [];
      const env: PrintEnvironment = {
        ...noPage,
        styleSheets: () => [pageSheet],
        fetch: async (url) => {
          fetched.push(url);
          return new Response(new Uint8Array([7]), { headers: { 'content-type': 'font/woff2' } });
        },
      };
      const cases = [
        { name: 'plain', blocks: [para('p', 'Año, canción y acentuación')], styles: ['normal', 'normal'], files: ['latin-ext-wght-normal', 'latin-wght-normal'] },
        { name: 'italic', blocks: [{ id: 'i', type: 'paragraph', content: [{ text: 'énfasis', marks: [{ type: 'italic' }] }] } as Block], styles: ['normal', 'normal', 'italic', 'italic'], files: ['latin-ext-wght-normal', 'latin-wght-normal', 'latin-ext-wght-italic', 'latin-wght-italic'] },
      ];
      for (const c of cases) {
        fetched.length = 0;
        const html = await buildPrintHtml(doc(c.blocks), undefined, env);
        const all = faces(html);
        const own = all.filter((f) => f['font-family'] === "'Nunito Sans'");
        expect(own.map((f) => f['font-style']), c.name).toEqual(c.styles);
        const files: string[] = [];
        for (const face of own) {
          expect(face['font-weight']).toBe('200 1000');
          const src = /^url\("data:font\/woff2;base64,([A-Za-z0-9+/]+={0,2})"\) format\("woff2"\)$/.exec(face.src);
          expect(src, face.src.slice(0, 60)).not.toBeNull();
          const bytes = Buffer.from(src![1], 'base64');
          // The one package file whose range the face declares, byte for byte.
          const file = [...packageRanges].find(([name, range]) => range === face['unicode-range'] && name.endsWith(`-wght-${face['font-style']}.woff2`))?.[0];
          expect(file, face['unicode-range']).toMatch(/^nunito-sans-latin(-ext)?-wght-/);
          expect(bytes.equals(readFileSync(fontPackage(`files/${file}`)))).toBe(true);
          files.push(file!.replace(/^nunito-sans-|\.woff2$/g, ''));
        }
        expect(files).toEqual(c.files);
        // The page's own faces of that family stay out; other families come in as before.
        expect(fetched).toEqual(['http://127.0.0.1/assets/otra.woff2']);
        expect(all.map((f) => f['font-family'])).toContain('Otra');
        expect(html.length).toBeLessThan(c.name === 'plain' ? 100_000 : 200_000);
      }
    });
  });
});

