import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Session } from '../../platform/types';
import { AuthProvider, useAuth, type AuthContextValue } from './AuthProvider';
import { MemoryStorage, deferred, fakeAdapter, render, session, settle, signedOut, type Rendered } from '../../platform/testHarness';
import { userFailure } from '../../platform/userErrors';

let current: AuthContextValue;
function Probe() {
  current = useAuth();
  return <pre data-testid="state">{JSON.stringify({ status: current.status, session: current.session })}</pre>;
}

let mounted: Rendered | undefined;
async function mount(adapter: ReturnType<typeof fakeAdapter>, storage: Storage = new MemoryStorage(), restoring?: Promise<Session | null>) {
  mounted = await render(
    <AuthProvider adapter={adapter} storage={storage} restoring={restoring}>
      <Probe />
    </AuthProvider>,
  );
  return mounted;
}
afterEach(async () => {
  await mounted?.unmount();
  mounted = undefined;
});

describe('AuthProvider restore', () => {
  it('opens at once on a stored desktop session and applies the background check', async () => {
    const cases: { name: string; sync: (d: ReturnType<typeof deferred<Session | null>>) => void; status: string; userName?: string }[] = [
      { name: 'offline: sync fails', sync: (d) => d.reject(new Error('conectar con Nuvra Cloud: sin red')), status: 'authenticated', userName: 'Ana López' },
      { name: 'revoked: sync signed out', sync: (d) => d.resolve(signedOut), status: 'anonymous' },
      { name: 'revoked: sync answers nothing', sync: (d) => d.resolve(null), status: 'anonymous' },
      { name: 'profile changed', sync: (d) => d.resolve(session('u1', 'Ana Renombrada')), status: 'authenticated', userName: 'Ana Renombrada' },
    ];
    for (const c of cases) {
      const sync = deferred<Session | null>();
      const adapter = fakeAdapter(true, { restoreSession: vi.fn(async () => session('u1')), syncSession: vi.fn(() => sync.promise) });
      await mount(adapter);
      expect(current.status, c.name).toBe('authenticated');
      expect(adapter.account.syncSession).toHaveBeenCalledTimes(1);
      c.sync(sync);
      await settle();
      expect(current.status, c.name).toBe(c.status);
      expect(current.session?.user.displayName, c.name).toBe(c.userName);
      expect(current.error, c.name).toBe('');
      await mounted!.unmount();
      mounted = undefined;
    }
  });

  it('maps the stored answer and failures to states', async () => {
    const cases: { desktop: boolean; restore: () => Promise<Session | null>; status: string; error: string }[] = [
      { desktop: false, restore: async () => session('u1'), status: 'authenticated', error: '' },
      { desktop: false, restore: async () => null, status: 'anonymous', error: '' },
      { desktop: true, restore: async () => signedOut, status: 'anonymous', error: '' },
      { desktop: true, restore: () => Promise.reject(userFailure('leer sesión del llavero: bloqueado')), status: 'unavailable', error: 'leer sesión del llavero: bloqueado' },
      // A text with no code says nothing the user can act on.
      { desktop: false, restore: () => Promise.reject('texto de fallo'), status: 'unavailable', error: 'No fue posible conectar con Nuvra Cloud.' },
      { desktop: false, restore: () => Promise.reject(new Error('  ')), status: 'unavailable', error: 'No fue posible conectar con Nuvra Cloud.' },
      { desktop: true, restore: () => Promise.reject({}), status: 'unavailable', error: 'No fue posible conectar con Nuvra Cloud.' },
    ];
    for (const [index, c] of cases.entries()) {
      const adapter = fakeAdapter(c.desktop, { restoreSession: vi.fn(c.restore) });
      await mount(adapter);
      expect([current.status, current.error], `case ${index}`).toEqual([c.status, c.error]);
      // Only the desktop checks a stored session against the server afterwards.
      expect(adapter.account.syncSession).toHaveBeenCalledTimes(c.desktop && c.status === 'authenticated' ? 1 : 0);
      await mounted!.unmount();
      mounted = undefined;
    }
  });

  it('takes a restore asked for before it mounted once; a retry asks the adapter', async () => {
    const early = deferred<Session | null>();
    const restoreSession = vi.fn(async () => session('u2'));
    await mount(fakeAdapter(false, { restoreSession }), new MemoryStorage(), early.promise);
    expect(current.status).toBe('checking');
    early.reject(userFailure('sin llavero'));
    await settle();
    expect([current.status, current.error, restoreSession.mock.calls.length]).toEqual(['unavailable', 'sin llavero', 0]);
    await act(async () => void current.retry());
    await settle();
    expect([current.status, current.session?.user.id, restoreSession.mock.calls.length]).toEqual(['authenticated', 'u2', 1]);
  });

  it('retries from "unavailable" through "checking"', async () => {
    const second = deferred<Session | null>();
    const restoreSession = vi.fn<() => Promise<Session | null>>().mockRejectedValueOnce(userFailure('sin llavero')).mockReturnValueOnce(second.promise);
    await mount(fakeAdapter(false, { restoreSession }));
    expect(current.status).toBe('unavailable');
    await act(async () => void current.retry());
    expect([current.status, current.error]).toEqual(['checking', '']);
    second.resolve(session('u1'));
    await settle();
    expect(current.status).toBe('authenticated');
  });
});

