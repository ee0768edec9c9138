// Slides a person can read, in the real window and both themes: a deck the
// studio generated, after "Diseño" › another theme, keeps every title and
// body readable on its slide; the slide list is wide enough for whole
// thumbnails; axe-core finds no contrast or critical fault in the deck
// studio, the presentation editor and the presenter. One picture of each
// screen in each theme is kept.
import { describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { Findings, toggleTheme } from './axe';
import { PANE, STATUS, STUDIO, briefAndOutline, studio, useModelServer } from './deckFlow';
import { OUTLINE_TITLES, startDeckModel } from './deckModel';
import { useCases } from './harness';
import { Keys } from './webdriver';

const openCase = useCases();

const PRESENTER = '[aria-label="Modo presentación"]';
const STAGE = `${PANE} .nuvra-presentation-pane__stage`;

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

async function present(app: AppWindow, findings: Findings): Promise<void> {
  await app.click('Presentar');
  await app.until('the presenter on the whole screen', `return document.querySelector(arguments[0]) && innerHeight === screen.height;`, PRESENTER);
  expect(await unreadable(app, PRESENTER)).toEqual([]);
  await findings.check(app, 'presenter');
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
      const findings = new Findings();
      await briefAndOutline(app);
      await findings.check(app, 'deck-studio');
      await toggleTheme(app);
      await findings.check(app, 'deck-studio');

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

      await findings.check(app, 'presentation-editor');
      await present(app, findings);
      await toggleTheme(app);
      await findings.check(app, 'presentation-editor');
      await present(app, findings);

      findings.expectNone();
    } finally {
      await server.stop();
    }
  }, 1_200_000);
});
