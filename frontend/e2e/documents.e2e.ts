// Documents in the real window: writing, saving through the file dialog,
// closing and reopening from the recent list.
import { describe, expect, it } from 'vitest';
import { useCases } from './harness';

const openCase = useCases();

const SURFACE = '[data-testid="paged-editor-surface"]';
const STATUS = '[data-testid="status-line"]';

describe('documents', () => {
  it('keeps Spanish text with accents through save, close and reopen from recents', async () => {
    const c = await openCase('document');
    const app = await c.launchSignedIn();
    const text = 'Canción del pingüino: ñandú, acción y corazón. ¿Qué tal? ¡Olé! Ünico Ñ';

    await app.click('Nuvra Docs');
    await app.waitForScreen('editor');
    await app.clickCss(SURFACE);
    await app.type(SURFACE, text);
    await app.until('the typed text in the editor', `return document.querySelector(arguments[0])?.innerText.trim() === arguments[1];`, SURFACE, text);

    const path = c.file('canción.nuvradoc');
    c.answerNextDialog(path);
    await app.click('Guardar');
    await app.until('the save to finish', `return document.querySelector(arguments[0])?.textContent.includes('Documento Nuvra guardado');`, STATUS);
    expect(c.pendingAnswers()).toEqual([]);

    await app.click(await app.element('[role="tab"] [aria-label^="Cerrar "]'));
    await app.waitForScreen('home');
    // Where the save menu's button is on every change of the page and every
    // frame while the document opens: a click aimed at it must land on it.
    await app.session.execute(`window.__saveMenuAt = [];
      const note = () => {
        const box = document.querySelector('button[aria-label="Guardar y exportar"]')?.getBoundingClientRect();
        const at = box ? Math.round(box.left) + ',' + Math.round(box.top) : null;
        if (at && window.__saveMenuAt.at(-1) !== at) window.__saveMenuAt.push(at);
      };
      new MutationObserver(note).observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
      const everyFrame = () => { note(); requestAnimationFrame(everyFrame); };
      everyFrame();`);
    await app.click(await app.element(`section[aria-label="Recientes"] button[title="${path}"]`));
    await app.waitForScreen('editor');
    const reopened = await app.until<string>('the reopened text', `return document.querySelector(arguments[0])?.innerText.trim() || null;`, SURFACE);
    expect(reopened).toBe(text);
    // Its counts shown: the workspace around the editor is all drawn.
    await app.until('the counts', `return /Palabras \\d/.test(document.querySelector('footer[aria-label="Indicadores del documento"]')?.textContent);`);
    expect(await app.session.execute<string[]>(`return window.__saveMenuAt;`)).toHaveLength(1);
  });
});
