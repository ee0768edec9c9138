// Session state of the whole page and the account actions, over the platform
// adapter. A generation counter makes answers that arrive after a newer
// restore, login or logout stale.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { PlatformAdapter, Registration, Session } from '../../platform/types';
import {
  UNREACHABLE_TEXT,
  avatarFor,
  isSignedIn,
  loadAvatarId,
  publicSession,
  storeAvatarId,
  type SessionStatus,
} from './session';
import { userFailure, userMessage } from '../../platform/userErrors';

export interface RegisterInput {
  displayName: string;
  email: string;
  password: string;
}

export interface AuthContextValue {
  status: SessionStatus;
  session: Session | null;
  avatarId: string;
  avatarSrc: string;
  setAvatarId(id: string): void;
  error: string;
  login(email: string, password: string): Promise<void>;
  register(input: RegisterInput): Promise<Registration>;
  requestEmailVerification(email: string): Promise<string>;
  requestPasswordReset(email: string): Promise<string>;
  logout(): Promise<void>;
  retry(): Promise<void>;
}

const AuthContext = createContext<AuthContextValue | null>(null);

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth debe utilizarse dentro de AuthProvider.');
  return value;
}

function defaultStorage(): Storage | undefined {
  try {
    return typeof window === 'undefined' ? undefined : window.localStorage;
  } catch {
    return undefined;
  }
}

export interface AuthProviderProps {
  adapter: PlatformAdapter;
  storage?: Storage;
  // The stored session, already asked for as the page started (so the
  // answer does not wait for the first render); the first restore takes
  // it, a retry asks again.
  restoring?: Promise<Session | null>;
  children?: ReactNode;
}

export function AuthProvider({ adapter, storage = defaultStorage(), restoring, children }: AuthProviderProps) {
  const [status, setStatus] = useState<SessionStatus>('checking');
  const [session, setSession] = useState<Session | null>(null);
  const [error, setError] = useState('');
  const [avatarId, setAvatar] = useState(() => loadAvatarId(storage, ''));
  const generation = useRef(0);
  const early = useRef(restoring);
  const account = adapter.account;
  const isDesktop = adapter.capabilities.isDesktop;
  const userId = session?.user.id ?? '';

  const signOutLocally = useCallback(() => {
    setSession(null);
    setStatus('anonymous');
  }, []);

  const restore = useCallback(async () => {
    const current = ++generation.current;
    const stale = () => generation.current !== current;
    setStatus('checking');
    setError('');
    let stored: Session | null;
    try {
      const pending = early.current;
      early.current = undefined;
      stored = await (pending ?? account.restoreSession());
    } catch (failure) {
      if (stale()) return;
      setSession(null);
      setError(userMessage(failure, UNREACHABLE_TEXT));
      setStatus('unavailable');
      return;
    }
    if (stale()) return;
    if (!isSignedIn(stored)) {
      signOutLocally();
      return;
    }
    setSession(publicSession(stored));
    setStatus('authenticated');
    if (!isDesktop) return;
    // The stored session opened the workspace; the server's word arrives later
    // and only counts while nothing newer happened. Offline, the user keeps working.
    account.syncSession().then(
      (checked) => {
        if (stale()) return;
        if (isSignedIn(checked)) setSession(publicSession(checked));
        else signOutLocally();
      },
      () => {},
    );
  }, [account, isDesktop, signOutLocally]);

  useEffect(() => {
    void restore();
  }, [restore]);

  useEffect(() => {
    setAvatar(loadAvatarId(storage, userId));
  }, [storage, userId]);

  const login = useCallback(
    async (email: string, password: string) => {
      const answer = await account.login(email.trim(), password);
      if (!isSignedIn(answer)) throw userFailure('Nuvra Cloud no devolvió una sesión válida.');
      generation.current++;
      setSession(publicSession(answer));
      setError('');
      setStatus('authenticated');
    },
    [account],
  );

  const register = useCallback(
    async ({ displayName, email, password }: RegisterInput) => {
      const answer = await account.register(email.trim(), password, displayName.trim());
      if (!answer?.verificationRequired || !answer.email) {
        throw userFailure('Nuvra Cloud no devolvió una confirmación de registro válida.');
      }
      setError('');
      return { email: answer.email, verificationRequired: true, message: answer.message ?? '' };
    },
    [account],
  );

  const requestEmailVerification = useCallback((email: string) => account.requestEmailVerification(email.trim()), [account]);
  const requestPasswordReset = useCallback((email: string) => account.requestPasswordReset(email.trim()), [account]);

  const logout = useCallback(async () => {
    generation.current++;
    await account.logout();
    setSession(null);
    setError('');
    setStatus('anonymous');
  }, [account]);

  const setAvatarId = useCallback(
    (id: string) => {
      const chosen = avatarFor(id).id;
      setAvatar(chosen);
      storeAvatarId(storage, userId, chosen);
    },
    [storage, userId],
  );

  const value = useMemo<AuthContextValue>(
    () => ({
      status,
      session,
      avatarId,
      avatarSrc: avatarFor(avatarId).src,
      setAvatarId,
      error,
      login,
      register,
      requestEmailVerification,
      requestPasswordReset,
      logout,
      retry: restore,
    }),
    [status, session, avatarId, setAvatarId, error, login, register, requestEmailVerification, requestPasswordReset, logout, restore],
  );

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}
