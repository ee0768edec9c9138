// Readability of sign-in and registration in the real window, in both
// themes: the screen follows the theme the workspace last used.
import { describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { currentTheme, Findings, toggleTheme } from './axe';
import { newAccount, useCases } from './harness';

const openCase = useCases();

async function signInAndRegister(app: AppWindow, findings: Findings): Promise<void> {
  await app.waitForText('Continúa en tu espacio');
  await findings.check(app, 'sign-in');
  await app.click('Crea tu cuenta');
  await app.waitForText('Crea tu cuenta Nuvra');
  await findings.check(app, 'register');
  await app.click('Inicia Sesión');
  await app.waitForText('Continúa en tu espacio');
}

describe('contrast of the account screens', () => {
  it('sign-in and registration are readable in both themes', async () => {
    const c = await openCase('contrast-account');
    const account = newAccount('contrast');
    await c.cloud.createAccount(account);
    const app = await c.launch();
    const findings = new Findings();
    const first = await currentTheme(app);
    await signInAndRegister(app, findings);

    // Signed in, the theme changed, signed out again.
    await app.fill('input[name="email"]', account.email);
    await app.fill('input[name="password"]', account.password);
    await app.click('Entrar a Nuvra');
    await app.waitForScreen('home');
    expect(await toggleTheme(app)).not.toBe(first);
    await app.click(await app.element('button:has(img[alt="Avatar de perfil"])'));
    await app.waitForScreen('settings');
    await app.click('Cerrar sesión');
    await signInAndRegister(app, findings);
    findings.expectNone();
  }, 600_000);
});
