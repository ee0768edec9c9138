// The document header and its ribbons in the real window: formatting that
// survives saving, reopening and a Word export; tables and pictures; page
// setup seen in the PDF; the running header typed in place.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { useCases } from './harness';
import { Keys } from './webdriver';
import { pdfInfo, wordParagraphsWithRuns, wordPictures, wordTables, writePng } from './tools';

const openCase = useCases();

const SURFACE = '[data-testid="paged-editor-surface"]';
const STATUS = '[data-testid="status-line"]';
const SAVE_MENU = '[role="menu"][aria-label="Elige el formato"]';
const RIBBON_TABS = '[role="tablist"][aria-label="Cinta de opciones"]';

async function newDocument(app: AppWindow): Promise<void> {
  await app.click('Nuvra Docs');
  await app.waitForScreen('editor');
  await app.clickCss(SURFACE);
}

async function statusShows(app: AppWindow, text: string): Promise<void> {
  await app.until(`the status "${text}"`, `return document.querySelector(arguments[0])?.textContent.includes(arguments[1]);`, STATUS, text);
}

async function chooseInSaveMenu(app: AppWindow, name: string): Promise<void> {
  await app.click('Guardar y exportar');
  await app.click(await app.control(name, SAVE_MENU));
}

async function ribbonTab(app: AppWindow, name: string): Promise<void> {
  await app.click(await app.control(name, RIBBON_TABS));
}

// A native picker (colour, list) answering with a value, as its dialog would.
async function pick(app: AppWindow, css: string, value: string, event: 'input' | 'change'): Promise<void> {
  await app.element(css);
  await app.session.execute(
    `const el = document.querySelector(arguments[0]);
     const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]);
     el.dispatchEvent(new Event(arguments[2], { bubbles: true }));`,
    css,
    value,
    event,
  );
}

// What the first list item of the editor shows.
const FORMATTED = `
  const item = document.querySelector(arguments[0] + ' ul > li > p');
  if (!item) return null;
  const styled = [...item.querySelectorAll('span[style]')].map((s) => s.getAttribute('style')).join(';');
  const mark = item.querySelector('mark')?.getAttribute('style') ?? '';
  return { text: item.textContent, align: item.style.textAlign, bold: !!item.querySelector('strong'), styled, mark };`;

