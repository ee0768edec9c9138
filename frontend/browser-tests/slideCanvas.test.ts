import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { newDocument } from '../src/document/nativeDocument';
import { SLIDE_THEMES, writePresentationState, type PresentationState } from '../src/slides/presentationState';
import { openHarness, type BrowserHarness } from './harness';

type Api = { mount(document: unknown): void; mountPane(document: unknown, textStyle: unknown): void; state(): PresentationState; commits: number };
declare const window: { nuvraTest: Api };

let h: BrowserHarness;
beforeAll(async () => {
  h = await openHarness({ kind: 'entry', entry: 'browser-tests/slideCanvasEntry.tsx' });
});
afterAll(async () => {
  await h?.close();
});

describe('slide canvas in Chromium', () => {
  it('drags a selected block by its move handle and commits one frame on release', async () => {
    const deck = writePresentationState(
      { ...newDocument('Deck', new Date(0)), kind: 'presentation', blocks: [{ id: 'p', type: 'paragraph', content: [{ text: 'Fijo' }] }] },
      { extraBlocks: [{ id: 'x', slideIndex: 1, block: { id: 'x', type: 'paragraph', content: [{ text: 'Arrástrame' }] }, frame: { x: 10, y: 20, width: 30, height: 12, zIndex: 30 } }] },
    );
    await h.page.evaluate((d) => window.nuvraTest.mount(d), deck);
    const block = h.page.locator('[data-block-id="x"]');
    await block.click({ position: { x: 20, y: 20 } });
    const handle = h.page.getByRole('button', { name: 'Mover bloque' });
    const slide = await h.page.locator('.nuvra-slide').boundingBox();
    const start = await handle.boundingBox();
    expect(slide && start).toBeTruthy();
    const [x0, y0] = [start!.x + start!.width / 2, start!.y + start!.height / 2];
    await h.page.mouse.move(x0, y0);
    await h.page.mouse.down();
    // Under the 4 px threshold nothing moves.
    await h.page.mouse.move(x0 + 2, y0 + 1);
    for (let step = 1; step <= 8; step++) await h.page.mouse.move(x0 + (step * slide!.width * 0.2) / 8, y0 + (step * slide!.height * 0.1) / 8);
    await h.page.waitForFunction(() => document.querySelector<HTMLElement>('[data-block-id="x"]')!.style.left !== '10%');
    await h.page.mouse.up();
    await h.page.waitForFunction(() => window.nuvraTest.commits === 1);
    const frame = (await h.page.evaluate(() => window.nuvraTest.state())).extraBlocks![0].frame!;
    expect(frame.x).toBeCloseTo(30, 0);
    expect(frame.y).toBeCloseTo(30, 0);
    expect([frame.width, frame.height, frame.zIndex]).toEqual([30, 12, 30]);
    const left = await block.evaluate((el) => parseFloat((el as HTMLElement).style.left));
    expect(left).toBeCloseTo(frame.x, 1);
  });

  it('shows whole thumbnails in the slide list, and a table readable on a dark theme, also in its thumbnail', async () => {
    const cell = (id: string, text: string) => ({ blocks: [{ id, type: 'paragraph', content: [{ text }] }] });
    const table = { id: 't', type: 'table', rows: [['Año', 'Costo instalado'], ['2020', '100'], ['2024', '66']].map((cells, r) => ({ cells: cells.map((text, c) => cell(`t${r}${c}`, text)) })) };
    const deck = writePresentationState(
      { ...newDocument('Deck', new Date(0)), kind: 'presentation', blocks: [{ id: 'h', type: 'heading', level: 1, content: [{ text: 'El costo cae' }] }] },
      { theme: SLIDE_THEMES.find((t) => t.id === 'midnight'), extraBlocks: [{ id: 't', slideIndex: 1, block: table, frame: { x: 55, y: 30, width: 36, height: 40, zIndex: 12 } }] },
    );
    // The workspace's default text style (the document editor's).
    await h.page.evaluate((d) => window.nuvraTest.mountPane(d, { fontFamily: 'Nunito Sans', fontSize: '12px', color: '#1f1f1f' }), deck);
    await h.page.waitForSelector('.nuvra-navigator-thumb .nuvra-slide-table');
    const seen = await h.page.evaluate(() => {
      const rgb = (c: string) => c.match(/[\d.]+/g)!.slice(0, 3).map(Number);
      const lum = (v: number[]) => {
        const [r, g, b] = v.map((x) => ((x /= 255) <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4));
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const ratio = (a: string, b: string) => {
        const [hi, lo] = [lum(rgb(a)), lum(rgb(b))].sort((x, y) => y - x);
        return (hi + 0.05) / (lo + 0.05);
      };
      const nav = document.querySelector('.nuvra-navigator')!.getBoundingClientRect();
      const thumb = document.querySelector('.nuvra-navigator-thumb')!.getBoundingClientRect();
      const heading = document.querySelector('.nuvra-navigator h2')!.getBoundingClientRect();
      const cells = (scope: string) =>
        [...document.querySelectorAll(`${scope} .nuvra-slide-table td`)].map((td) => {
          const text = td.querySelector('.nuvra-slide-text')!;
          const style = getComputedStyle(text);
          return { px: parseFloat(style.fontSize), contrast: ratio(style.color, getComputedStyle(td).backgroundColor), lines: text.getBoundingClientRect().height / parseFloat(style.lineHeight === 'normal' ? String(parseFloat(style.fontSize) * 1.2) : style.lineHeight) };
        });
      return { nav: [nav.left, nav.right, nav.width], thumb: [thumb.left, thumb.right, thumb.width, thumb.height], headingInset: heading.left - nav.left, canvas: cells('.pane-stage'), thumbnail: cells('.nuvra-navigator-thumb') };
    });
    expect(seen.nav[2]).toBeGreaterThanOrEqual(200);
    expect(seen.headingInset).toBeGreaterThanOrEqual(8);
    expect(seen.thumb[0]).toBeGreaterThanOrEqual(seen.nav[0]);
    expect(seen.thumb[1]).toBeLessThanOrEqual(seen.nav[1]);
    expect(seen.thumb[2] / seen.thumb[3]).toBeCloseTo(16 / 9, 1);
    for (const c of seen.canvas) {
      expect(c.px).toBeGreaterThanOrEqual(12);
      expect(c.contrast).toBeGreaterThanOrEqual(4.5);
    }
    // The thumbnail draws the table scaled down with the slide, not at a floor size.
    for (const c of seen.thumbnail) expect(c.px).toBeLessThan(seen.canvas[0].px / 2);
    // A word per line at most: "Costo instalado" takes one or two lines, never one letter per line.
    for (const c of [...seen.canvas, ...seen.thumbnail]) expect(c.lines).toBeLessThan(2.5);
  });
});
