import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { newDocument } from '../src/document/nativeDocument';
import { writePresentationState, type PresentationState } from '../src/slides/presentationState';
import { openHarness, type BrowserHarness } from './harness';

type Api = { mount(document: unknown): void; state(): PresentationState; commits: number };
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
});
