import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PlatformAdapter, Registration, Session } from '../../platform/types';
import { AuthGate } from './AuthGate';
import { AuthProvider } from './AuthProvider';
import { MemoryStorage, button, click, deferred, fakeAdapter, render, session, settle, typeInto, type Rendered } from '../../platform/testHarness';
import { ApiError } from '../../platform/errors';
import { userFailure } from '../../platform/userErrors';

let screen: Rendered | undefined;
afterEach(async () => {
  await screen?.unmount();
  screen = undefined;
});

async function open(account: Partial<PlatformAdapter['account']> = {}, isDesktop = true) {
  const adapter = fakeAdapter(isDesktop, account);
  screen = await render(
    <AuthProvider adapter={adapter} storage={new MemoryStorage()}>
      <AuthGate>
        <p data-testid="workspace">espacio de trabajo</p>
      </AuthGate>
    </AuthProvider>,
  );
  return { adapter, host: screen.host };
}

const field = (host: HTMLElement, name: string) => host.querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
const alertText = (host: HTMLElement) => host.querySelector('[role="alert"]')?.textContent ?? '';
const statusText = (host: HTMLElement) => host.querySelector('[role="status"]')?.textContent ?? '';
async function submit(host: HTMLElement) {
  await act(async () => {
    host.querySelector('form')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
  });
  await settle();
}
async function fill(host: HTMLElement, values: Record<string, string>) {
  for (const [name, value] of Object.entries(values)) await typeInto(field(host, name), value);
}

describe('AuthGate', () => {
  it('shows the screen for every state but authenticated', async () => {
    const restore = deferred<Session | null>();
    const restoreSession = vi.fn<() => Promise<Session | null>>().mockReturnValueOnce(restore.promise).mockResolvedValueOnce(session('u1'));
    const { host } = await open({ restoreSession, syncSession: async () => session('u1') });
    expect(host.textContent).toContain('Abriendo tu espacio');
    restore.reject(userFailure('leer sesión del llavero: bloqueado'));
    await settle();
    expect(host.textContent).toContain('No pudimos abrir la sesión local');
    expect(alertText(host)).toBe('leer sesión del llavero: bloqueado');
    await click(button(host, 'Volver a intentar'));
    await settle();
    expect(host.querySelector('[data-testid="workspace"]')).not.toBeNull();
  });

  it('signs in and drops the password', async () => {
    const login = vi.fn(async () => session('u1'));
    const { host } = await open({ login });
    expect(button(host, 'Entrar a Nuvra')).toBeTruthy();
    await fill(host, { email: ' ana@example.com ', password: 'una contraseña' });
    await submit(host);
    expect(login).toHaveBeenCalledWith('ana@example.com', 'una contraseña');
    expect(host.querySelector('[data-testid="workspace"]')).not.toBeNull();
  });
});

