import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type BrowserHarness } from './harness';

declare const window: { nuvraTest: { mount(cells: number): () => void; changes: unknown[] } };

let h: BrowserHarness;
beforeAll(async () => {
  h = await openHarness({ kind: 'entry', entry: 'browser-tests/spreadsheetEntry.tsx' });
});
afterAll(async () => {
  await h?.close();
});

describe('spreadsheet editor in Chromium', () => {
  it('types values and a formula into the grid and shows the worker-computed value', async () => {
    const { page } = h;
    await page.evaluate(() => {
      (window as unknown as { unmount: () => void }).unmount = window.nuvraTest.mount(0);
    });
    const grid = page.getByRole('region', { name: 'Hoja de cálculo Hoja 1' });
    await page.locator('[data-cell-address="A1"]').click();
    await page.keyboard.type('40');
    await page.keyboard.press('Enter');
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    // Point at A1 and A2 with the arrows while typing the formula.
    await page.keyboard.type('=SUMA(');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Shift+ArrowDown');
    await page.keyboard.type(';8)');
    expect(await page.locator('.nuvra-sheet__cell-input').inputValue()).toBe('=SUMA(A1:A2;8)');
    expect(await page.locator('[data-cell-address="A2"]').getAttribute('data-reference-color')).toBe('0');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.locator('[data-cell-address="A3"]').textContent()).toBe('50');
    expect(await grid.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.locator('[data-cell-address="A1"]').dblclick();
    await page.keyboard.press('Control+a');
    await page.keyboard.type('100');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.locator('[data-cell-address="A3"]').textContent()).toBe('110');
    await expect.poll(() => page.evaluate(() => window.nuvraTest.changes.length)).toBeGreaterThan(0);
    await page.evaluate(() => (window as unknown as { unmount: () => void }).unmount());
  });

  it('draws a large sheet on a canvas and still selects by clicking', async () => {
    const { page } = h;
    await page.evaluate(() => {
      (window as unknown as { unmount: () => void }).unmount = window.nuvraTest.mount(10_000);
    });
    const grid = page.getByRole('region', { name: 'Hoja de cálculo Hoja 1' });
    expect(await grid.getAttribute('data-grid-renderer')).toBe('canvas');
    expect(await page.locator('[data-cell-address]').count()).toBe(0);
    const box = (await grid.boundingBox())!;
    // Row header 44 px, rows 27 px, columns 118 px: the middle of C4.
    await page.mouse.click(box.x + 44 + 118 * 2 + 50, box.y + 27 * 4 + 13);
    expect(await page.locator('.nuvra-sheet__address').textContent()).toBe('C4');
    await page.evaluate(() => (window as unknown as { unmount: () => void }).unmount());
  });
});
