import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { EditorNode } from '../src/document/types';
import { openHarness, type BrowserHarness } from './harness';

declare const window: {
  nuvraTest: {
    mount(content: EditorNode): void;
    state: { pageCounts: number[]; boundaries: number[][]; editor: { commands: { focus(at: string): void } } | null; stats: { page: number } | null };
    imageAttrs(): Record<string, unknown> | null;
  };
};

let h: BrowserHarness;
beforeAll(async () => {
  h = await openHarness({ kind: 'entry', entry: 'browser-tests/editorEntry.tsx' });
});
afterAll(async () => {
  await h?.close();
});

const svg = encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><rect width="400" height="200" fill="#2b5c9a"/></svg>');
const paragraph = (i: number): EditorNode => ({ type: 'paragraph', content: [{ type: 'text', text: `Párrafo ${i}. ` + 'Texto de relleno para ocupar varias líneas en la página. '.repeat(6) }] });

describe('paged editor in Chromium', () => {
  it('flows a short document onto two pages and moves an anchored image by dragging', async () => {
    const doc: EditorNode = {
      type: 'doc',
      content: [
        {
          type: 'image',
          attrs: { src: `data:image/svg+xml,${svg}`, width: 200, height: 100, wrap: 'square', placementKind: 'anchored', lockAnchor: true, objectId: 'img-1' },
        },
        ...Array.from({ length: 10 }, (_, i) => paragraph(i + 1)),
      ],
    };
    await h.page.evaluate((d) => window.nuvraTest.mount(d), doc);
    await h.page.waitForFunction(() => document.querySelector('[data-page-flow-surface]')?.getAttribute('data-page-count') === '2');
    // Let the passes that follow font loading and the picture's lift into its layer finish.
    await h.page.evaluate(
      () =>
        new Promise<void>((resolve) => {
          let last = -1;
          let quiet = 0;
          const tick = () => {
            const n = window.nuvraTest.state.boundaries.length;
            const loaded = document.fonts.status === 'loaded' && Array.from(document.images).every((image) => image.complete);
            quiet = n === last && loaded ? quiet + 1 : 0;
            last = n;
            if (quiet >= 6) resolve();
            else requestAnimationFrame(tick);
          };
          tick();
        }),
    );
    const layout = await h.page.evaluate(() => {
      const surface = document.querySelector('[data-page-flow-surface]')!;
      const top = surface.getBoundingClientRect().top;
      const spacer = document.querySelector('[data-page-flow-spacer="true"]') as HTMLElement;
      // The first text after the spacer, whether it sits between blocks or inside a paragraph.
      const walker = document.createTreeWalker(document.querySelector('.nuvra-page-content')!, NodeFilter.SHOW_TEXT);
      walker.currentNode = spacer;
      const text = walker.nextNode() as Text;
      const next = document.createRange();
      next.setStart(text, 0);
      next.setEnd(text, 1);
      return {
        pages: document.querySelectorAll('.nuvra-page').length,
        footers: Array.from(document.querySelectorAll('.nuvra-page-footer')).map((f) => f.textContent),
        surfaceHeight: surface.getBoundingClientRect().height,
        nextTop: next.getBoundingClientRect().top - top,
        counts: window.nuvraTest.state.pageCounts,
      };
    });
    expect(layout.pages).toBe(2);
    expect(layout.footers).toEqual(['Página 1', 'Página 2']);
    expect(layout.surfaceHeight).toBe(1056 * 2 + 42);
    // The first text pushed over starts at page 2's content box.
    // (a glyph box starts a few px below its line's top)
    expect(layout.nextTop).toBeGreaterThanOrEqual(1056 + 42 + 96 - 1);
    expect(layout.nextTop).toBeLessThan(1056 + 42 + 96 + 8);
    expect(layout.counts).toEqual([2]);

    // The anchored image is lifted into page 1's front drawing layer; the text keeps a collapsed anchor.
    const image = h.page.locator('[data-drawing-tier="front"][data-drawing-page="0"] [data-drawing-portal="square"]');
    await expect.poll(() => image.count()).toBe(1);
    expect(await h.page.locator('[data-drawing-anchor="collapsed"][data-object-id="img-1"]').count()).toBe(1);
    const box = (await image.boundingBox())!;
    const x0 = box.x + box.width / 2;
    const y0 = box.y + box.height / 2;
    await h.page.mouse.move(x0, y0);
    await h.page.mouse.down();
    for (let i = 1; i <= 6; i++) await h.page.mouse.move(x0 + i * 10, y0 + i * 5);
    await h.page.mouse.up();
    const attrs = await h.page.evaluate(() => window.nuvraTest.imageAttrs());
    expect(attrs).toMatchObject({ x: 60, y: 30, horizontalOffsetPt: 45, verticalOffsetPt: 22.5, wrap: 'square' });
    await expect.poll(async () => {
      const b = (await image.boundingBox())!;
      return [Math.round(b.x - box.x), Math.round(b.y - box.y)];
    }).toEqual([60, 30]);
  });

  it('draws a long document on one sheet as tall as its text, and its last line on the last page', async () => {
    // Past the large-document threshold, with a page break after every chapter.
    const blocks: EditorNode[] = [];
    for (let i = 1; blocks.length < 420; i++) blocks.push(paragraph(i), ...(i % 14 === 0 ? [{ type: 'pageBreak' }] : []));
    await h.page.evaluate((d) => window.nuvraTest.mount(d), { type: 'doc', content: blocks } as EditorNode);
    const surface = h.page.locator('[data-page-flow-surface]');
    await expect.poll(() => surface.getAttribute('data-large-document')).toBe('true');
    await h.page.evaluate(() => document.fonts.ready.then(() => undefined));
    // The flow counts pages of text from the editor's height once the fonts are in.
    const pages = async () => Number(await surface.getAttribute('data-page-count'));
    await expect.poll(pages).toBeGreaterThan(50);
    const caretPage = async (at: 'start' | 'end') => {
      await h.page.evaluate((where) => window.nuvraTest.state.editor!.commands.focus(where), at);
      await expect.poll(() => h.page.evaluate(() => window.nuvraTest.state.stats !== null)).toBe(true);
      return h.page.evaluate(() => window.nuvraTest.state.stats!.page);
    };
    expect(await caretPage('start')).toBe(1);
    await expect.poll(() => caretPage('end')).toBe(await pages());
    const boxes = await h.page.evaluate(() => {
      const sheets = document.querySelectorAll('.nuvra-page');
      const last = document.querySelector('.nuvra-page-content')!.lastElementChild!.getBoundingClientRect();
      const sheet = sheets[0].getBoundingClientRect();
      return { sheets: sheets.length, sheetTop: sheet.top, sheetBottom: sheet.bottom, lastBottom: last.bottom, lastTop: last.top };
    });
    expect(boxes.sheets).toBe(1);
    expect(boxes.sheetBottom).toBeGreaterThanOrEqual(boxes.lastBottom);
    expect(boxes.lastTop).toBeGreaterThan(boxes.sheetTop + 1056 * 40);
  });
});
