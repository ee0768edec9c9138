// A diagram drawn in the real window: made from home, labelled with accents,
// saved, closed and reopened from recents, and exported to every format an
// outside reader can check, with nothing loaded from outside the app.
import { readFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { inflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { useCases } from './harness';
import { pdfInfo } from './tools';
import { Keys } from './webdriver';

const openCase = useCases();

const STATUS = '[data-testid="status-line"]';
const CANVAS = '.excalidraw canvas.interactive';
const SAVE_MENU = '[role="menu"][aria-label="Elige el formato"]';

interface SceneElement {
  id: string;
  type: string;
  x: number;
  y: number;
  width: number;
  height: number;
  text?: string;
  isDeleted?: boolean;
}

async function chooseInSaveMenu(app: AppWindow, name: string): Promise<void> {
  await app.click(await app.element('.nuvra-appbar button[aria-haspopup="menu"]'));
  await app.click(await app.control(name, SAVE_MENU));
}

async function statusShows(app: AppWindow, text: string): Promise<void> {
  await app.until(`the status "${text}"`, `return document.querySelector(arguments[0])?.textContent.includes(arguments[1]);`, STATUS, text);
}

function sceneOf(json: string): SceneElement[] {
  const elements = JSON.parse(json).elements as SceneElement[];
  return elements.filter((element) => !element.isDeleted);
}

const summary = (elements: SceneElement[]) => elements.map((e) => ({ id: e.id, type: e.type, text: e.text })).sort((a, b) => a.id.localeCompare(b.id));

// Width and height of a PNG whose image data inflates to the size they give.
function decodedPngSize(path: string): { width: number; height: number } {
  const bytes = readFileSync(path);
  expect(bytes.subarray(1, 4).toString('latin1')).toBe('PNG');
  let at = 8;
  let width = 0;
  let height = 0;
  let bitsPerPixel = 0;
  const data: Buffer[] = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.subarray(at + 4, at + 8).toString('latin1');
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[body[9]] ?? 0;
      bitsPerPixel = channels * body[8];
    } else if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  expect(inflateSync(Buffer.concat(data)).length).toBe(height * (1 + Math.ceil((width * bitsPerPixel) / 8)));
  return { width, height };
}

function svgSize(path: string): { width: number; height: number } {
  const r = spawnSync('/usr/bin/python3', ['-c', 'import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); print(r.tag, r.get("width"), r.get("height"))', path], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`the SVG does not parse: ${r.stderr}`);
  const [tag, width, height] = r.stdout.trim().split(' ');
  expect(tag).toBe('{http://www.w3.org/2000/svg}svg');
  return { width: Number(width), height: Number(height) };
}

describe('diagrams', () => {
  it('draws, labels, saves, reopens from recents and exports the same scene', async () => {
    const c = await openCase('diagram');
    const app = await c.launchSignedIn();
    // Every text the status line shows, in order, so a repeated text counts.
    await app.session.execute(
      `window.__statuses = []; new MutationObserver(() => { const t = document.querySelector(arguments[0])?.textContent; if (t && t !== window.__statuses.at(-1)) window.__statuses.push(t); }).observe(document.body, { subtree: true, childList: true, characterData: true });`,
      STATUS,
    );
    await app.session.execute(
      `window.__refused = []; document.addEventListener('securitypolicyviolation', (e) => window.__refused.push(e.violatedDirective + ' ' + e.blockedURI + ' at ' + e.sourceFile + ':' + e.lineNumber));`,
    );

    await app.click('Nuvra Diagrams');
    await app.waitForScreen('editor');
    const canvas = await app.element(CANVAS);
    await app.click('Rectángulo (2)');
    await app.session.drag(canvas, { x: -300, y: -120 }, { x: -100, y: -20 });
    await app.click('Conector (5)');
    await app.session.drag(canvas, { x: -90, y: -70 }, { x: 120, y: -70 });
    await app.click('Texto (8)');
    await app.session.drag(canvas, { x: 150, y: -80 }, { x: 150, y: -80 });
    await app.element('textarea.excalidraw-wysiwyg');
    await app.session.typeKeys('Decisión ñandú');
    await app.press(Keys.Escape);
    // The engine speaks Spanish, also where its own Spanish stops short.
    await app.until('the font picker in Spanish', `return document.querySelector('[data-testid="font-family-show-fonts"]')?.getAttribute('title') === 'Mostrar el selector de fuente';`);

    // The help: focus kept inside and given back, and its Escape never
    // reaches the engine (whose key handler sits on the document).
    await app.click('Rectángulo (2)');
    await app.session.execute(`window.__engineEscapes = 0; document.addEventListener('keydown', (e) => { if (e.key === 'Escape') window.__engineEscapes++; });`);
    await app.click('Abrir ayuda de Nuvra Diagrams');
    const HELP = '.nuvra-diagram .nuvra-modal-panel[role="dialog"]';
    await app.until('the help, focused', `const d = document.querySelector(arguments[0]); return !!d && d.contains(document.activeElement);`, HELP);
    expect(await app.session.execute<string>(`return document.getElementById(document.querySelector(arguments[0]).getAttribute('aria-labelledby')).textContent;`, HELP)).toBe('Atajos y ayuda');
    for (let i = 0; i < 3; i++) await app.press(Keys.Tab);
    expect(await app.session.execute<boolean>(`return document.querySelector(arguments[0]).contains(document.activeElement);`, HELP)).toBe(true);
    await app.press(Keys.Escape);
    await app.until('the help closed', `return !document.querySelector(arguments[0]);`, HELP);
    expect(await app.session.execute(`return [window.__engineEscapes, document.activeElement?.getAttribute('aria-label'), document.querySelector('[aria-label="Rectángulo (2)"]')?.getAttribute('aria-pressed')];`)).toEqual([
      0,
      'Abrir ayuda de Nuvra Diagrams',
      'true',
    ]);
    await app.click('Seleccionar (1)');
    await app.until('the tab marked as changed', `return document.querySelector('[data-testid="save-state"]')?.textContent === 'Cambios pendientes';`);

    const saved = c.file('Flujo.nuvradoc');
    c.answerNextDialog(saved);
    await chooseInSaveMenu(app, 'Guardar');
    await statusShows(app, 'Documento Nuvra guardado');
    const document = JSON.parse(readFileSync(saved, 'utf8'));
    expect(document.kind).toBe('diagram');
    const payload = document.extensions['nuvra.diagram'];
    expect(payload.schemaVersion).toBe(1);
    const drawn = sceneOf(payload.scene);
    expect(drawn.map((e) => e.type).sort()).toEqual(['arrow', 'rectangle', 'text']);
    expect(drawn.find((e) => e.type === 'text')?.text).toBe('Decisión ñandú');

    await app.click(await app.element('[role="tab"][aria-selected="true"] [aria-label^="Cerrar "]'));
    await app.waitForScreen('home');
    await app.click(await app.element(`section[aria-label="Recientes"] button[title="${saved}"]`));
    await app.waitForScreen('editor');
    await app.element(CANVAS);
    expect(await app.textOf('[data-testid="save-state"]')).toBe('Guardado');

    // The reopened engine holds the saved scene.
    const file = c.file('Flujo.excalidraw');
    c.answerNextDialog(file);
    await chooseInSaveMenu(app, 'Exportar Excalidraw');
    await statusShows(app, 'EXCALIDRAW exportado');
    expect(summary(sceneOf(readFileSync(file, 'utf8')))).toEqual(summary(drawn));

    // Image exports: the drawing's box with 32 px on every side.
    const left = Math.min(...drawn.map((e) => e.x));
    const right = Math.max(...drawn.map((e) => e.x + e.width));
    const top = Math.min(...drawn.map((e) => e.y));
    const bottom = Math.max(...drawn.map((e) => e.y + e.height));
    const png = c.file('Flujo.png');
    c.answerNextDialog(png);
    await chooseInSaveMenu(app, 'Exportar PNG');
    await statusShows(app, 'PNG exportado');
    const pngSize = decodedPngSize(png);
    expect(pngSize.width).toBeGreaterThanOrEqual(Math.floor(right - left) + 64);
    expect(pngSize.width).toBeLessThanOrEqual(Math.ceil(right - left) + 64 + 24);
    expect(pngSize.height).toBeGreaterThanOrEqual(Math.floor(bottom - top) + 64);

    const svg = c.file('Flujo.svg');
    c.answerNextDialog(svg);
    await chooseInSaveMenu(app, 'Exportar SVG');
    await statusShows(app, 'SVG exportado');
    expect(svgSize(svg)).toEqual(pngSize);
    expect(readFileSync(svg, 'utf8')).toContain('Decisión ñandú');

    const pdf = c.file('Flujo.pdf');
    c.answerNextDialog(pdf);
    await chooseInSaveMenu(app, 'Exportar PDF');
    await statusShows(app, 'PDF exportado');
    expect(pdfInfo(pdf).Pages).toBe('1');

    // Printing a diagram tab exports the drawing, not an empty text page.
    const printed = c.file('Impreso.pdf');
    c.answerNextDialog(printed);
    await app.clickCss(CANVAS);
    await app.pressControl('p');
    await app.until('a second PDF export', `return window.__statuses.filter((t) => t.includes('PDF exportado')).length === 2;`);
    expect(pdfInfo(printed).Pages).toBe('1');
    const words = spawnSync('pdftotext', [printed, '-'], { encoding: 'utf8' });
    expect(words.stdout).toContain('Decisión ñandú');

    expect(c.pendingAnswers()).toEqual([]);
    // Nothing was asked of anywhere but the application's own files.
    expect(await app.session.execute<string[]>('return window.__refused;')).toEqual([]);
    const fetched = await app.session.execute<string[]>(`return performance.getEntriesByType('resource').map((entry) => entry.name);`);
    expect(fetched.filter((url) => !/^(nuvra:|data:|blob:)/.test(url))).toEqual([]);
    // The hand-drawn face came from the bundle, its only source.
    const faces = await app.session.execute<string[]>(`return [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family);`);
    expect(faces.some((family) => family.includes('Excalifont'))).toBe(true);
  });
});