describe('AuthProvider late answers', () => {
  it('ignores a background check that answers after logout', async () => {
    const sync = deferred<Session | null>();
    const adapter = fakeAdapter(true, { restoreSession: async () => session('u1'), syncSession: () => sync.promise });
    await mount(adapter);
    await act(() => current.logout());
    expect(current.status).toBe('anonymous');
    sync.resolve(session('u1'));
    await settle();
    expect([current.status, current.session]).toEqual(['anonymous', null]);
  });

  it('ignores a restore that answers after a login', async () => {
    for (const late of [() => null, () => Promise.reject(new Error('tarde'))] as const) {
      const restore = deferred<Session | null>();
      const adapter = fakeAdapter(false, { restoreSession: () => restore.promise, login: async () => session('u2') });
      await mount(adapter);
      await act(() => current.login('b@example.com', 'contraseña-larga'));
      const answer = late();
      if (answer === null) restore.resolve(null);
      else restore.reject(await answer.catch((e: unknown) => e));
      await settle();
      expect([current.status, current.session?.user.id, current.error]).toEqual(['authenticated', 'u2', '']);
      await mounted!.unmount();
      mounted = undefined;
    }
  });
});

describe('AuthProvider account actions', () => {
  it('signs in with the trimmed address and keeps only the public session', async () => {
    const withTokens = { ...session('u1'), accessToken: 'secreto-acceso', refreshToken: 'secreto-renovacion' } as Session;
    const login = vi.fn(async () => withTokens);
    const { host } = await mount(fakeAdapter(true, { login }));
    await act(() => current.login('  ana@example.com \n', ' clave con espacios '));
    expect(login).toHaveBeenCalledWith('ana@example.com', ' clave con espacios ');
    expect(current.status).toBe('authenticated');
    expect(host.textContent).not.toMatch(/secreto/);
    expect(JSON.stringify(current.session)).not.toMatch(/Token|secreto/);
  });

  it('refuses a login answer that is not signed in', async () => {
    for (const answer of [signedOut, null]) {
      await mount(fakeAdapter(false, { login: async () => answer as Session }));
      await expect(current.login('a@example.com', 'x')).rejects.toThrow('Nuvra Cloud no devolvió una sesión válida.');
      expect(current.status).toBe('anonymous');
      await mounted!.unmount();
      mounted = undefined;
    }
  });

  it('registers without signing in and checks the confirmation', async () => {
    const cases = [
      { answer: { email: 'ana@example.com', verificationRequired: true, message: 'Revisa tu correo.' }, ok: true },
      { answer: { email: 'ana@example.com', verificationRequired: false, message: '' }, ok: false },
      { answer: { email: '', verificationRequired: true, message: '' }, ok: false },
    ];
    for (const c of cases) {
      const register = vi.fn(async () => c.answer);
      await mount(fakeAdapter(false, { register }));
      const result = current.register({ displayName: '  Ana ', email: ' ana@example.com ', password: ' doce-caracteres ' });
      await act(() => result.catch(() => undefined));
      if (c.ok) await expect(result).resolves.toEqual(c.answer);
      else await expect(result).rejects.toThrow('Nuvra Cloud no devolvió una confirmación de registro válida.');
      expect(register).toHaveBeenCalledWith('ana@example.com', ' doce-caracteres ', 'Ana');
      expect(current.status).toBe('anonymous');
      await mounted!.unmount();
      mounted = undefined;
    }
  });

  it('passes the e-mail requests through with the trimmed address', async () => {
    const adapter = fakeAdapter(false, { requestEmailVerification: async (e) => `verificación ${e}`, requestPasswordReset: async (e) => `reinicio ${e}` });
    await mount(adapter);
    expect(await current.requestEmailVerification(' a@example.com ')).toBe('verificación a@example.com');
    expect(await current.requestPasswordReset(' a@example.com ')).toBe('reinicio a@example.com');
  });

  it('keeps the session when logout fails', async () => {
    await mount(fakeAdapter(false, { restoreSession: async () => session('u1'), logout: () => Promise.reject(userFailure('leer sesión del llavero: bloqueado')) }));
    await expect(current.logout()).rejects.toThrow('bloqueado');
    await settle();
    expect([current.status, current.session?.user.id]).toEqual(['authenticated', 'u1']);
  });

  it('refuses use outside the provider', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(render(<Probe />)).rejects.toThrow('useAuth debe utilizarse dentro de AuthProvider.');
    error.mockRestore();
  });
});