describe('sign-in form', () => {
  it('refuses a registration form before sending it', async () => {
    const cases = [
      { displayName: ' A ', password: 'doce-letras!', confirmation: 'doce-letras!', error: 'Escribe un nombre de al menos 2 caracteres.' },
      { displayName: 'Ana', password: 'once-letras', confirmation: 'once-letras', error: 'La contraseña debe tener al menos 12 caracteres.' },
      { displayName: 'Ana', password: 'doce-letras!', confirmation: 'doce-letras?', error: 'Las contraseñas no coinciden.' },
    ];
    const register = vi.fn<PlatformAdapter['account']['register']>();
    const { host } = await open({ register });
    await click(button(host, 'Crea tu cuenta'));
    for (const c of cases) {
      await fill(host, { displayName: c.displayName, email: 'ana@example.com', password: c.password, confirmation: c.confirmation });
      await submit(host);
      expect(alertText(host)).toBe(c.error);
    }
    expect(register).not.toHaveBeenCalled();
  });

  it('registers and shows the verification view, then resends', async () => {
    const registration: Registration = { email: 'ana@example.com', verificationRequired: true, message: 'Te enviamos un correo de verificación.' };
    const register = vi.fn(async () => registration);
    const requestEmailVerification = vi.fn<PlatformAdapter['account']['requestEmailVerification']>().mockResolvedValueOnce('Correo reenviado.').mockRejectedValueOnce(new Error(''));
    const { host } = await open({ register, requestEmailVerification });
    await click(button(host, 'Crea tu cuenta'));
    await fill(host, { displayName: ' Ana ', email: ' Ana@Example.com ', password: 'doce-letras!', confirmation: 'doce-letras!' });
    await submit(host);
    expect(register).toHaveBeenCalledWith('Ana@Example.com', 'doce-letras!', 'Ana');
    expect(host.textContent).toContain('Revisa tu correo');
    expect(host.querySelector('.nuvra-signin__panel strong')?.textContent).toBe('ana@example.com');
    expect(statusText(host)).toBe('Te enviamos un correo de verificación.');

    await click(button(host, 'Reenviar correo'));
    await settle();
    expect(requestEmailVerification).toHaveBeenLastCalledWith('ana@example.com');
    expect(statusText(host)).toBe('Correo reenviado.');
    await click(button(host, 'Reenviar correo'));
    await settle();
    expect(alertText(host)).toBe('No fue posible reenviar el correo.');

    // Back to the form: the passwords were not kept.
    await click(button(host, 'Ya confirmé mi correo'));
    expect([field(host, 'email').value, field(host, 'password').value, alertText(host), statusText(host)]).toEqual(['ana@example.com', '', '', '']);
  });

  it('shows login failures or switches to verification', async () => {
    const cases: { failure: unknown; error: string; verify: string }[] = [
      { failure: userFailure('Correo o contraseña incorrectos.'), error: 'Correo o contraseña incorrectos.', verify: '' },
      { failure: new Error('   '), error: 'No fue posible completar el acceso.', verify: '' },
      { failure: userFailure('Antes de entrar CONFIRMA TU CORREO, por favor.'), error: '', verify: 'Antes de entrar CONFIRMA TU CORREO, por favor.' },
      { failure: new ApiError(403, 'email_not_verified', 'Confirma tu correo para continuar.'), error: '', verify: 'Confirma tu correo para continuar.' },
      // A text with no code is not taken for the service's word.
      { failure: 'Confirma tu correo para continuar.', error: 'No fue posible completar el acceso.', verify: '' },
    ];
    for (const c of cases) {
      const { host } = await open({ login: () => Promise.reject(c.failure) });
      await fill(host, { email: 'ana@example.com', password: 'una contraseña' });
      await submit(host);
      expect([alertText(host), statusText(host)]).toEqual([c.error, c.verify]);
      expect(host.textContent?.includes('Enviamos el enlace de verificación a')).toBe(c.verify !== '');
      if (!c.verify) expect(button(host, 'Entrar a Nuvra').disabled).toBe(false);
      await screen!.unmount();
      screen = undefined;
    }
  });

  it('asks for a reset link and clears the form on every switch', async () => {
    const requestPasswordReset = vi.fn(async () => 'Si la cuenta existe, te enviamos un enlace.');
    const { host } = await open({ requestPasswordReset, login: () => Promise.reject(userFailure('Correo o contraseña incorrectos.')) });
    await fill(host, { email: 'ana@example.com', password: 'una contraseña' });
    await submit(host);
    expect(alertText(host)).toBe('Correo o contraseña incorrectos.');
    await click(button(host, '¿Olvidaste tu contraseña?'));
    expect([alertText(host), field(host, 'password'), host.querySelector('[aria-label="Acceso a Nuvra"]')]).toEqual(['', null, null]);
    await submit(host);
    expect(requestPasswordReset).toHaveBeenCalledWith('ana@example.com');
    expect(statusText(host)).toBe('Si la cuenta existe, te enviamos un enlace.');
    await click(button(host, 'Volver a iniciar sesión'));
    expect([field(host, 'password').value, statusText(host)]).toEqual(['', '']);
  });

  it('shows the busy label while a request runs', async () => {
    const pending = deferred<Session>();
    const { host } = await open({ login: () => pending.promise });
    await fill(host, { email: 'ana@example.com', password: 'una contraseña' });
    await submit(host);
    expect(button(host, 'Conectando…').disabled).toBe(true);
    pending.reject(new Error('sin red'));
    await settle();
    expect(button(host, 'Entrar a Nuvra').disabled).toBe(false);
  });
});
