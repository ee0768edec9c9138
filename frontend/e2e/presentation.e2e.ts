// Presentations and the index view in the real window: a document becomes a
// deck that is reordered, themed, layered, nudged, coloured and presented;
// the index lists the pages the PDF export has.
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { useCases } from './harness';
import { pdfInfo } from './tools';
import { Keys } from './webdriver';

const openCase = useCases();

const STATUS = '[data-testid="status-line"]';
// The slide being edited (the navigator's thumbnails draw the same blocks).
const PANE = 'section[data-presentation-pane] .nuvra-presentation-pane__stage';

const heading = (id: string, level: number, text: string) => ({ id, type: 'heading', level, content: [{ text }] });
const paragraph = (id: string, text: string) => ({ id, type: 'paragraph', content: [{ text }] });
const pageBreak = (id: string) => ({ id, type: 'pageBreak' });

// Three sections, each starting on a page of its own.
function writeReport(path: string): void {
  const stamp = '2026-01-01T00:00:00Z';
  writeFileSync(
    path,
    JSON.stringify({
      schemaVersion: 2,
      kind: 'document',
      metadata: { title: 'Informe anual', createdAt: stamp, updatedAt: stamp },
      layout: { pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal', columns: 1, pageNumberStart: 1, pageNumberFormat: 'decimal' },
      blocks: [
        heading('h1', 1, 'Resumen ejecutivo'),
        paragraph('p1', 'Crecimos en todas las regiones.'),
        pageBreak('k1'),
        heading('h2', 1, 'Mercados'),
        paragraph('p2', 'El norte lidera.'),
        heading('h3', 2, 'Región sur'),
        paragraph('p3', 'El sur mejora.'),
        pageBreak('k2'),
        heading('h4', 1, 'Próximos pasos'),
        paragraph('p4', 'Abrir dos oficinas.'),
      ],
      assets: {},
    }),
  );
}

async function openReport(app: AppWindow, answer: (path: string) => void, path: string): Promise<void> {
  answer(path);
  await app.click('Abrir archivo');
  await app.waitForScreen('editor');
  await app.until('the report in the editor', `return document.querySelector('[data-testid="paged-editor-surface"]')?.innerText.includes('Abrir dos oficinas');`);
}

const statusIs = (app: AppWindow, text: string) =>
  app.until(`the status "${text}"`, `return document.querySelector(arguments[0])?.textContent.includes(arguments[1]);`, STATUS, text);

const slideTitles = (app: AppWindow) =>
  app.session.execute<string[]>(`return [...document.querySelectorAll('.nuvra-navigator-item .nuvra-navigator-title')].map((el) => el.textContent.trim());`);

const blockStyle = (app: AppWindow, id: string) =>
  app.session.execute<{ left: string; z: string } | null>(
    `const el = document.querySelector(arguments[0] + ' .nuvra-slide-block[data-block-id="' + arguments[1] + '"]'); return el ? { left: el.style.left, z: el.getAttribute('data-z-index') } : null;`,
    PANE,
    id,
  );

describe('presentations', () => {
  it('turns a document into a deck, reorders, themes, layers, nudges, colours and presents it', async () => {
    const c = await openCase('presentation');
    const app = await c.launchSignedIn();
    const source = c.file('informe.nuvradoc');
    writeReport(source);
    await openReport(app, (p) => c.answerNextDialog(p), source);

    await app.click(await app.control('Presentación', '[role="tablist"][aria-label="Vista"]'));
    await app.click('Convertir en presentación');
    await statusIs(app, 'Presentación generada desde el documento.');
    await app.until('the tab to be a presentation', `return document.querySelector('[role="tab"][aria-selected="true"][data-kind="presentation"]');`);
    // The backend's builder starts a slide at every heading.
    await app.until('four slides', `return document.querySelectorAll('.nuvra-navigator-item').length === 4;`);
    expect(await slideTitles(app)).toEqual(['Resumen ejecutivo', 'Mercados', 'Región sur', 'Próximos pasos']);
    expect(await app.textOf('[data-testid="slide-counter"]')).toBe('Diapositiva 1 de 4');

    // The last slide dragged onto the upper half of the first.
    await app.session.execute(`
      const items = document.querySelectorAll('.nuvra-navigator-item');
      const data = new DataTransfer();
      const fire = (el, type, y) => el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data, clientY: y }));
      const top = items[0].getBoundingClientRect().top + 2;
      fire(items[3], 'dragstart', 0);
      fire(items[0], 'dragover', top);
      fire(items[0], 'drop', top);
      fire(items[3], 'dragend', 0);`);
    await app.until('the moved slide first', `return document.querySelector('.nuvra-navigator-item .nuvra-navigator-title')?.textContent.trim() === 'Próximos pasos';`);
    expect(await slideTitles(app)).toEqual(['Próximos pasos', 'Resumen ejecutivo', 'Mercados', 'Región sur']);

    // Theme from the design ribbon.
    await app.click(await app.control('Diseño', '[role="tablist"][aria-label="Cinta de opciones"]'));
    await app.click('Tema Nocturno');
    await app.until('the midnight look', `return document.querySelector(arguments[0] + ' .nuvra-slide[data-template="midnight"]');`, PANE);

    // A figure from the insert dock, selected on arrival.
    await app.click(await app.element('aside[aria-label="Panel Insertar"] button[title="Muestra una cifra clave con animación de conteo ascendente."]'));
    const inserted = await app.until<string>('the new component selected', `return document.querySelector(arguments[0] + ' .nuvra-slide-block[data-selected="true"]')?.getAttribute('data-block-id');`, PANE);
    const before = await blockStyle(app, inserted);
    expect(Number(before!.z)).toBeGreaterThan(1);

    await app.click('Enviar al fondo');
    await app.until('the block at the back', `return document.querySelector(arguments[0] + ' .nuvra-slide-block[data-block-id="' + arguments[1] + '"]')?.getAttribute('data-z-index') === '1';`, PANE, inserted);

    // Shift+Right moves it 2 percent; the pane has the focus after the click.
    await app.session.pressKeys([Keys.Shift], [Keys.ArrowRight]);
    await app.until(
      'the nudged block',
      `const el = document.querySelector(arguments[0] + ' .nuvra-slide-block[data-block-id="' + arguments[1] + '"]'); return el && Math.abs(parseFloat(el.style.left) - (parseFloat(arguments[2]) + 2)) < 0.011;`,
      PANE,
      inserted,
      before!.left,
    );

    // Its colour through the page's colour picker.
    await app.click(await app.element('button[aria-label="Color: Color del componente"]'));
    const picker = '[role="dialog"][aria-label="Color del componente"]';
    const chosen = await app.session.execute<string>(`return document.querySelectorAll(arguments[0] + ' [aria-label="Paleta"] button')[17].getAttribute('aria-label');`, picker);
    await app.click(await app.element(`${picker} [aria-label="Paleta"] button[aria-label="${chosen}"]`));
    await app.until('the figure in the chosen colour', `
      const el = document.querySelector(arguments[0] + ' .nuvra-slide-block[data-block-id="' + arguments[1] + '"] .nuvra-stat-value');
      if (!el) return false;
      const [r, g, b] = getComputedStyle(el).color.match(/\\d+/g).map(Number);
      return '#' + [r, g, b].map((n) => n.toString(16).padStart(2, '0')).join('') === arguments[2];`, PANE, inserted, chosen);
    expect(await app.session.execute(`return document.querySelector('button[aria-label="Color: Color del componente"]').getAttribute('data-colour');`)).toBe(chosen);
    await app.press(Keys.Escape);
    await app.until('the colour picker closed', `return !document.querySelector(arguments[0]);`, picker);

    // The presenter fills the screen: the window goes full screen without its
    // menu bar (the page then has the whole screen), and nothing of the page
    // lies above the presenter. Leaving gives the window back as it was.
    const windowed = await app.session.execute<number[]>(`return [window.innerWidth, window.innerHeight];`);
    await app.click('Presentar');
    const presenter = '[aria-label="Modo presentación"]';
    await app.element(presenter);
    const shown = await app.until<{ page: number[]; box: number[]; screen: number[] }>(
      'the presenter on the whole screen',
      `const el = document.querySelector(arguments[0]);
       const r = el.getBoundingClientRect();
       const seen = { page: [innerWidth, innerHeight], box: [r.left, r.top, r.width, r.height], screen: [screen.width, screen.height] };
       return document.fullscreenElement && innerHeight === screen.height ? seen : null;`,
      presenter,
    );
    expect(shown.page).toEqual(shown.screen);
    expect(shown.box).toEqual([0, 0, ...shown.screen]);
    const covered = await app.session.execute<boolean[]>(
      `const el = document.querySelector(arguments[0]);
       const [w, h] = [innerWidth, innerHeight];
       return [[1, 1], [w - 2, 1], [w / 2, h / 2], [1, h - 2], [w - 2, h - 2]].map(([x, y]) => el.contains(document.elementFromPoint(x, y)));`,
      presenter,
    );
    expect(covered).toEqual([true, true, true, true, true]);
    await app.press(Keys.Escape);
    await app.until('the presenter to close', `return !document.querySelector('[aria-label="Modo presentación"]');`);
    expect(await app.screen()).toBe('editor');
    await app.until('the window as it was', `return !document.fullscreenElement && innerWidth === arguments[0][0] && innerHeight === arguments[0][1];`, windowed);
  });

  it('lists the headings with the pages the PDF export has', async () => {
    const c = await openCase('index');
    const app = await c.launchSignedIn();
    const source = c.file('informe.nuvradoc');
    writeReport(source);
    await openReport(app, (p) => c.answerNextDialog(p), source);

    // The PDF first: its pages are what the index must come to show (the
    // index may draw before the pages are measured, then follow them).
    const pdf = c.file('informe.pdf');
    c.answerNextDialog(pdf);
    await app.click(await app.control('Documento', '[role="tablist"][aria-label="Vista"]'));
    await app.clickCss('[data-testid="paged-editor-surface"]');
    await app.pressControl('p');
    await statusIs(app, 'PDF exportado');
    const pages = Number(pdfInfo(pdf).Pages);
    const pageOf = (text: string) => {
      for (let page = 1; page <= pages; page++) {
        const r = spawnSync('pdftotext', ['-f', String(page), '-l', String(page), '-enc', 'UTF-8', pdf, '-'], { encoding: 'utf8' });
        if (r.stdout.includes(text)) return String(page);
      }
      return 'none';
    };
    const headings = ['Resumen ejecutivo', 'Mercados', 'Región sur', 'Próximos pasos'];
    const printed = headings.map(pageOf);
    expect(printed).toEqual(['1', '2', '2', '3']);

    await app.click(await app.control('Índice', '[role="tablist"][aria-label="Vista"]'));
    await app.waitForText('Tabla de contenido');
    const entries = await app.until<{ text: string; page: string; level: string }[]>(
      'the index entries on the printed pages',
      `const items = [...document.querySelectorAll('.nuvra-index-view li[data-level]')];
       const seen = items.map((li) => ({ text: li.firstElementChild.textContent, page: li.lastElementChild.textContent, level: li.getAttribute('data-level') }));
       return seen.length && seen.map((e) => e.page).join() === arguments[0].join() ? seen : null;`,
      printed,
    );
    expect(entries.map((e) => [e.text, e.level])).toEqual([
      ['Resumen ejecutivo', '1'],
      ['Mercados', '1'],
      ['Región sur', '2'],
      ['Próximos pasos', '1'],
    ]);
  });
});