describe('profile avatar', () => {
  it('is kept per user and falls back to the default', async () => {
    const storage = new MemoryStorage();
    const users: Record<string, Session> = { a: session('a'), b: session('b') };
    let next = 'a';
    const adapter = fakeAdapter(false, { login: async () => users[next] });
    await mount(adapter, storage);
    expect(current.avatarId).toBe('avatar-1');
    await act(async () => current.setAvatarId('avatar-2'));
    // Chosen while signed out: shown, not stored for anyone.
    expect([current.avatarSrc, storage.length]).toEqual(['/avatares/avatar-2.svg', 0]);

    await act(() => current.login('a@example.com', 'x'));
    expect(current.avatarId).toBe('avatar-1');
    await act(async () => current.setAvatarId('avatar-2'));
    expect(storage.getItem('nuvra:profile-avatar:a')).toBe('avatar-2');

    await act(() => current.logout());
    expect(current.avatarId).toBe('avatar-1');
    next = 'b';
    storage.setItem('nuvra:profile-avatar:b', 'avatar-9');
    await act(() => current.login('b@example.com', 'x'));
    expect(current.avatarId).toBe('avatar-1');
    next = 'a';
    await act(() => current.logout());
    await act(() => current.login('a@example.com', 'x'));
    expect([current.avatarId, current.avatarSrc]).toEqual(['avatar-2', '/avatares/avatar-2.svg']);
  });

  it('survives a storage that refuses', async () => {
    const broken = new MemoryStorage();
    broken.getItem = () => {
      throw new Error('bloqueado');
    };
    broken.setItem = () => {
      throw new Error('lleno');
    };
    await mount(fakeAdapter(false, { restoreSession: async () => session('a') }), broken);
    expect(current.avatarId).toBe('avatar-1');
    await act(async () => current.setAvatarId('avatar-2'));
    expect(current.avatarId).toBe('avatar-2');
  });
});
