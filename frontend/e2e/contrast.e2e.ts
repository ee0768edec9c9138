// Readability in the real window: axe-core runs inside the page on home,
// every settings section and the document editor, in both themes. Text and
// controls must meet WCAG AA contrast, and no rule may report a critical
// violation. One picture of each screen in each theme is kept.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { useCases } from './harness';
import { screenshotFolder } from './paths';
import { waitFor } from './wait';

const openCase = useCases();

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const SECTIONS = ['Cuenta', 'Inteligencia artificial', 'Apariencia', 'Personalización', 'Actualizaciones'];
const THEME_SWITCH = '[role="switch"][aria-label="Cambiar tema"]';

interface Finding {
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
const PICTURE_LIMIT_MS = 60_000;

async function theme(app: AppWindow): Promise<string> {
  return app.session.execute<string>(`return document.documentElement.getAttribute('data-theme') || '';`);
}

// A window that has stopped drawing (a fault below the page, seen now and
// then under load) gives no picture; the check itself goes on without it.
async function picture(app: AppWindow, name: string): Promise<void> {
  mkdirSync(screenshotFolder, { recursive: true });
  let timer: NodeJS.Timeout | undefined;
  const stalled = new Promise<null>((resolve) => (timer = setTimeout(() => resolve(null), PICTURE_LIMIT_MS)));
  const shot = await Promise.race([app.session.screenshot(), stalled]);
  clearTimeout(timer);
  if (shot) writeFileSync(path.join(screenshotFolder, `contrast-${name}.png`), shot);
  else console.error(`no picture of ${name}: the window drew no frame`);
}

async function check(app: AppWindow, screen: string, findings: Finding[]): Promise<void> {
  const name = `${screen}-${await theme(app)}`;
  // Fonts and pictures settle before anything is measured.
  await app.until('the page to settle', `return document.fonts.status === 'loaded' && [...document.images].every((i) => i.complete);`);
  await picture(app, name);
  await injectAxe(app);
  await app.session.execute(RUN_AXE);
  const result = await waitFor(`axe-core on ${name}`, () => app.session.execute<AxeResult | null>(`return window.__contrastResult;`), AXE_LIMIT_MS);
  if (result.error) throw new Error(`axe-core failed on ${name}: ${result.error}`);
  for (const violation of result.violations ?? []) findings.push({ screen: name, ...violation });
  if (result.violations?.length) console.error(`${name}: ${JSON.stringify(result.violations, null, 1)}`);
}

async function settingsSections(app: AppWindow, findings: Finding[]): Promise<void> {
  for (const section of SECTIONS) {
    await app.click(await app.control(section, 'nav[aria-label="Secciones de configuración"]'));
    await app.waitForText(section === 'Cuenta' ? 'Perfil y cuenta' : section);
    await check(app, `settings-${section}`, findings);
  }
}

async function openSettings(app: AppWindow): Promise<void> {
  await app.click(await app.element('button:has(img[alt="Avatar de perfil"])'));
  await app.waitForScreen('settings');
}

async function switchTheme(app: AppWindow): Promise<void> {
  const before = await theme(app);
  await app.click('Apariencia');
  await app.clickCss(THEME_SWITCH);
  await app.until('the other theme', `return document.documentElement.getAttribute('data-theme') !== arguments[0];`, before);
}

async function editor(app: AppWindow, findings: Finding[]): Promise<void> {
  await app.click('Nuvra Docs');
  await app.waitForScreen('editor');
  await app.element('[data-testid="paged-editor-surface"]');
  await check(app, 'editor', findings);
}

describe('contrast', () => {
  it('home, every settings section and the document editor are readable in both themes', async () => {
    const c = await openCase('contrast');
    let app = await c.launchSignedIn();
    const findings: Finding[] = [];
    const first = await theme(app);

    await check(app, 'home', findings);
    await openSettings(app);
    await settingsSections(app, findings);
    await switchTheme(app);
    expect(await theme(app)).not.toBe(first);
    await settingsSections(app, findings);
    // Home is checked again in a fresh window (the theme is kept): a window
    // brought back to home after checks ran now and then stops drawing.
    await app.quit();
    app = await c.launch();
    await app.waitForScreen('home');
    await check(app, 'home', findings);
    await editor(app, findings);

    await app.click('Ir a inicio');
    await app.waitForScreen('home');
    await openSettings(app);
    await switchTheme(app);
    expect(await theme(app)).toBe(first);
    await app.click('Volver al inicio');
    await app.waitForScreen('home');
    await editor(app, findings);

    if (findings.length > 0) console.error(JSON.stringify(findings, null, 2));
    expect(findings.map((f) => `${f.screen}: ${f.rule} (${f.impact}) ×${f.nodes.length}`)).toEqual([]);
  }, 1_200_000);
});
