// A long document in the real window: one sheet under all of its text, and
// the status bar's page indicator on the last page at its last line.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { currentTheme, toggleTheme } from './axe';
import type { AppWindow } from './app';
import { useCases } from './harness';
import { longDocumentJson } from './longDocumentFixture';
import { screenshotFolder } from './paths';

const openCase = useCases();

const SURFACE = '[data-page-flow-surface="true"]';
// The status bar under the document, with its page indicator.
const STATUS = 'footer[aria-label="Indicadores del documento"]';
const LARGE = `${SURFACE}[data-large-document="true"]`;
// A script function: the nearest ancestor of an element that scrolls.
const SCROLLER = `(el) => {
  let view = el.parentElement;
  while (view && !(['auto', 'scroll'].includes(getComputedStyle(view).overflowY) && view.scrollHeight > view.clientHeight)) view = view.parentElement;
  return view;
}`;

// A wait that, when it gives up, also says what the page showed then.
async function orSay<T>(app: AppWindow, wait: Promise<T>, seen: string, ...args: unknown[]): Promise<T> {
  try {
    return await wait;
  } catch (failure) {
    throw new Error(`${failure}; seen ${await app.session.execute<string>(seen, ...args)}`);
  }
}

// The long document opened in a window of its own, as one sheet.
async function openLong(name: string, chapters?: number, surface = LARGE, beforeOpen?: (app: AppWindow) => Promise<unknown>) {
  const c = await openCase(name);
  const app = await c.launchSignedIn();
  const file = c.file('Memoria larga.nuvradoc');
  writeFileSync(file, longDocumentJson(chapters));
  await beforeOpen?.(app);
  c.answerNextDialog(file);
  await app.click('Abrir archivo');
  await app.waitForScreen('editor');
  // Opened: its pages all laid out and counted.
  await app.until('the long-document surface', `const s = document.querySelector(arguments[0]); return !!s && !s.hasAttribute('data-page-count-pending');`, surface);
  return app;
}

