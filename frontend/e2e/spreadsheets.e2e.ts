// A new spreadsheet: numbers and a formula typed into cells, saved and reopened.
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
});
