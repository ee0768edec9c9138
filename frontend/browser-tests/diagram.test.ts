import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { diagramEngineAssets } from '../src/diagram/engineAssetsPlugin';
import { openHarness, type BrowserHarness } from './harness';

interface ExportCall {
  method: string;
  args: string[];
}
declare const window: { nuvraTest: { mount(theme?: string): void; scenes: string[]; exportsMade: ExportCall[]; statuses: string[] } };

let h: BrowserHarness;
const requests: string[] = [];

beforeAll(async () => {
  h = await openHarness({ kind: 'entry', entry: 'browser-tests/diagramEntry.tsx', plugins: [diagramEngineAssets()] });
  // Every request from the first one on, including the page itself.
  h.page.on('request', (request) => requests.push(request.url()));
  await h.page.reload();
  await h.page.waitForFunction(() => 'nuvraTest' in window);
}, 180000);
afterAll(async () => {
  await h?.close();
});

type Element = { type: string; width: number; height: number; x: number; y: number; text?: string; containerId?: string | null; id: string };
const lastScene = () => h.page.evaluate(() => window.nuvraTest.scenes.at(-1) ?? '');
const elementsOf = (scene: string): Element[] => (scene ? JSON.parse(scene).elements : []);

// Chooses an export and waits for the call it hands to the backend.
async function exportThrough(name: string): Promise<ExportCall> {
  const before = await h.page.evaluate(() => window.nuvraTest.exportsMade.length);
  await chooseInSaveMenu(name);
  await expect
    .poll(async () => ((await h.page.evaluate(() => window.nuvraTest.exportsMade.length)) > before ? 'called' : await h.page.evaluate(() => window.nuvraTest.statuses.at(-1))), { timeout: 60000 })
    .toBe('called');
  return h.page.evaluate((i) => window.nuvraTest.exportsMade[i], before);
}

async function chooseInSaveMenu(name: string) {
  await h.page.getByRole('button', { name: 'Guardar', exact: true }).click();
  await h.page.getByRole('menu', { name: 'Elige el formato' }).getByRole('menuitem', { name: new RegExp(`^${name}`) }).click();
}

