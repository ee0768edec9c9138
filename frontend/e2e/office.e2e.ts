// Word files handed over by a second launch, and exports that outside
// readers accept.
import { copyFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { useCases } from './harness';
import { repoRoot } from './paths';
import { pdfInfo, wordParagraphs } from './tools';

const openCase = useCases();

const SURFACE = '[data-testid="paged-editor-surface"]';
const STATUS = '[data-testid="status-line"]';

describe('office files', () => {
  it('opens a .docx from a second launch in the running window and exports it to Word and PDF', async () => {
    const c = await openCase('docx', { singleInstance: true });
    const app = await c.launchSignedIn();
    const source = c.file('Informe.docx');
    copyFileSync(path.join(repoRoot, 'testdata/office/report-python-docx.docx'), source);

    // From the folder the user is in, with a relative path.
    expect(await c.secondLaunch(['Informe.docx'], path.dirname(source))).toBe(0);
    await app.waitForScreen('editor');
    await app.until('the Word text in the editor', `return document.querySelector(arguments[0])?.innerText.includes('Informe de ventas 2026');`, SURFACE);

    const word = c.file('exportado.docx');
    c.answerNextDialog(word);
    c.activateMenu('Exportar a DOCX…');
    await app.until('the Word export', `return document.querySelector(arguments[0])?.textContent.includes('DOCX exportado');`, STATUS);
    const paragraphs = wordParagraphs(word);
    expect(paragraphs).toContain('Informe de ventas 2026');
    expect(paragraphs).toContain('Crecimiento sostenido en la región norte & sur <2026>.');

    const pdf = c.file('exportado.pdf');
    c.answerNextDialog(pdf);
    c.activateMenu('Exportar a PDF…');
    await app.until('the PDF export', `return document.querySelector(arguments[0])?.textContent.includes('PDF exportado');`, STATUS);
    expect(Number(pdfInfo(pdf).Pages)).toBeGreaterThanOrEqual(1);
    expect(c.pendingAnswers()).toEqual([]);
  });
});
