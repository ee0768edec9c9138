// Typing with a real keyboard (key presses from the X server, not the
// driver's): a document made or opened takes the caret in its text, so what
// is typed next lands there, and the editor's keys keep working from it.
import { copyFileSync, readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { useCases } from './harness';

const openCase = useCases();

const SPANISH = 'es_ES.UTF-8';
// The active tab's editor comes first in the page.
const SURFACE = '[data-testid="paged-editor-surface"]';
const STATUS = '[data-testid="status-line"]';

const FOCUSED_NAME = `const el = document.activeElement; return el ? (el.querySelector('strong')?.textContent || el.getAttribute('aria-label') || el.textContent || el.tagName).trim() : '';`;

// Tab, one press at a time, until the control named `name` holds the focus.
async function tabTo(app: AppWindow, name: string): Promise<number> {
  for (let presses = 0; presses < 80; presses++) {
    const focused = await app.session.execute<string>(FOCUSED_NAME);
    if (focused === name) return presses;
    const before = await app.session.execute<unknown>('return document.activeElement;');
    app.realKeys('Tab');
    await app.until('the focus to move', 'return document.activeElement !== arguments[0];', before);
  }
  throw new Error(`Tab never reached "${name}"`);
}

// The caret blinks in the active document's text.
async function caretInText(app: AppWindow, what: string): Promise<void> {
  await app.until(
    `the caret in ${what}`,
    `const s = document.querySelector(arguments[0]); const sel = getSelection();
     return !!s && document.activeElement === s && document.hasFocus() && sel.rangeCount > 0 && s.contains(sel.anchorNode);`,
    SURFACE,
  );
}

const textOf = (app: AppWindow) => app.session.execute<string>('return document.querySelector(arguments[0])?.innerText.trim() ?? "";', SURFACE);

describe('typing with the keyboard', () => {
  it('types into a document opened from the home card, made with Ctrl+N and opened with Ctrl+O, with its keys working', async () => {
    const c = await openCase('keyboard-focus', { env: { LANG: SPANISH, LC_ALL: SPANISH } });
    const app = await c.launchSignedIn();
    app.focusWindow();

    await tabTo(app, 'Nuvra Docs');
    app.realKeys('Return');
    await app.waitForScreen('editor');
    await caretInText(app, 'the new document');
    app.realType('Hola');
    await app.until('the typed text', `return document.querySelector(arguments[0])?.innerText.trim().startsWith('Hola');`, SURFACE);

    // Bold from the keyboard, then undone.
    app.realKeys('ctrl+b');
    app.realType(' fuerte');
    await app.until('the bold text', `return [...document.querySelectorAll(arguments[0] + ' strong')].some((b) => b.textContent.includes('fuerte'));`, SURFACE);
    app.realKeys('ctrl+z');
    await app.until('the bold text undone', `return !document.querySelector(arguments[0]).innerText.includes('fuerte');`, SURFACE);
    app.realType('Listo');
    await app.until('the text typed after the undo', `return document.querySelector(arguments[0]).innerText.includes('Listo');`, SURFACE);

    // Saved from the keyboard: the file holds what the page shows.
    const saved = c.file('Teclado.nuvradoc');
    c.answerNextDialog(saved);
    app.realKeys('ctrl+s');
    await app.until('the save', `return document.querySelector(arguments[0])?.textContent.includes('Documento Nuvra guardado');`, STATUS);
    const first = await textOf(app);
    expect(first).toContain('Listo');
    expect(readFileSync(saved, 'utf8')).toContain('Listo');

    app.realKeys('ctrl+n');
    await app.until('a second tab', `return document.querySelectorAll('[role="tab"][data-testid^="document-tab-"]').length === 2;`);
    await caretInText(app, 'the document made with Ctrl+N');
    app.realType('Segundo');
    await app.until('the text of the second document', `return document.querySelector(arguments[0])?.innerText.trim().startsWith('Segundo');`, SURFACE);

    // An opened document takes the caret at its start.
    const copy = c.file('Copia.nuvradoc');
    copyFileSync(saved, copy);
    c.answerNextDialog(copy);
    app.realKeys('ctrl+o');
    await app.until('a third tab', `return document.querySelectorAll('[role="tab"][data-testid^="document-tab-"]').length === 3;`);
    await app.until('the copy shown', `return document.querySelector(arguments[0])?.innerText.includes('Listo');`, SURFACE);
    await caretInText(app, 'the opened document');
    app.realType('Inicio ');
    await app.until('the text typed at the start', `return document.querySelector(arguments[0])?.innerText.trim().startsWith('Inicio ' + arguments[1]);`, SURFACE, first);
    expect(c.pendingAnswers()).toEqual([]);
  });
});
