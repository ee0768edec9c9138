// A long document in the real window: one sheet under all of its text, and
// the status bar's page indicator on the last page at its last line.
import { writeFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { useCases } from './harness';

const openCase = useCases();

const SURFACE = '[data-page-flow-surface="true"]';
// The status bar under the document, with its page indicator.
const STATUS = 'footer[aria-label="Indicadores del documento"]';
const LARGE = `${SURFACE}[data-large-document="true"]`;

// Thirty chapters of fourteen paragraphs, each chapter after a page break:
// past the size at which the editor stops laying out pages one by one.
function longDocument(): string {
  const at = '2026-05-01T10:00:00Z';
  const blocks: Record<string, unknown>[] = [];
  for (let chapter = 1; chapter <= 30; chapter++) {
    if (chapter > 1) blocks.push({ id: `salto-${chapter}`, type: 'pageBreak' });
    blocks.push({ id: `capitulo-${chapter}`, type: 'heading', level: 1, content: [{ text: `Capítulo ${chapter}` }] });
    for (let i = 1; i <= 14; i++) {
      blocks.push({ id: `p-${chapter}-${i}`, type: 'paragraph', content: [{ text: `Párrafo ${chapter}.${i}. ` + 'Texto de relleno que ocupa varias líneas de la página. '.repeat(5) }] });
    }
  }
  blocks.push({ id: 'fin', type: 'paragraph', content: [{ text: 'Fin del documento.' }] });
  return JSON.stringify({
    schemaVersion: 2,
    kind: 'document',
    metadata: { title: 'Memoria larga', createdAt: at, updatedAt: at },
    layout: { pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal' },
    blocks,
    assets: {},
  });
}

describe('long documents', () => {
  it('covers every line with the sheet and reads the last page at the last line', async () => {
    const c = await openCase('long-document');
    const app = await c.launchSignedIn();
    const file = c.file('Memoria larga.nuvradoc');
    writeFileSync(file, longDocument());

    c.answerNextDialog(file);
    await app.click('Abrir archivo');
    await app.waitForScreen('editor');
    await app.until('the long-document surface', `return !!document.querySelector(arguments[0]);`, LARGE);

    // Clicking the last line scrolls to it and puts the caret there; the page
    // count may still settle meanwhile, so both are read together.
    const last = await app.element('.nuvra-page-content > :last-child');
    await app.click(last);
    const indicator = await app.until<{ pages: number; shown: string }>(
      'the indicator on the last page',
      `const pages = Number(document.querySelector(arguments[0])?.getAttribute('data-page-count'));
       const shown = document.querySelector(arguments[1])?.textContent.match(/Página \\d+ de \\d+/)?.[0] || '';
       return pages > 1 && shown === 'Página ' + pages + ' de ' + pages ? { pages, shown } : null;`,
      LARGE,
      STATUS,
    ).catch(async (failure) => {
      const seen = await app.session.execute<string>(
        `return document.querySelector(arguments[0])?.getAttribute('data-page-count') + ' / ' + document.querySelector(arguments[1])?.textContent;`,
        LARGE,
        STATUS,
      );
      throw new Error(`${failure}; seen ${seen}`);
    });
    expect(indicator.pages).toBeGreaterThan(60);

    const boxes = await app.session.execute<{ sheets: number; sheetTop: number; sheetBottom: number; lineTop: number; lineBottom: number }>(
      `const sheets = document.querySelectorAll(arguments[0] + ' .nuvra-page');
       const sheet = sheets[0].getBoundingClientRect();
       const line = arguments[1].getBoundingClientRect();
       return { sheets: sheets.length, sheetTop: sheet.top, sheetBottom: sheet.bottom, lineTop: line.top, lineBottom: line.bottom };`,
      LARGE,
      last,
    );
    expect(boxes.sheets).toBe(1);
    expect(boxes.sheetTop).toBeLessThan(boxes.lineTop - 1056 * 40);
    expect(boxes.sheetBottom).toBeGreaterThanOrEqual(boxes.lineBottom);
  });
});
