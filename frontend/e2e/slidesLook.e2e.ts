// Slides a person can read, in the real window and both themes: a deck the
// studio generated, after "Diseño" › another theme, keeps every title and
// body readable on its slide; the slide list is wide enough for whole
// thumbnails; axe-core finds no contrast or critical fault in the deck
// studio, the presentation editor and the presenter. One picture of each
// screen in each theme is kept.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { PANE, STATUS, STUDIO, briefAndOutline, studio, useModelServer } from './deckFlow';
import { OUTLINE_TITLES, startDeckModel } from './deckModel';
import { useCases } from './harness';
import { screenshotFolder } from './paths';
import { waitFor } from './wait';
import { Keys } from './webdriver';

const openCase = useCases();

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const PRESENTER = '[aria-label="Modo presentación"]';
const STAGE = `${PANE} .nuvra-presentation-pane__stage`;

interface Finding {
  screen: string;
  rule: string;
  impact: string;
  nodes: { target: string; summary: string }[];
}

// Contrast (WCAG AA) and whatever axe rates critical, within `scope`.
const RUN_AXE = `
window.__slidesAxe = null;
const critical = window.axe._audit.rules.filter((rule) => rule.impact === 'critical').map((rule) => rule.id);
window.axe
  .run(document.querySelector(arguments[0]), { runOnly: { type: 'rule', values: ['color-contrast', ...critical] }, resultTypes: ['violations'], iframes: false, preload: false })
  .then((result) => { window.__slidesAxe = { violations: result.violations
    .filter((v) => v.id === 'color-contrast' || v.impact === 'critical')
    .map((v) => ({ rule: v.id, impact: v.impact || '', nodes: v.nodes.slice(0, 12).map((n) => ({ target: n.target.join(' '), summary: (n.failureSummary || '').replace(/\\s+/g, ' ').slice(0, 300) })) })) }; })
  .catch((failure) => { window.__slidesAxe = { error: String((failure && failure.stack) || failure) }; });
`;

type AxeResult = { violations?: Omit<Finding, 'screen'>[]; error?: string };

const appTheme = (app: AppWindow) => app.session.execute<string>(`return document.documentElement.getAttribute('data-theme') || '';`);

// A window that has stopped drawing (a fault below the page, seen now and
// then under load) gives no picture; the check itself goes on without it.
async function picture(app: AppWindow, name: string): Promise<void> {
  mkdirSync(screenshotFolder, { recursive: true });
  let timer: NodeJS.Timeout | undefined;
  const stalled = new Promise<null>((resolve) => (timer = setTimeout(() => resolve(null), 60_000)));
  const shot = await Promise.race([app.session.screenshot(), stalled]);
  clearTimeout(timer);
  if (shot) writeFileSync(path.join(screenshotFolder, `slides-${name}.png`), shot);
  else console.error(`no picture of ${name}: the window drew no frame`);
}

async function axe(app: AppWindow, screen: string, scope: string, findings: Finding[]): Promise<void> {
  const name = `${screen}-${await appTheme(app)}`;
  await app.until('the page to settle', `return document.fonts.status === 'loaded' && [...document.images].every((i) => i.complete);`);
  await picture(app, name);
  if (!(await app.session.execute<boolean>(`return typeof window.axe === 'object';`))) await app.session.execute(`${AXE_SOURCE}\n;return true;`);
  await app.session.execute(RUN_AXE, scope);
  const result = await waitFor(`axe-core on ${name}`, () => app.session.execute<AxeResult | null>(`return window.__slidesAxe;`), 300_000);
  if (result.error) throw new Error(`axe-core failed on ${name}: ${result.error}`);
  for (const violation of result.violations ?? []) findings.push({ screen: name, ...violation });
}

// Every text of every slide drawn inside `scope` against what lies under it:
// the table cell's own colour, else the slide's background (each stop of a
// gradient). Returns the texts below 4.5:1 (3:1 when large).
const UNREADABLE_SLIDE_TEXT = `
const rgb = (c) => { const m = (c || '').match(/rgba?\\(([^)]+)\\)/); if (!m) return null; const v = m[1].split(/[ ,/]+/).filter(Boolean).map(Number); return v.length > 3 && v[3] === 0 ? null : v.slice(0, 3); };
const stops = (el) => { const s = getComputedStyle(el); const out = []; const c = rgb(s.backgroundColor); if (c) out.push(c); for (const m of s.backgroundImage.matchAll(/rgba?\\([^)]+\\)/g)) { const g = rgb(m[0]); if (g) out.push(g); } return out; };
const lum = (v) => { const [r, g, b] = v.map((x) => { x /= 255; return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4; }); return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
const ratio = (a, b) => { const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x); return (hi + 0.05) / (lo + 0.05); };
const bad = [];
for (const slide of document.querySelectorAll(arguments[0] + ' .nuvra-slide')) {
  const under = stops(slide);
  for (const el of slide.querySelectorAll('.nuvra-slide-text')) {
    const text = (el.value ?? el.textContent).trim();
    if (!text || !el.getClientRects().length) continue;
    const cell = el.closest('td');
    const behind = cell && stops(cell).length ? stops(cell) : under;
    const s = getComputedStyle(el);
    const px = parseFloat(s.fontSize);
    const large = px >= 24 || (px >= 18.66 && Number(s.fontWeight) >= 700);
    const worst = Math.min(...behind.map((b) => ratio(rgb(s.color), b)));
    if (!(worst >= (large ? 3 : 4.5))) bad.push(text.slice(0, 40) + ': ' + s.color + ' on ' + JSON.stringify(behind) + ' = ' + worst.toFixed(2));
  }
}
return bad;
`;

