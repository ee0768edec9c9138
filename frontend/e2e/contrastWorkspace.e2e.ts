// Readability of the other editors in the real window, in both themes: a
// spreadsheet with numbers and a formula, the PDF reader with a page drawn,
// and a diagram with a shape.
import { copyFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { createBlankSpreadsheetDocument } from '../src/spreadsheet/workbookModel';
import type { AppWindow } from './app';
import { currentTheme, Findings, toggleTheme } from './axe';
import { useCases } from './harness';
import { repoRoot } from './paths';
import { Keys } from './webdriver';

const openCase = useCases();

const cell = (address: string) => `[data-cell-address="${address}"]`;
const CLOSE_TAB = '[role="tab"][aria-selected="true"] [aria-label^="Cerrar "]';

// Closes the tab, dropping its changes if it asks.
async function closeTab(app: AppWindow): Promise<void> {
  await app.click(await app.element(CLOSE_TAB));
  const asked = await app.until<string>('home or the question', `return document.querySelector('.nuvra-modal-panel') ? 'asked' : document.querySelector('.nuvra-shell[data-screen="home"]') ? 'home' : null;`);
  if (asked === 'asked') await app.click(await app.control('Eliminar cambios', '.nuvra-modal-panel'));
  await app.waitForScreen('home');
}

async function spreadsheet(app: AppWindow, file: string, findings: Findings): Promise<void> {
  app.testCase.answerNextDialog(file);
  await app.click('Abrir archivo');
  await app.element(cell('A1'));
  for (const [address, text] of [['A1', 'Gastos'], ['B1', '12'], ['B2', '30.5'], ['B3', '=B1+B2']]) {
    await app.clickCss(cell(address));
    await app.session.typeKeys(text + Keys.Enter);
  }
  await app.until('the computed value', `return document.querySelector(arguments[0])?.textContent.trim() === '42.5';`, cell('B3'));
  await app.clickCss(cell('B3'));
  await findings.check(app, 'spreadsheet');
  await closeTab(app);
}

async function pdfReader(app: AppWindow, file: string, findings: Findings): Promise<void> {
  app.testCase.answerNextDialog(file);
  await app.click('Leer PDF');
  await app.waitForScreen('editor');
  // The page's text is on its canvas: some pixel of its upper half is dark.
  await app.until(
    'the first page drawn',
    `const canvas = document.querySelector('[data-testid="pdf-page-1"] canvas');
     if (!canvas || !canvas.width) return false;
     const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, Math.floor(canvas.height / 2)).data;
     for (let i = 0; i < pixels.length; i += 4 * 7) if (pixels[i] < 128) return true;
     return false;`,
  );
  await findings.check(app, 'pdf-reader');
  await closeTab(app);
}

async function diagram(app: AppWindow, findings: Findings): Promise<void> {
  await app.click('Nuvra Diagrams');
  await app.waitForScreen('editor');
  const canvas = await app.element('.excalidraw canvas.interactive');
  await app.click('Rectángulo (2)');
  await app.session.drag(canvas, { x: -300, y: -120 }, { x: -100, y: -20 });
  await app.until('the shape drawn', `return document.querySelector('[data-testid="save-state"]')?.textContent === 'Cambios pendientes';`);
  await findings.check(app, 'diagram');
  await app.click('Abrir ayuda de Nuvra Diagrams');
  await app.element('.nuvra-diagram .nuvra-modal-panel');
  await findings.check(app, 'diagram-help');
  await app.press(Keys.Escape);
  await app.until('the help closed', `return !document.querySelector('.nuvra-diagram .nuvra-modal-panel');`);
  await closeTab(app);
}

describe('contrast of the other editors', () => {
  it('a spreadsheet, the PDF reader and a diagram are readable in both themes', async () => {
    const c = await openCase('contrast-workspace');
    const app = await c.launchSignedIn();
    const book = c.file('Cuentas.nuvradoc');
    writeFileSync(book, JSON.stringify(createBlankSpreadsheetDocument('Cuentas')));
    const pdf = c.file('Informe.pdf');
    copyFileSync(path.join(repoRoot, 'testdata/office/report-python-docx.pdf'), pdf);
    const findings = new Findings();

    const first = await currentTheme(app);
    for (const pass of [0, 1]) {
      if (pass === 1) expect(await toggleTheme(app)).not.toBe(first);
      await spreadsheet(app, book, findings);
      await pdfReader(app, pdf, findings);
      await diagram(app, findings);
    }
    findings.expectNone();
  }, 1_200_000);
});
