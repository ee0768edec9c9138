// The workspace around the editors: PDF highlights, preferences across a
// restart (with the background drawn after it), the window's menus on a
// Spanish desktop, and the questions asked before unsaved work is closed.
import { copyFileSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { useCases } from './harness';
import { repoRoot } from './paths';
import { waitFor } from './wait';

const openCase = useCases();

const STATUS = '[data-testid="status-line"]';
const SURFACE = '[data-testid="paged-editor-surface"]';
const HIGHLIGHTS = '[data-testid="pdf-layer-1"] .nuvra-pdf-highlight[data-highlight-id]';

describe('workspace', () => {
  it('keeps a PDF highlight after closing and reopening the PDF', async () => {
    const c = await openCase('pdf');
    const app = await c.launchSignedIn();
    const pdf = c.file('Informe.pdf');
    copyFileSync(path.join(repoRoot, 'testdata/office/report-python-docx.pdf'), pdf);

    c.answerNextDialog(pdf);
    await app.click('Leer PDF');
    await app.waitForScreen('editor');
    const layer = await app.element('[data-testid="pdf-layer-1"]');
    await app.until('the first page drawn', `return !!document.querySelector('[data-testid="pdf-page-1"] canvas');`);
    await app.click('Resaltar');
    await app.session.drag(layer, { x: -150, y: -200 }, { x: 100, y: -160 });
    await app.until('the highlight', `return document.querySelectorAll(arguments[0]).length === 1;`, HIGHLIGHTS);

    await app.click('Guardar');
    await app.until('the highlights saved', `return document.querySelector(arguments[0])?.textContent.includes('Resaltados guardados');`, STATUS);
    await app.click(await app.element('[role="tab"] [aria-label^="Cerrar "]'));
    await app.waitForScreen('home');
    await app.click(await app.element(`section[aria-label="Recientes"] button[title="${pdf}"]`));
    await app.waitForScreen('editor');
    await app.until('the highlight after reopening', `return document.querySelectorAll(arguments[0]).length === 1;`, HIGHLIGHTS);
  });

  it('keeps the theme chosen in settings across a restart', async () => {
    const c = await openCase('settings', { animations: true });
    let app = await c.launchSignedIn();
    const theme = () => app.session.execute<string>(`return document.documentElement.getAttribute('data-theme');`);
    const before = await theme();
    const after = before === 'dark' ? 'light' : 'dark';

    await app.click(await app.element('button:has(img[alt="Avatar de perfil"])'));
    await app.waitForScreen('settings');
    await app.click('Apariencia');
    await app.clickCss('[role="switch"][aria-label="Cambiar tema"]');
    await app.until('the other theme', `return document.documentElement.getAttribute('data-theme') === arguments[0];`, after);

    await app.quit();
    app = await c.launch();
    await app.waitForScreen('home');
    expect(await theme()).toBe(after);
    // The desktop's animations stay on in this case: the animated background
    // (the tunnel by default) starts once home is up, and moves.
    await app.until('the moving background', `return document.querySelector('.nuvra-background[data-kind="tunnel"]:not([data-deferred]) canvas')?.dataset.paused === 'false';`);
  });

  // A parked editor shown again brings its figures with it: the status bar is
  // right in the same task as the click, before any recount could have run.
  it("shows a tab's own word count and text as soon as it is switched back to", async () => {
    const c = await openCase('tab-figures');
    const app = await c.launchSignedIn();
    for (const text of ['uno', 'uno dos tres']) {
      if (text !== 'uno') await app.click('Ir a inicio');
      await app.waitForScreen('home');
      await app.click('Nuvra Docs');
      await app.waitForScreen('editor');
      await app.clickCss(SURFACE);
      await app.type(SURFACE, text);
      const words = text.split(' ').length;
      await app.until('the words counted', `return document.querySelector('.nuvra-status-bar')?.textContent.includes(arguments[0]);`, `Palabras ${words}`);
    }
    // Home let go of the first tab's editor: coming back builds it again, once.
    await app.session.execute(`document.querySelector('[role="tablist"][aria-label="Documentos abiertos"] [role="tab"]').click();`);
    await app.until('the first tab counted', `const text = document.querySelector('.nuvra-status-bar')?.textContent ?? ''; return text.includes('Palabras 1') && text.includes('Párr 1');`);
    const seen = await app.session.executeAsync<string[]>(`
      const done = arguments[arguments.length - 1];
      const tabs = [...document.querySelectorAll('[role="tablist"][aria-label="Documentos abiertos"] [role="tab"]')];
      const read = () => [document.querySelector(arguments[0]).innerText.trim(), document.querySelector('.nuvra-status-bar').textContent];
      (async () => {
        const out = [];
        for (const tab of [tabs[1], tabs[0], tabs[1]]) {
          tab.click();
          await Promise.resolve();
          out.push(read().join(' | '));
        }
        done(out);
      })();`, SURFACE);
    expect(seen).toHaveLength(3);
    // The rebuilt editor's caret is at its start.
    expect(seen[0]).toMatch(/^uno dos tres \|.*Col 13(?!\d).*Palabras 3(?!\d).*Párr 1(?!\d)/);
    expect(seen[1]).toMatch(/^uno \|.*Col 1(?!\d).*Palabras 1(?!\d).*Párr 1(?!\d)/);
    expect(seen[2]).toMatch(/^uno dos tres \|.*Col 13(?!\d).*Palabras 3(?!\d).*Párr 1(?!\d)/);
  });

  it('asks before closing a tab with unsaved changes, and cancelling keeps the document', async () => {
    const c = await openCase('unsaved-tab');
    const app = await c.launchSignedIn();
    await typeUnsavedDraft(app);

    await app.click(await app.element('[role="tab"] [aria-label^="Cerrar "]'));
    await app.click(await app.control('Cancelar', PROMPT));
    await app.until('the prompt gone', `return !document.querySelector(arguments[0]);`, PROMPT);
    expect(await app.screen()).toBe('editor');
    expect(await app.textOf(SURFACE)).toContain(DRAFT);
  });

  // The window's close button and the menu's quit both reach the shell, which
  // asks; its question is answered through the test hook (see E2E_HOOKS.md).
  it('asks before closing the window with unsaved changes, and cancelling keeps the document', async () => {
    const c = await openCase('unsaved-window', { singleInstance: true });
    const app = await c.launchSignedIn();
    await typeUnsavedDraft(app);

    c.answerNextDialog('cancel');
    app.closeWindow();
    await waitFor('the question before closing', () => c.pendingAnswers().length === 0);
    // The page still answers after the question was cancelled.
    await app.until('the unsaved mark kept', `return document.querySelector('[data-testid="save-state"]')?.getAttribute('data-dirty') === 'true';`);
    expect(app.pid()).toBeGreaterThan(0);
    expect(await app.screen()).toBe('editor');
    expect(await app.textOf(SURFACE)).toContain(DRAFT);

    c.answerNextDialog('discard');
    c.activateMenu('Quit Nuvra');
    await app.waitForExit();
    expect(c.pendingAnswers()).toEqual([]);
  });

  // The window's question offers saving: each unsaved document in turn, a
  // new one through its save dialog, and the window closes after the last.
  it('saves every unsaved document from the window question, then closes', async () => {
    const c = await openCase('save-window', { singleInstance: true, env: { LANG: SPANISH, LC_ALL: SPANISH } });
    const app = await c.launchSignedIn();
    await typeUnsavedDraft(app, 'Primer borrador');
    await app.click('Ir a inicio');
    await app.waitForScreen('home');
    await typeUnsavedDraft(app, 'Segundo borrador');

    const files = [c.file('Primero.nuvradoc'), c.file('Segundo.nuvradoc')];
    c.answerNextDialog('save');
    for (const file of files) c.answerNextDialog(file);
    app.closeWindow();
    await app.waitForExit();
    expect(c.pendingAnswers()).toEqual([]);
    expect(files.map((file) => readFileSync(file, 'utf8').includes('Primer borrador'))).toEqual([true, false]);
    expect(readFileSync(files[1], 'utf8')).toContain('Segundo borrador');
  });

  it('keeps the window open when a save from the window question is cancelled', async () => {
    const c = await openCase('save-window-cancelled', { singleInstance: true, env: { LANG: SPANISH, LC_ALL: SPANISH } });
    const app = await c.launchSignedIn();
    await typeUnsavedDraft(app);

    c.answerNextDialog('save');
    c.answerNextDialog('cancel');
    app.closeWindow();
    await app.until('the save cancelled', `return document.querySelector(arguments[0])?.textContent === 'Guardado cancelado';`, STATUS);
    expect(c.pendingAnswers()).toEqual([]);
    expect(app.pid()).toBeGreaterThan(0);
    expect(await app.textOf(SURFACE)).toContain(DRAFT);
    expect(await app.session.execute(`return document.querySelector('[data-testid="save-state"]')?.getAttribute('data-dirty');`)).toBe('true');
  });

  // The shell's standard menus follow the desktop's language; the menu
  // titles the application writes stay as written.
  it('names the standard menus in Spanish on a Spanish desktop', async () => {
    const c = await openCase('menus-es', { singleInstance: true, env: { LANG: SPANISH, LC_ALL: SPANISH } });
    await c.launchSignedIn();
    const labels = c.menuLabels();
    for (const label of ['Editar', 'Deshacer', 'Rehacer', 'Cortar', 'Copiar', 'Pegar', 'Seleccionar todo', 'Ventana', 'Minimizar', 'Salir de Nuvra', 'File', 'View', 'Help', 'Nuevo documento'])
      expect(labels, label).toContain(label);
    for (const label of ['Edit', 'Undo', 'Redo', 'Cut', 'Copy', 'Paste', 'Select All', 'Window', 'Minimize', 'Quit Nuvra']) expect(labels, label).not.toContain(label);
  });

  it('closes the window at once when nothing is unsaved', async () => {
    const c = await openCase('saved-window');
    const app = await c.launchSignedIn();
    app.closeWindow();
    await app.waitForExit();
  });
});

const PROMPT = '[role="dialog"], [role="alertdialog"]';
const DRAFT = 'Borrador sin guardar';
const SPANISH = 'es_ES.UTF-8';

async function typeUnsavedDraft(app: AppWindow, text = DRAFT): Promise<void> {
  await app.click('Nuvra Docs');
  await app.waitForScreen('editor');
  await app.clickCss(SURFACE);
  await app.type(SURFACE, text);
  await app.until('the unsaved mark', `return document.querySelector('[data-testid="save-state"]')?.getAttribute('data-dirty') === 'true';`);
}