const unreadable = (app: AppWindow, scope: string) => app.session.execute<string[]>(UNREADABLE_SLIDE_TEXT, scope);

async function toggleTheme(app: AppWindow): Promise<void> {
  const before = await appTheme(app);
  await app.clickCss('button[aria-label="Cambiar tema"]');
  await app.until('the other theme', `return document.documentElement.getAttribute('data-theme') !== arguments[0];`, before);
}

async function present(app: AppWindow, findings: Finding[]): Promise<void> {
  await app.click('Presentar');
  await app.until('the presenter on the whole screen', `return document.querySelector(arguments[0]) && innerHeight === screen.height;`, PRESENTER);
  expect(await unreadable(app, PRESENTER)).toEqual([]);
  await axe(app, 'presenter', PRESENTER, findings);
  await app.press(Keys.Escape);
  await app.until('the presenter to close', `return !document.querySelector(arguments[0]);`, PRESENTER);
}

describe('slides look', () => {
  it('a generated deck stays readable after a theme change; studio, editor and presenter pass axe in both themes', async () => {
    const server = await startDeckModel();
    try {
      const c = await openCase('slides-look');
      useModelServer(c, server);
      const app = await c.launchSignedIn();
      const findings: Finding[] = [];
      await briefAndOutline(app);
      await axe(app, 'deck-studio', STUDIO, findings);
      await toggleTheme(app);
      await axe(app, 'deck-studio', STUDIO, findings);

      // The brief asked for "Nocturno": light text on a dark slide.
      await studio(app, 'Generar 3 diapositivas');
      await app.until('the deck handed over', `return document.querySelector(arguments[0])?.textContent.includes('Presentación de 3 diapositivas generada.');`, STATUS);
      await app.until('the midnight deck', `return document.querySelector(arguments[0] + ' .nuvra-slide[data-template="midnight"]');`, STAGE);
      await studio(app, 'Minimizar asistente');
      await app.until('the studio minimised', `return !document.querySelector(arguments[0])?.getClientRects().length;`, STUDIO);

      await app.click(await app.control('Diseño', '[role="tablist"][aria-label="Cinta de opciones"]'));
      await app.click('Tema Claro moderno');
      await app.until('the light deck', `return document.querySelector(arguments[0] + ' .nuvra-slide[data-template="clean-light"]');`, STAGE);
      // Every slide, in the editor and in the slide list.
      for (let n = 0; n < OUTLINE_TITLES.length; n++) {
        await app.click(await app.element(`.nuvra-navigator-item:nth-child(${n + 1})`));
        await app.until(`slide ${n + 1} shown`, `return document.querySelector('[data-testid="slide-counter"]')?.textContent === arguments[0];`, `Diapositiva ${n + 1} de ${OUTLINE_TITLES.length}`);
        expect(await unreadable(app, STAGE), `slide ${n + 1}`).toEqual([]);
      }
      expect(await unreadable(app, '.nuvra-navigator')).toEqual([]);

      // The slide list shows whole thumbnails and keeps off the window's edge.
      const list = await app.session.execute<{ nav: number[]; thumbs: number[][]; heading: number[] }>(`
        const nav = document.querySelector('.nuvra-navigator').getBoundingClientRect();
        const h = document.querySelector('.nuvra-navigator h2').getBoundingClientRect();
        return { nav: [nav.left, nav.width], heading: [h.left], thumbs: [...document.querySelectorAll('.nuvra-navigator-thumb')].map((t) => { const r = t.getBoundingClientRect(); return [r.left, r.right, r.width, r.height]; }) };`);
      expect(list.nav[1]).toBeGreaterThanOrEqual(200);
      expect(list.heading[0] - list.nav[0]).toBeGreaterThanOrEqual(8);
      for (const [left, right, width, height] of list.thumbs) {
        expect(left).toBeGreaterThanOrEqual(list.nav[0]);
        expect(right).toBeLessThanOrEqual(list.nav[0] + list.nav[1]);
        expect(width).toBeGreaterThanOrEqual(140);
        expect(Math.abs(width / height - 16 / 9)).toBeLessThan(0.05);
      }

      await axe(app, 'presentation-editor', 'body', findings);
      await present(app, findings);
      await toggleTheme(app);
      await axe(app, 'presentation-editor', 'body', findings);
      await present(app, findings);

      if (findings.length > 0) console.error(JSON.stringify(findings, null, 2));
      expect(findings.map((f) => `${f.screen}: ${f.rule} (${f.impact}) ×${f.nodes.length}`)).toEqual([]);
    } finally {
      await server.stop();
    }
  }, 1_200_000);
});
