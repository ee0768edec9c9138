// Signing up and in through the real window against the stand-in cloud.
import { describe, expect, it } from 'vitest';
import { newAccount, useCases } from './harness';

const openCase = useCases();

describe('account', () => {
  it('registers, confirms by mail, signs in and keeps the session across a restart', async () => {
    const c = await openCase('account');
    const account = newAccount('signup');
    let app = await c.launch();

    await app.waitForText('Continúa en tu espacio');
    expect(await app.screen()).toBe('');

    await app.click('Crea tu cuenta');
    await app.fill('input[name="displayName"]', account.displayName);
    await app.fill('input[name="email"]', account.email);
    await app.fill('input[name="password"]', account.password);
    await app.fill('input[name="confirmation"]', account.password);
    await app.click('Crear mi cuenta');
    await app.waitForText('Revisa tu correo');

    const link = await c.cloud.confirmationLink(account.email);
    const page = await fetch(link);
    expect(page.status).toBe(200);
    expect(await page.text()).toContain('Correo confirmado');

    await app.click('Ya confirmé mi correo');
    await app.fill('input[name="email"]', account.email);
    await app.fill('input[name="password"]', account.password);
    await app.click('Entrar a Nuvra');
    await app.waitForScreen('home');
    await app.waitForText('Lucía');

    await app.quit();
    app = await c.launch();
    await app.waitForScreen('home');
    await app.waitForText('Lucía');
  });
});
