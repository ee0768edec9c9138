// Readability of one screen in the real window: axe-core runs inside the
// page for contrast (WCAG AA) and for every rule it rates critical, and a
// picture of the screen is kept in the screenshot folder, named after the
// screen and the theme. Used by every contrast case.
import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { inflateSync } from 'node:zlib';
import { expect } from 'vitest';
import type { AppWindow } from './app';
import { screenshotFolder } from './paths';
import { waitFor } from './wait';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

export interface Finding {
  screen: string;
  rule: string;
  impact: string;
  nodes: { target: string; summary: string }[];
}

// The driver runs its scripts itself, so the page's script policy (no eval,
// no inline scripts) does not stand in the way; axe is defined once per page.
async function injectAxe(app: AppWindow): Promise<void> {
  const present = await app.session.execute<boolean>(`return typeof window.axe === 'object';`);
  if (present) return;
  await app.session.execute(`${AXE_SOURCE}\n;return typeof window.axe === 'object';`);
  const ready = await app.session.execute<boolean>(`return typeof window.axe === 'object';`);
  if (!ready) throw new Error('axe-core did not load in the page');
}

// Contrast of every text and control, and whatever any rule rates critical.
// Started in the page and polled for: a run over a large page takes a while.
const RUN_AXE = `
window.__contrastResult = null;
const done = (result) => { window.__contrastResult = result; };
// The rules axe itself rates critical, read from its own rule table.
const critical = window.axe._audit.rules.filter((rule) => rule.impact === 'critical').map((rule) => rule.id);
window.axe
  .run(document, { runOnly: { type: 'rule', values: ['color-contrast', ...critical] }, resultTypes: ['violations'], iframes: false, preload: false })
  .then((result) =>
    done({
      violations: result.violations
        .filter((v) => v.id === 'color-contrast' || v.impact === 'critical')
        .map((v) => ({
          rule: v.id,
          impact: v.impact || '',
          nodes: v.nodes.slice(0, 12).map((n) => ({ target: n.target.join(' '), summary: (n.failureSummary || '').replace(/\\s+/g, ' ').slice(0, 300) })),
        })),
    }),
  )
  .catch((failure) => done({ error: String(failure && failure.stack || failure) }));
`;

type AxeResult = { violations?: Omit<Finding, 'screen'>[]; error?: string };
const AXE_LIMIT_MS = 300_000;

export async function currentTheme(app: AppWindow): Promise<string> {
  return app.session.execute<string>(`return document.documentElement.getAttribute('data-theme') || '';`);
}

// The other theme, through the "Cambiar tema" button of the bar on screen
// (home's top bar or an editor's app bar).
export async function toggleTheme(app: AppWindow): Promise<string> {
  const before = await currentTheme(app);
  await app.click('Cambiar tema');
  return app.until<string>('the other theme', `const t = document.documentElement.getAttribute('data-theme'); return t && t !== arguments[0] ? t : null;`, before);
}

export interface ScreenPicture {
  width: number;
  height: number;
  // [red, green, blue] of one pixel of the screen.
  at(x: number, y: number): [number, number, number];
}

// What the case's X display shows, the window's menu bar included, written
// to `file` and read back (screen_picture.py writes unfiltered RGB rows).
export function screenPicture(app: AppWindow, file: string): ScreenPicture {
  app.writeScreenPicture(file);
  const png = readFileSync(file);
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const chunks: Buffer[] = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.subarray(at + 4, at + 8).toString('latin1') === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const rows = inflateSync(Buffer.concat(chunks));
  const stride = 1 + width * 3;
  return {
    width,
    height,
    at: (x, y) => {
      const i = y * stride + 1 + x * 3;
      return [rows[i], rows[i + 1], rows[i + 2]];
    },
  };
}

// The picture of the case's X display: what the user sees, the menu bar
// included. The driver's own screenshot is not used, because a window that
// stops drawing through the driver (often under load, always in the
// presentation views) makes it wait for good.
function picture(app: AppWindow, name: string): void {
  mkdirSync(screenshotFolder, { recursive: true });
  screenPicture(app, path.join(screenshotFolder, `contrast-${name}.png`));
}

