// Editing in the real window: a numbered list through save and reopen, a
// nested list typed in a note and saved as Markdown, and the font size field
// confirmed with Enter.
import { readFileSync, writeFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { useCases } from './harness';
import { Keys } from './webdriver';

const openCase = useCases();

const SURFACE = '[data-testid="paged-editor-surface"]';
const STATUS = '[data-testid="status-line"]';

async function newDocument(app: AppWindow): Promise<void> {
  await app.click('Nuvra Docs');
  await app.waitForScreen('editor');
  await app.clickCss(SURFACE);
}

// The editor's lists: for each, its tag and its items' own text.
const LISTS = `
  return [...document.querySelectorAll(arguments[0] + ' ol, ' + arguments[0] + ' ul')].map((list) => ({
    tag: list.tagName.toLowerCase(),
    items: [...list.children].filter((c) => c.tagName === 'LI').map((li) => li.querySelector('p')?.textContent ?? ''),
  }));`;

const pageErrors = (app: AppWindow) => app.session.execute<string[]>('return window.__e2eErrors || [];');

describe('editing', () => {
  it('keeps a numbered list as one list through save and reopen', async () => {
    const c = await openCase('numbered-list');
    const app = await c.launchSignedIn();
    await newDocument(app);
    await app.click('Numerada');
    await app.type(SURFACE, 'uno');
    await app.press(Keys.Enter);
    await app.type(SURFACE, 'dos');
    await app.press(Keys.Enter);
    await app.type(SURFACE, 'tres');
    const one = [{ tag: 'ol', items: ['uno', 'dos', 'tres'] }];
    await app.until('the typed list', `const l = (() => { ${LISTS} })(); return JSON.stringify(l) === arguments[1];`, SURFACE, JSON.stringify(one));

    const saved = c.file('Lista.nuvradoc');
    c.answerNextDialog(saved);
    await app.click('Guardar');
    await app.until('the save to finish', `return document.querySelector(arguments[0])?.textContent.includes('Documento Nuvra guardado');`, STATUS);
    const blocks = (JSON.parse(readFileSync(saved, 'utf8')) as { blocks: { type: string; ordered?: boolean }[] }).blocks;
    expect(blocks.filter((b) => b.type === 'listItem' && b.ordered)).toHaveLength(3);

    await app.click(await app.element('[role="tab"][aria-selected="true"] [aria-label^="Cerrar "]'));
    await app.waitForScreen('home');
    await app.click(await app.element(`section[aria-label="Recientes"] button[title="${saved}"]`));
    await app.waitForScreen('editor');
    await app.until('the reopened list', `return document.querySelector(arguments[0] + ' li') ? true : null;`, SURFACE);
    expect(await app.session.execute(LISTS, SURFACE)).toEqual(one);
    expect(c.pendingAnswers()).toEqual([]);
  });

  it('saves a nested list typed in a new note as nested Markdown items', async () => {
    const c = await openCase('note-nested-list');
    const app = await c.launchSignedIn();
    await app.click('Nuvra Notes');
    await app.waitForScreen('editor');
    await app.clickCss(SURFACE);
    await app.click('Viñetas');
    await app.type(SURFACE, 'Fruta');
    await app.press(Keys.Enter);
    await app.press(Keys.Tab);
    await app.type(SURFACE, 'Manzana');
    await app.press(Keys.Enter);
    await app.type(SURFACE, 'Pera');
    await app.press(Keys.Enter);
    await app.session.pressKeys([Keys.Shift], [Keys.Tab]);
    await app.type(SURFACE, 'Verdura');
    await app.until('the typed list', `return document.querySelector(arguments[0] + ' ul ul li:nth-child(2)')?.textContent === 'Pera' || null;`, SURFACE);

    const saved = c.file('Compras.md');
    c.answerNextDialog(saved);
    await app.click('Guardar');
    await app.until('the save to finish', `return document.querySelector(arguments[0])?.textContent.includes('Apunte Markdown guardado');`, STATUS);
    expect(readFileSync(saved, 'utf8')).toBe('- Fruta\n  - Manzana\n  - Pera\n- Verdura\n');
    expect(c.pendingAnswers()).toEqual([]);
  });

  it('writes back only the edited block of an opened note', async () => {
    const c = await openCase('note-one-edit');
    const app = await c.launchSignedIn();
    const path = c.file('biología.md');
    const rest = '<details>\n<summary>Más</summary>\nTexto oculto\n</details>\n\n* [x] Repasar\n\n| a \\| b | c |\n|--|--|\n\n[^1]: Según el libro.\n';
    writeFileSync(path, `Apunte[^1]\n=======\n\n${rest}`);
    c.answerNextDialog(path);
    await app.click('Abrir archivo');
    await app.waitForScreen('editor');
    await app.waitForText('Apunte[^1]');
    await app.clickCss(`${SURFACE} h1`);
    await app.press(Keys.End);
    await app.type(SURFACE, 's');
    await app.click('Guardar');
    await app.until('the save to finish', `return document.querySelector(arguments[0])?.textContent.includes('Apunte Markdown guardado');`, STATUS);
    expect(readFileSync(path, 'utf8')).toBe(`# Apunte[^1]s\n\n${rest}`);
  });

  it('applies a typed font size on Enter and leaves the selected paragraph as it was', async () => {
    const c = await openCase('font-size-enter');
    const app = await c.launchSignedIn();
    await newDocument(app);
    const text = 'Párrafo que no debe perderse';
    await app.type(SURFACE, text);
    await app.pressControl('a');

    const field = 'input[aria-label="Tamaño de fuente"]';
    await app.fill(field, '18');
    // Typing a listed size applies nothing yet: the field keeps the focus for the Enter.
    expect(await app.session.execute<boolean>('return document.activeElement === document.querySelector(arguments[0]);', field)).toBe(true);
    await app.press(Keys.Enter);
    await app.until('the size on the paragraph', `return !!document.querySelector(arguments[0] + ' p span[style*="font-size: 18px"]');`, SURFACE);
    const shown = await app.session.execute<{ paragraphs: string[]; sized: string }>(
      `const ps = [...document.querySelectorAll(arguments[0] + ' p')];
       return { paragraphs: ps.map((p) => p.textContent), sized: document.querySelector(arguments[0] + ' p span[style*="font-size"]')?.textContent ?? '' };`,
      SURFACE,
    );
    expect(shown).toEqual({ paragraphs: [text], sized: text });
    // A change built on a stale state shows here (WebKit's stack leaves out the message).
    expect(await pageErrors(app)).toEqual([]);
  });
});