describe('document ribbons', () => {
  it('formats a paragraph through the ribbon and keeps it through save, reopen, a Word export and its reopening', async () => {
    const c = await openCase('ribbon-format');
    const app = await c.launchSignedIn();
    await newDocument(app);
    await app.type(SURFACE, 'Informe anual del ñandú');
    await app.pressControl('a');

    await app.click('Negrita');
    await app.fill('input[aria-label="Tamaño de fuente"]', '20');
    await app.press(Keys.Enter);
    await pick(app, 'input[aria-label="Color de fuente"]', '#c00000', 'input');
    await pick(app, 'input[aria-label="Color de resaltado"]', '#ffeb3b', 'input');
    await app.click('Viñetas');
    await app.click('Centro');

    type Seen = { text: string; align: string; bold: boolean; styled: string; mark: string };
    const shown = async () => app.until<Seen>('the formatted list item', FORMATTED, SURFACE);
    const check = (seen: Seen) => {
      expect(seen.text).toBe('Informe anual del ñandú');
      expect(seen.align).toBe('center');
      expect(seen.bold).toBe(true);
      expect(seen.styled).toMatch(/font-size: 20px/);
      expect(seen.styled).toMatch(/color: (#c00000|rgb\(192, 0, 0\))/);
      expect(seen.mark).toMatch(/background-color: (#ffeb3b|rgb\(255, 235, 59\))/i);
    };
    await app.until('every format applied', `const r = (() => { ${FORMATTED} })(); return r && r.bold && r.align === 'center' && /20px/.test(r.styled) && /color/.test(r.styled) && r.mark;`, SURFACE);
    check(await shown());
    // The ribbon shows what the selection carries.
    expect(await app.session.execute<string>(`return document.querySelector('button[aria-label="Negrita"]').getAttribute('aria-pressed');`)).toBe('true');
    // Inline code typed as Markdown, after the item.
    await app.press(Keys.End);
    await app.press(Keys.Enter);
    await app.press('`');
    await app.type(SURFACE, 'abrir()`');
    const code = () => app.until<string>('the inline code', `return document.querySelector(arguments[0] + ' code')?.textContent || null;`, SURFACE);
    expect(await code()).toBe('abrir()');

    const saved = c.file('Informe.nuvradoc');
    c.answerNextDialog(saved);
    await app.click('Guardar');
    await statusShows(app, 'Documento Nuvra guardado');
    const native = readFileSync(saved, 'utf8');
    expect(native).toContain('"bold"');
    expect(native).toContain('20px');
    expect(native).toContain('center');
    expect(native).toContain('"code"');

    await app.click(await app.element('[role="tab"][aria-selected="true"] [aria-label^="Cerrar "]'));
    await app.waitForScreen('home');
    await app.click(await app.element(`section[aria-label="Recientes"] button[title="${saved}"]`));
    await app.waitForScreen('editor');
    check(await shown());

    const word = c.file('Informe.docx');
    c.answerNextDialog(word);
    await chooseInSaveMenu(app, 'Exportar DOCX');
    await statusShows(app, 'DOCX exportado');
    const paragraph = wordParagraphsWithRuns(word).find((p) => p.text === 'Informe anual del ñandú');
    expect(paragraph).toBeDefined();
    expect(paragraph!.alignment).toBe('CENTER');
    expect(paragraph!.numbered).toBe(true);
    for (const run of paragraph!.runs.filter((r) => r.text.trim())) {
      expect(run.bold).toBe(true);
      expect(run.size).toBe(15);
      expect(run.color).toBe('C00000');
    }

    // The Word file opened again shows what was set.
    await app.click(await app.element('[role="tab"][aria-selected="true"] [aria-label^="Cerrar "]'));
    await app.waitForScreen('home');
    c.answerNextDialog(word);
    await app.click('Abrir archivo');
    await app.waitForScreen('editor');
    check(await shown());
    expect(await code()).toBe('abrir()');
    expect(c.pendingAnswers()).toEqual([]);
  });

  it('inserts a 3 × 3 table and a picture from the Insert ribbon', async () => {
    const c = await openCase('ribbon-insert');
    const app = await c.launchSignedIn();
    await newDocument(app);
    await app.type(SURFACE, 'Resultados del trimestre');
    await ribbonTab(app, 'Insertar');

    const picture = c.file('foto.png');
    writePng(picture, 80, 60);
    await app.type('input[type="file"][aria-label="Archivo de imagen"]', picture);
    await app.until('the inserted picture', `return !!document.querySelector(arguments[0] + ' img[alt="foto.png"][src^="data:image/png;base64,"]');`, SURFACE);

    await app.click('Tabla');
    await app.until('a 3 × 3 table', `const t = document.querySelector(arguments[0] + ' table'); return !!t && t.querySelectorAll('tr').length === 3 && [...t.querySelectorAll('tr')].every((r) => r.children.length === 3);`, SURFACE);
    // Inside the table the ribbon offers its operations.
    await app.control('Insertar fila debajo');

    const word = c.file('Tabla.docx');
    c.answerNextDialog(word);
    await chooseInSaveMenu(app, 'Exportar DOCX');
    await statusShows(app, 'DOCX exportado');
    expect(wordTables(word)).toEqual([{ rows: 3, columns: 3 }]);
    // The picture keeps its natural size: 80 × 60 px at 9525 EMU each.
    expect(wordPictures(word)).toEqual([{ width: 80 * 9525, height: 60 * 9525 }]);
    expect(spawnSync('unzip', ['-l', word], { encoding: 'utf8' }).stdout).toMatch(/word\/media\/\S+\.png/);
  });

  it('changes the page setup, seen in the PDF export, and edits the running header in place', async () => {
    const c = await openCase('ribbon-layout');
    const app = await c.launchSignedIn();
    await newDocument(app);
    await app.type(SURFACE, 'Contenido de la página');
    await ribbonTab(app, 'Disposición');

    await app.click('Tamaño');
    await pickLabelled(app, 'Tamaño de papel', 'a4');
    await pickLabelled(app, 'Orientación', 'landscape');
    await app.click('Aplicar');
    await app.until('the landscape A4 page', `const s = document.querySelector('[data-page-flow-surface="true"]'); return s && s.getAttribute('data-page-size') === 'a4' && s.getAttribute('data-orientation') === 'landscape';`);

    await ribbonTab(app, 'Disposición');
    await app.click('Encabezado');
    await app.type('#page-header-text', 'Informe trimestral');
    await app.press(Keys.Escape);
    await app.until('the header on the page', `return [...document.querySelectorAll('.nuvra-page-header')].some((h) => h.textContent === 'Informe trimestral');`);

    const saved = c.file('Pagina.nuvradoc');
    c.answerNextDialog(saved);
    await app.click('Guardar');
    await statusShows(app, 'Documento Nuvra guardado');
    const layout = JSON.parse(readFileSync(saved, 'utf8')).layout;
    expect(layout).toMatchObject({ pageSize: 'a4', orientation: 'landscape', headerText: 'Informe trimestral' });

    const pdf = c.file('Pagina.pdf');
    c.answerNextDialog(pdf);
    await chooseInSaveMenu(app, 'Exportar PDF');
    await statusShows(app, 'PDF exportado');
    const [width, height] = pdfInfo(pdf)['Page size'].match(/[\d.]+/g)!.map(Number);
    // A4 across: 297 × 210 mm.
    expect(Math.round(width)).toBe(842);
    expect(Math.round(height)).toBe(595);
  });
});

// The page setup's select whose label reads `label`.
async function pickLabelled(app: AppWindow, label: string, value: string): Promise<void> {
  await app.until(`the field ${label}`, `return [...document.querySelectorAll('[role="dialog"] label span')].some((s) => s.textContent === arguments[0]);`, label);
  await app.session.execute(
    `const field = [...document.querySelectorAll('[role="dialog"] label')].find((l) => l.querySelector('span')?.textContent === arguments[0]);
     const el = field.querySelector('select');
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(el, arguments[1]);
     el.dispatchEvent(new Event('change', { bubbles: true }));`,
    label,
    value,
  );
}