// Checks the screen the window shows now, named `screen` (the theme is added
// to the name): keeps its picture and returns what axe found.
export async function checkScreen(app: AppWindow, screen: string): Promise<Finding[]> {
  const name = `${screen}-${await currentTheme(app)}`;
  // Fonts and pictures settle, and no transition is halfway, before anything is measured.
  await app.until(
    'the page to settle',
    `return document.fonts.status === 'loaded' && [...document.images].every((i) => i.complete) &&
       document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity);`,
  );
  picture(app, name);
  await injectAxe(app);
  await app.session.execute(RUN_AXE);
  const result = await waitFor(`axe-core on ${name}`, () => app.session.execute<AxeResult | null>(`return window.__contrastResult;`), AXE_LIMIT_MS);
  if (result.error) throw new Error(`axe-core failed on ${name}: ${result.error}`);
  const found = (result.violations ?? []).map((violation) => ({ screen: name, ...violation }));
  if (found.length) console.error(`${name}: ${JSON.stringify(found, null, 1)}`);
  return found;
}

// WCAG's contrast ratio of two colours.
export function contrastRatio(a: [number, number, number], b: [number, number, number]): number {
  const luminance = (rgb: [number, number, number]) => {
    const [r, g, b] = rgb.map((v) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// A control whose look must stand out from what it sits on, as WCAG asks of
// a control's edge (3:1); axe-core has no rule for that, so it is read off
// the screen: the strongest contrast of any pixel of `part` with the
// surface next to it.
export interface ControlEdge {
  css: string;
  // `edge`: the field's left border at half its height, against the field's
  // own fill just inside it (a neighbour may sit right outside);
  // `whole`: the element and one pixel around it (a small bar and its rim),
  // against the surface just left of it.
  part: 'edge' | 'whole';
}

const EDGE_CONTRAST = 3;

async function edgeContrast(app: AppWindow, shot: ScreenPicture, control: ControlEdge): Promise<number> {
  // The window sits at the display's top left without a frame; the menu bar is above the page.
  const box = await app.session.execute<{ left: number; top: number; width: number; height: number; x: number; y: number } | null>(
    `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.getClientRects().length > 0);
     if (!el) return null;
     const r = el.getBoundingClientRect();
     return { left: Math.round(r.left), top: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height), x: outerWidth - innerWidth, y: outerHeight - innerHeight };`,
    control.css,
  );
  if (!box) throw new Error(`no ${control.css} on screen`);
  const left = box.x + box.left;
  const top = box.y + box.top;
  const middle = top + Math.floor(box.height / 2);
  const surface = control.part === 'edge' ? shot.at(left + 4, middle) : shot.at(left - 4, middle);
  const [xs, ys] = control.part === 'edge' ? [[left, left + 1], [middle - 2, middle + 2]] : [[left - 1, left + box.width], [top - 1, top + box.height]];
  let best = 1;
  for (let x = xs[0]; x <= xs[1]; x++) for (let y = ys[0]; y <= ys[1]; y++) best = Math.max(best, contrastRatio(shot.at(x, y), surface));
  return best;
}

// What a case found on all its screens: one line per screen and rule, so a
// failure names every unreadable screen at once.
export class Findings {
  readonly all: Finding[] = [];

  async check(app: AppWindow, screen: string): Promise<void> {
    this.all.push(...(await checkScreen(app, screen)));
  }

  // The controls' edges on the screen shown now (its picture is kept).
  async checkEdges(app: AppWindow, screen: string, controls: ControlEdge[]): Promise<void> {
    const name = `${screen}-${await currentTheme(app)}`;
    mkdirSync(screenshotFolder, { recursive: true });
    const shot = screenPicture(app, path.join(screenshotFolder, `contrast-${name}.png`));
    for (const control of controls) {
      const ratio = await edgeContrast(app, shot, control);
      if (ratio < EDGE_CONTRAST) this.all.push({ screen: name, rule: 'non-text-contrast', impact: 'serious', nodes: [{ target: control.css, summary: `${ratio.toFixed(2)}:1` }] });
    }
  }

  expectNone(): void {
    expect(this.all.map((f) => `${f.screen}: ${f.rule} (${f.impact}) ×${f.nodes.length} ${f.nodes[0]?.target ?? ''}`)).toEqual([]);
  }
}
