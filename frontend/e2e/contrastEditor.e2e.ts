// Readability of the document editor in the real window, in both themes:
// each ribbon tab (and the edges of its font-size field and text-colour bar), the page-setup dialog, the question before an unsaved tab
// closes, the assistant panel with an answer, and a document in the large
// mode scrolled to its end.
import { writeFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { openPanelWithModel, PANEL, PROMPT } from './assistantPanel';
import { currentTheme, Findings, toggleTheme } from './axe';
import { useCases } from './harness';
import { longDocumentJson } from './longDocumentFixture';
import { ModelServer } from './modelServer';

const openCase = useCases();
const servers: ModelServer[] = [];
afterEach(async () => {
  for (const server of servers.splice(0)) await server.stop();
});

const SURFACE = '[data-testid="paged-editor-surface"]';
const RIBBON_TABS = '[role="tablist"][aria-label="Cinta de opciones"]';
const DIALOG = '.nuvra-modal-panel';
const LARGE = '[data-page-flow-surface="true"][data-large-document="true"]';

async function ribbonTab(app: AppWindow, name: string): Promise<void> {
  await app.click(await app.control(name, RIBBON_TABS));
  await app.until(`the ${name} tab shown`, `return [...document.querySelectorAll(arguments[0] + ' [role="tab"]')].some((t) => t.getAttribute('aria-selected') === 'true' && t.textContent.trim() === arguments[1]);`, RIBBON_TABS, name);
}

async function closeDialog(app: AppWindow): Promise<void> {
  await app.click(await app.control('Cancelar', DIALOG));
  await app.until('the dialog gone', `return !document.querySelector(arguments[0]);`, DIALOG);
}

// One pass over the editor's screens in the theme the window shows.
async function editorScreens(app: AppWindow, findings: Findings): Promise<void> {
  await app.click('Nuvra Docs');
  await app.waitForScreen('editor');
  await app.clickCss(SURFACE);
  await app.type(SURFACE, 'Informe anual del ñandú');
  for (const [tab, name] of [
    ['Inicio', 'editor-ribbon-inicio'],
    ['Insertar', 'editor-ribbon-insertar'],
    ['Disposición', 'editor-ribbon-disposicion'],
  ]) {
    await ribbonTab(app, tab);
    await findings.check(app, name);
    // The size field's border and the bar showing the text colour.
    if (tab === 'Inicio')
      await findings.checkEdges(app, 'editor-ribbon-controls', [
        { css: 'input[aria-label="Tamaño de fuente"]', part: 'edge' },
        { css: 'label[title="Color de fuente"] .nuvra-toolbar__color-letter span', part: 'whole' },
      ]);
  }

  await app.click('Tamaño');
  await app.element(DIALOG);
  await findings.check(app, 'page-setup-dialog');
  await closeDialog(app);

  await openPanelWithModel(app, 'gpt e2e');
  await app.fill(PROMPT, '¿Cómo resumirías este documento?');
  await app.click(await app.control('Enviar', PANEL));
  await app.until('the answer', `return [...document.querySelectorAll('[data-role="assistant"]:not([data-streaming])')].some((el) => el.textContent.includes('Resumen del documento'));`);
  await findings.check(app, 'assistant-panel');
  await app.click('Minimizar asistente');

  // The tab has unsaved text: closing it asks first.
  await app.click(await app.element('[role="tab"][aria-selected="true"] [aria-label^="Cerrar "]'));
  await app.element(DIALOG);
  await findings.check(app, 'unsaved-dialog');
  await app.click(await app.control('Eliminar cambios', DIALOG));
  await app.waitForScreen('home');
}

async function largeDocument(app: AppWindow, file: string, findings: Findings): Promise<void> {
  app.testCase.answerNextDialog(file);
  await app.click('Abrir archivo');
  await app.waitForScreen('editor');
  // Opened: its pages all laid out and counted.
  await app.until('the long-document surface', `const s = document.querySelector(arguments[0]); return !!s && !s.hasAttribute('data-page-count-pending');`, LARGE);
  await app.session.execute(`document.querySelector('.nuvra-page-content > :last-child').scrollIntoView({ block: 'end' });`);
  await app.until('the last line on screen', `const r = document.querySelector('.nuvra-page-content > :last-child').getBoundingClientRect(); return r.bottom > 0 && r.top < innerHeight;`);
  await findings.check(app, 'large-document-end');
  await app.click(await app.element('[role="tab"][aria-selected="true"] [aria-label^="Cerrar "]'));
  await app.waitForScreen('home');
}

describe('contrast of the document editor', () => {
  it('every ribbon tab, its dialogs, the assistant and a long document are readable in both themes', async () => {
    const server = new ModelServer('gpt-e2e', () => '<nuvra-action mode="answer"><p>Resumen del documento: un informe anual.</p></nuvra-action>');
    await server.start();
    servers.push(server);
    const c = await openCase('contrast-editor', { env: { OPENAI_BASE_URL: server.url, OPENAI_API_KEY: 'sk-e2e' } });
    const app = await c.launchSignedIn();
    const file = c.file('Memoria larga.nuvradoc');
    writeFileSync(file, longDocumentJson());
    const findings = new Findings();

    const first = await currentTheme(app);
    for (const pass of [0, 1]) {
      if (pass === 1) expect(await toggleTheme(app)).not.toBe(first);
      await editorScreens(app, findings);
      await largeDocument(app, file, findings);
    }
    findings.expectNone();
  }, 1_200_000);
});
