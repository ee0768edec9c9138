// Readability in the real window: axe-core runs inside the page on home,
// every settings section and the document editor, in both themes. Text and
// controls must meet WCAG AA contrast, and no rule may report a critical
// violation. One picture of each screen in each theme is kept.
import { describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { currentTheme as theme, Findings } from './axe';
import { useCases } from './harness';

const openCase = useCases();

const SECTIONS = ['Cuenta', 'Inteligencia artificial', 'Apariencia', 'Personalización', 'Actualizaciones'];
const THEME_SWITCH = '[role="switch"][aria-label="Cambiar tema"]';

async function settingsSections(app: AppWindow, findings: Findings): Promise<void> {
  for (const section of SECTIONS) {
    await app.click(await app.control(section, 'nav[aria-label="Secciones de configuración"]'));
    await app.waitForText(section === 'Cuenta' ? 'Perfil y cuenta' : section);
    await findings.check(app, `settings-${section}`);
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

async function editor(app: AppWindow, findings: Findings): Promise<void> {
  await app.click('Nuvra Docs');
  await app.waitForScreen('editor');
  await app.element('[data-testid="paged-editor-surface"]');
  await findings.check(app, 'editor');
}

describe('contrast', () => {
  it('home, every settings section and the document editor are readable in both themes', async () => {
    const c = await openCase('contrast');
    let app = await c.launchSignedIn();
    const findings = new Findings();
    const first = await theme(app);

    await findings.check(app, 'home');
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
    await findings.check(app, 'home');
    await editor(app, findings);

    await app.click('Ir a inicio');
    await app.waitForScreen('home');
    await openSettings(app);
    await switchTheme(app);
    expect(await theme(app)).toBe(first);
    await app.click('Volver al inicio');
    await app.waitForScreen('home');
    await editor(app, findings);

    findings.expectNone();
  }, 1_200_000);
});
