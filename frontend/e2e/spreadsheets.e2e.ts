// A new spreadsheet: numbers and a formula typed into cells, saved and
// reopened; and exported to Excel from a Spanish desktop.
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { createBlankSpreadsheetDocument } from '../src/spreadsheet/workbookModel';
import type { AppWindow } from './app';
import { useCases } from './harness';
import { Keys } from './webdriver';

const openCase = useCases();

const STATUS = '[data-testid="status-line"]';
const cell = (address: string) => `[data-cell-address="${address}"]`;

async function enter(app: AppWindow, address: string, text: string): Promise<void> {
  await app.clickCss(cell(address));
  await app.session.typeKeys(text + Keys.Enter);
}

const cellText = (app: AppWindow, address: string) => app.textOf(cell(address)).then((text) => text.trim());

// What openpyxl reads in the first sheet: address → value (formulas as text).
function workbookValues(path: string): Record<string, string | number | boolean> {
  const script = 'import json, openpyxl, sys\nws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\nprint(json.dumps({c.coordinate: c.value for row in ws.iter_rows() for c in row if c.value is not None}))';
  const r = spawnSync('/usr/bin/python3', ['-c', script, path], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`openpyxl could not read ${path}: ${r.stderr}`);
  return JSON.parse(r.stdout) as Record<string, string | number | boolean>;
}

const SPANISH = 'es_ES.UTF-8';

describe('spreadsheets', () => {
  it('computes a typed formula and keeps values and formula through save and reopen', async () => {
    const c = await openCase('sheet');
    const app = await c.launchSignedIn();
    // A first workbook to start from: home offers no spreadsheet card.
    const first = c.file('Cuentas.nuvradoc');
    writeFileSync(first, JSON.stringify(createBlankSpreadsheetDocument('Cuentas')));
    c.answerNextDialog(first);
    await app.click('Abrir archivo');
    await app.element(cell('A1'));

    await app.click('Nuevo documento');
    await app.until('a second tab', `return document.querySelectorAll('[role="tablist"][aria-label="Documentos abiertos"] [role="tab"]').length === 2;`);
    await enter(app, 'A1', '12');
    await enter(app, 'A2', '30.5');
    await enter(app, 'A3', '=A1+A2*2');
    await app.until('the computed value', `return document.querySelector(arguments[0])?.textContent.trim() === '73';`, cell('A3'));

    const path = c.file('Presupuesto.nuvradoc');
    c.answerNextDialog(path);
    await app.click('Guardar');
    await app.until('the save to finish', `return document.querySelector(arguments[0])?.textContent.includes('Documento Nuvra guardado');`, STATUS);
    await app.click(await app.element('[role="tab"][aria-selected="true"] [aria-label^="Cerrar "]'));
    await app.click('Ir a inicio');
    await app.waitForScreen('home');
    await app.click(await app.element(`section[aria-label="Recientes"] button[title="${path}"]`));
    await app.until('the reopened formula value', `return document.querySelector(arguments[0])?.textContent.trim() === '73';`, cell('A3'));
    expect(await cellText(app, 'A1')).toBe('12');
    await app.clickCss(cell('A3'));
    await app.until('the formula in the formula bar', `return document.querySelector('[aria-label="Barra de fórmulas"]')?.value === '=A1+A2*2';`);
    expect(c.pendingAnswers()).toEqual([]);
  });

  it('exports typed decimals as numbers and Spanish function names as the file format\'s on a Spanish desktop', async () => {
    // GTK takes the locale from the environment; without it the case would prove nothing.
    expect(spawnSync('locale', ['-a'], { encoding: 'utf8' }).stdout.split('\n')).toContain('es_ES.utf8');
    const c = await openCase('sheet-es', { env: { LANG: SPANISH, LC_ALL: SPANISH } });
    const app = await c.launchSignedIn();
    const book = c.file('Gastos.nuvradoc');
    writeFileSync(book, JSON.stringify(createBlankSpreadsheetDocument('Gastos')));
    c.answerNextDialog(book);
    await app.click('Abrir archivo');
    await app.element(cell('A1'));

    const typed: [string, string][] = [
      ['A1', '007'], ['B2', '2.5'], ['B3', '1.75'], ['B4', '-3.25'], ['B5', '0.5'], ['B6', '0'],
      ['B7', '=PROMEDIO(B2:B4)'], ['B8', '=SUMA(B2:B4;B5)'],
    ];
    for (const [address, text] of typed) await enter(app, address, text);
    await app.until('the computed sum', `return document.querySelector(arguments[0])?.textContent.trim() === '1.5';`, cell('B8'));

    const exported = c.file('Gastos.xlsx');
    c.answerNextDialog(exported);
    await app.click('Exportar a Excel');
    await app.until('the export to finish', `return document.querySelector('.nuvra-sheet__status')?.textContent === 'XLSX exportado';`);
    expect(workbookValues(exported)).toEqual({
      A1: '007', B2: 2.5, B3: 1.75, B4: -3.25, B5: 0.5, B6: 0, B7: '=AVERAGE(B2:B4)', B8: '=SUM(B2:B4,B5)',
    });
    expect(c.pendingAnswers()).toEqual([]);
  });
});