describe('long documents', () => {
  it('covers every line with the sheet and reads the last page at the last line', async () => {
    const app = await openLong('long-document');
    // Entering the editor a slice at a time is no change of the document's.
    expect(await app.session.execute<boolean>(`return !document.querySelector('[role="tab"] [aria-label="Cambios pendientes"]');`)).toBe(true);

    // Clicking the last line scrolls to it and puts the caret there; the page
    // count may still settle meanwhile, so both are read together.
    const last = await app.element('.nuvra-page-content > :last-child');
    await app.click(last);
    const indicator = await orSay(
      app,
      app.until<{ pages: number; shown: string }>(
        'the indicator on the last page',
        `const pages = Number(document.querySelector(arguments[0])?.getAttribute('data-page-count'));
         const shown = document.querySelector(arguments[1])?.textContent.match(/Página \\d+ de \\d+/)?.[0] || '';
         return pages > 1 && shown === 'Página ' + pages + ' de ' + pages ? { pages, shown } : null;`,
        LARGE,
        STATUS,
      ),
      `return document.querySelector(arguments[0])?.getAttribute('data-page-count') + ' / ' + document.querySelector(arguments[1])?.textContent;`,
      LARGE,
      STATUS,
    );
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

  it('draws the text in view wherever the view goes, follows it on the indicator, and types at the caret when the view has left it', async () => {
    const app = await openLong('long-document-view');
    await app.click(await app.element('.nuvra-page-content > :last-child'));

    // Blocks in view drawn (those far from it and from the caret are not),
    // after a jump to the top and one to the middle.
    mkdirSync(screenshotFolder, { recursive: true });
    for (const [where, index] of [['top', 0], ['middle', 200]] as const) {
      const drawn = await app.session.executeAsync<{ inView: boolean; far: boolean }>(
        `const done = arguments[arguments.length - 1];
         const blocks = [...document.querySelector('.nuvra-page-content').children].filter((el) => !el.dataset.pageFlowArtifact);
         blocks[arguments[0]].scrollIntoView({ block: 'start' });
         requestAnimationFrame(() => requestAnimationFrame(() => {
           const shown = (el) => getComputedStyle(el).visibility === 'visible';
           const inView = blocks.filter((el) => el.getBoundingClientRect().bottom > 0 && el.getBoundingClientRect().top < innerHeight);
           done({ inView: inView.length > 0 && inView.every(shown), far: shown(blocks[arguments[0] === 0 ? 300 : 20]) });
         }));`,
        index,
      );
      expect(drawn, `the blocks after the jump to the ${where}`).toEqual({ inView: true, far: false });
      // The indicator follows the view, not the caret left on the last page.
      await app.until<number[]>(
        `the indicator after the jump to the ${where}`,
        `const m = document.querySelector(arguments[0])?.textContent.match(/Página (\\d+) de (\\d+)/);
         const [page, pages] = m ? [Number(m[1]), Number(m[2])] : [0, 0];
         return pages > 1 && (arguments[1] === 0 ? page === 1 : page > 1 && page < pages) ? [page, pages] : null;`,
        STATUS,
        index,
      );
      writeFileSync(path.join(screenshotFolder, `long-document-${where}-${await currentTheme(app)}.png`), await app.session.screenshot());
    }
    await toggleTheme(app);
    writeFileSync(path.join(screenshotFolder, `long-document-middle-${await currentTheme(app)}.png`), await app.session.screenshot());

    await app.press('z');
    await app.press('z');
    const typed = await app.until<{ last: string; count: number }>(
      'the letters in the last paragraph',
      `const doc = document.querySelector('.ProseMirror').editor.state.doc;
       const last = doc.lastChild.textContent;
       return last.includes('zz') ? { last, count: doc.textContent.split('zz').length - 1 } : null;`,
    );
    expect(typed.count).toBe(1);
    expect(typed.last.replace('zz', '')).toBe('Fin del documento.');

    // The indicator's button brings the top of its page to the top of the view.
    await app.session.execute(`[...document.querySelector('.nuvra-page-content').children].filter((el) => !el.dataset.pageFlowArtifact)[200].scrollIntoView({ block: 'start' });`);
    const button = await app.element(`${STATUS} button[title^="Ir a la página"]`);
    const page = await orSay(
      app,
      app.until<number>(
        'a page in the middle on the indicator',
        `const m = arguments[0].textContent.match(/Página (\\d+) de (\\d+)/);
         return m && Number(m[1]) > 1 && Number(m[1]) < Number(m[2]) ? Number(m[1]) : null;`,
        button,
      ),
      `const b = arguments[0].getBoundingClientRect(); const s = document.querySelector('.nuvra-page-content > :nth-child(201)')?.getBoundingClientRect();
       return arguments[0].textContent + ' / block at ' + s?.top + ' / ' + document.activeElement?.className + ' / ' + JSON.stringify(b);`,
      button,
    );
    await app.click(button);
    await app.until(
      `the top of page ${page} at the top of the view`,
      `const surface = document.querySelector(arguments[0]);
       const view = (${SCROLLER})(surface);
       const pageTop = document.querySelector('.nuvra-page-content').getBoundingClientRect().top + (arguments[1] - 1) * parseFloat(getComputedStyle(surface).getPropertyValue('--content-height'));
       return view && Math.abs(pageTop - view.getBoundingClientRect().top) < 2;`,
      LARGE,
      page,
    );
  });

  it('keeps the view where it was scrolled while opening, follows it on the indicator page by page, and its button goes to the top of the page', async () => {
    // The user scrolls down as soon as the text shows, before the editor
    // takes the caret (the workspace around a new editor is drawn after it).
    const app = await openLong('long-document-pages', 10, `${SURFACE}:not([data-large-document="true"])`, (app) =>
      app.session.execute(`
        const scroller = ${SCROLLER};
        const seen = new MutationObserver(() => {
          const text = document.querySelector('.ProseMirror');
          const view = text && scroller(text);
          if (!view || view.scrollHeight < view.clientHeight + 4000) return;
          seen.disconnect();
          view.scrollTop = 3000;
          window.__scrolledEarly = { focused: document.activeElement === text };
        });
        seen.observe(document.body, { childList: true, subtree: true });`),
    );
    const early = await app.until<{ focused: boolean; top: number }>(
      'the caret in the editor',
      `const text = document.querySelector('.ProseMirror');
       return document.activeElement === text && window.__scrolledEarly ? { ...window.__scrolledEarly, top: (${SCROLLER})(text).scrollTop } : null;`,
    );
    expect(early.focused).toBe(false);
    expect(early.top).toBeGreaterThan(2000);
    const pages = await app.until<number>(
      'the pages laid out',
      `const n = document.querySelectorAll(arguments[0] + ' .nuvra-page').length; return n > 10 ? n : null;`,
      SURFACE,
    );
    await app.session.execute(`document.querySelectorAll(arguments[0] + ' .nuvra-page')[arguments[1]].scrollIntoView({ block: 'center' });`, SURFACE, 6);
    const button = await app.element(`${STATUS} button[title^="Ir a la página"]`);
    await orSay(
      app,
      app.until('the indicator on page 7', `return arguments[0].textContent.includes('Página 7 de ' + arguments[1]);`, button, pages),
      `const pages = document.querySelectorAll(arguments[0] + ' .nuvra-page'); const b = pages[6].getBoundingClientRect();
       return arguments[1].textContent + ' / ' + pages.length + ' pages / page 7 at ' + b.top + '..' + b.bottom + ' of ' + innerHeight;`,
      SURFACE,
      button,
    );
    await app.click(button);
    await app.until(
      'the top of page 7 at the top of the view',
      `const page = document.querySelectorAll(arguments[0] + ' .nuvra-page')[6];
       const view = (${SCROLLER})(page);
       return view && Math.abs(page.getBoundingClientRect().top - view.getBoundingClientRect().top) < 2;`,
      SURFACE,
    );
  });

  it('types on the first page of a long document while it is still entering, saves all of its text meanwhile, and counts it after', async () => {
    const c = await openCase('long-document-opening');
    const app = await c.launchSignedIn();
    const file = c.file('Memoria larga.nuvradoc');
    const source = longDocumentJson();
    writeFileSync(file, source);
    const blockCount = (JSON.parse(source) as { blocks: unknown[] }).blocks.length;
    // The page holds the slices that bring the document in until told.
    await app.session.execute(`window.__nuvraHoldUnfolding = true;`);
    c.answerNextDialog(file);
    await app.click('Abrir archivo');
    await app.until('the editor with its page count pending', `return !!document.querySelector(arguments[0] + '[data-page-count-pending="true"] [data-testid="paged-editor-surface"][contenteditable="true"]');`, SURFACE);
    const status = await app.session.execute<string>(`return document.querySelector(arguments[0]).textContent;`, STATUS);
    expect(status).toContain('Página 1 de …');
    expect(status).toMatch(/Palabras ….*Párr …/);
    expect(await app.element(`[role="tab"][aria-selected="true"][aria-busy="true"]`)).toBeTruthy();
    const entered = await app.session.execute<number>(`return document.querySelector('.ProseMirror').editor.state.doc.childCount;`);
    expect(entered).toBeLessThan(blockCount / 4);

    // Saved while most of it has not entered the editor: the file holds it all.
    const saved = async (what: string) => {
      const before = readFileSync(file, 'utf8');
      await app.click('Guardar');
      await app.until(`the save ${what}`, `return document.querySelector(arguments[0])?.textContent.includes('Documento Nuvra guardado');`, STATUS);
      const after = readFileSync(file, 'utf8');
      const blocks = (JSON.parse(after) as { blocks: { id: string; content?: { text: string }[] }[] }).blocks;
      return { changed: after !== before, blocks, text: (id: string) => blocks.find((b) => b.id === id)?.content?.map((r) => r.text).join('') ?? '' };
    };
    const untouched = await saved('right after opening');
    expect(untouched.changed).toBe(true);
    expect(untouched.blocks).toHaveLength(blockCount);
    expect(untouched.text('fin')).toBe('Fin del documento.');

    await app.click(await app.element('.nuvra-page-content > p'));
    await app.press('q');
    await app.press('w');
    const typed = await app.until<{ first: string; pending: boolean }>(
      'the letters in the first paragraph',
      `const doc = document.querySelector('.ProseMirror').editor.state.doc;
       const first = doc.child(1).textContent;
       return first.includes('qw') ? { first, pending: document.querySelector(arguments[0]).getAttribute('data-page-count-pending') === 'true' } : null;`,
      SURFACE,
    );
    expect(typed.pending).toBe(true);
    expect(typed.first.replace('qw', '')).toMatch(/^Párrafo 1\.1\. /);
    mkdirSync(screenshotFolder, { recursive: true });
    for (let i = 0; i < 2; i++) {
      writeFileSync(path.join(screenshotFolder, `long-document-opening-${await currentTheme(app)}.png`), await app.session.screenshot());
      await toggleTheme(app);
    }

    const edited = await saved('after typing while it enters');
    expect(edited.blocks.map((b) => b.id)).toEqual(untouched.blocks.map((b) => b.id));
    expect(edited.text('p-1-1').replace('qw', '')).toBe(untouched.text('p-1-1'));
    expect(edited.text('fin')).toBe('Fin del documento.');

    await app.session.execute(`window.__nuvraHoldUnfolding = false;`);
    const shown = await app.until<string>(
      'the page count on the indicator',
      `const s = document.querySelector(arguments[0]);
       const label = document.querySelector(arguments[1] + ' button[title^="Ir a la página"]').textContent;
       return s && !s.hasAttribute('data-page-count-pending') && Number(s.getAttribute('data-page-count')) > 60 && label === 'Página 1 de ' + s.getAttribute('data-page-count') ? label : null;`,
      LARGE,
      STATUS,
    );
    expect(shown).toMatch(/^Página 1 de \d+$/);
    await app.until('the words counted', `return /Palabras [1-9]/.test(document.querySelector(arguments[0]).textContent);`, STATUS);
    expect(await app.session.execute<boolean>(`return !!document.querySelector('[role="tab"][aria-selected="true"]:not([aria-busy])');`)).toBe(true);
    const doc = await app.session.execute<{ typed: number; blocks: number; last: string }>(
      `const editor = document.querySelector('.ProseMirror').editor;
       const doc = editor.state.doc;
       return { typed: doc.textContent.split("qw").length - 1, blocks: doc.childCount, last: doc.lastChild.textContent };`,
    );
    expect(doc).toEqual({ typed: 1, blocks: blockCount, last: 'Fin del documento.' });
    // Undo takes back the letters, not the document's entry.
    await app.session.execute(`const editor = document.querySelector('.ProseMirror').editor; while (editor.can().undo()) editor.commands.undo();`);
    const undone = await app.session.execute<{ typed: number; blocks: number }>(
      `const doc = document.querySelector('.ProseMirror').editor.state.doc; return { typed: doc.textContent.split('qw').length - 1, blocks: doc.childCount };`,
    );
    expect(undone).toEqual({ typed: 0, blocks: blockCount });
  });
});