describe('diagram workspace in Chromium', () => {
  it('draws, labels with accents, exports PNG and SVG with padding, and loads nothing from elsewhere', async () => {
    const page = h.page;
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.evaluate(() => window.nuvraTest.mount('light'));
    await page.waitForSelector('.excalidraw canvas.interactive');
    await expect.poll(() => page.getByRole('toolbar', { name: 'Herramientas de diagrama' }).isVisible()).toBe(true);

    // Exporting the empty canvas only asks for an element.
    await chooseInSaveMenu('Exportar PNG');
    await expect.poll(() => page.evaluate(() => window.nuvraTest.statuses.at(-1))).toBe('Agrega al menos un elemento antes de exportar.');

    await page.getByRole('button', { name: 'Rectángulo (2)' }).click();
    await expect.poll(() => page.getByRole('button', { name: 'Rectángulo (2)' }).getAttribute('aria-pressed')).toBe('true');
    const stage = (await page.locator('.excalidraw canvas.interactive').boundingBox())!;
    const x0 = stage.x + 400;
    const y0 = stage.y + 300;
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.mouse.move(x0 + 100, y0 + 50, { steps: 5 });
    await page.mouse.move(x0 + 200, y0 + 100, { steps: 5 });
    await page.mouse.up();
    await expect.poll(async () => elementsOf(await lastScene()).map((e) => [e.type, e.width, e.height])).toEqual([['rectangle', 200, 100]]);
    // Nothing was written before the user drew: the first scene has the rectangle.
    const first = await page.evaluate(() => window.nuvraTest.scenes[0]);
    expect(elementsOf(first).map((e) => e.type)).toEqual(['rectangle']);

    // A label typed into the shape keeps its accents, and "?" is typed, not help.
    await page.mouse.dblclick(x0 + 100, y0 + 50);
    await page.waitForSelector('textarea.excalidraw-wysiwyg');
    await page.keyboard.type('Decisión ñandú?');
    await page.keyboard.press('Escape');
    await expect
      .poll(async () => elementsOf(await lastScene()).filter((e) => e.type === 'text').map((e) => e.text))
      .toEqual(['Decisión ñandú?']);
    expect(await page.getByRole('dialog', { name: 'Atajos y ayuda' }).count()).toBe(0);

    // "?" on the canvas opens the workspace's help instead of the engine's.
    await page.mouse.click(stage.x + 150, stage.y + stage.height - 150);
    await page.keyboard.press('?');
    await expect.poll(() => page.getByRole('dialog', { name: 'Atajos y ayuda' }).isVisible()).toBe(true);
    expect(await page.locator('.excalidraw .HelpDialog').count()).toBe(0);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByRole('dialog', { name: 'Atajos y ayuda' }).count()).toBe(0);

    // PNG: the drawing's box plus 32 px of background on every side.
    const [format, dataUrl, title] = (await exportThrough('Exportar PNG')).args;
    expect([format, title]).toEqual(['png', 'Flujo de acción']);
    expect(dataUrl.startsWith('data:image/png;base64,')).toBe(true);
    const png = await page.evaluate(async (url) => {
      const image = new Image();
      image.src = url;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const ctx = canvas.getContext('2d')!;
      ctx.drawImage(image, 0, 0);
      const row = ctx.getImageData(0, Math.floor(canvas.height / 2), canvas.width, 1).data;
      const background = Array.from(row.slice(0, 3));
      const inked: number[] = [];
      for (let x = 0; x < canvas.width; x++) {
        const d = Math.abs(row[x * 4] - background[0]) + Math.abs(row[x * 4 + 1] - background[1]) + Math.abs(row[x * 4 + 2] - background[2]);
        if (d > 60) inked.push(x);
      }
      return { width: canvas.width, height: canvas.height, background, firstInk: inked[0], lastInk: inked.at(-1) };
    }, dataUrl);
    expect([png.width, png.height]).toEqual([264, 164]);
    expect(png.background).toEqual([248, 250, 252]);
    expect(png.firstInk).toBeGreaterThanOrEqual(28);
    expect(png.firstInk).toBeLessThanOrEqual(36);
    expect(png.lastInk).toBeGreaterThanOrEqual(264 - 36);
    expect(png.lastInk).toBeLessThanOrEqual(264 - 28);
    await expect.poll(() => page.evaluate(() => window.nuvraTest.statuses.slice(-2))).toEqual(['Exportando PNG...', 'PNG exportado']);

    // SVG: the same box and the label's text in the hand-drawn face, named
    // but not inlined (the engine's inliner needs code built at run time,
    // which the window's policy refuses).
    const [svgFormat, svgText] = (await exportThrough('Exportar SVG')).args;
    expect(svgFormat).toBe('svg');
    const svg = await page.evaluate((text) => {
      const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
      const root = doc.documentElement;
      return { tag: root.tagName, error: doc.querySelector('parsererror') !== null, width: root.getAttribute('width'), height: root.getAttribute('height'), text: Array.from(root.querySelectorAll('text')).map((t) => t.textContent).join(' ') };
    }, svgText);
    expect(svg).toEqual({ tag: 'svg', error: false, width: '264', height: '164', text: 'Decisión ñandú?' });
    expect(svgText).toMatch(/font-family="Excalifont/);
    expect(svgText).not.toContain('@font-face');

    // PDF: the SVG inside a print page.
    const pdf = await exportThrough('Exportar PDF');
    expect(pdf.method).toBe('saveDocumentPdf');
    const [html, pdfTitle] = pdf.args;
    expect(pdfTitle).toBe('Flujo de acción');
    expect(html).toContain('<title>Flujo de acción</title>');
    expect(html).toContain('<body><svg');

    // A swatch changes the scene's background.
    await page.getByRole('button', { name: 'Abrir opciones del lienzo' }).click();
    await page.getByRole('menuitemradio', { name: 'Usar fondo #fff7f5' }).click();
    await expect.poll(async () => JSON.parse(await lastScene()).appState.viewBackgroundColor).toBe('#fff7f5');
    await expect.poll(() => page.getByRole('menuitemradio', { name: 'Usar fondo #fff7f5' }).getAttribute('aria-checked')).toBe('true');

    // The library button is hidden.
    await expect.poll(() => page.locator('.excalidraw button:visible, .excalidraw label:visible').evaluateAll((els) => els.filter((el) => /^(library|biblioteca)$/i.test((el.textContent ?? '').trim())).length)).toBe(0);

    const origin = new URL(h.baseUrl).origin;
    const outside = requests.filter((url) => !url.startsWith('data:') && !url.startsWith('blob:') && new URL(url).origin !== origin);
    expect(outside).toEqual([]);
    expect(requests.some((url) => url.startsWith(`${origin}/assets/diagram-engine/fonts/Excalifont/`))).toBe(true);
  });
});
