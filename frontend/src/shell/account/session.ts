// Session and avatar helpers of the account layer: what counts as signed in,
// the public part of a session the page may hold, failure texts, and the
// per-user avatar choice in web storage.
import type { Session, User } from '../../platform/types';

export type SessionStatus = 'checking' | 'authenticated' | 'anonymous' | 'unavailable';

export const UNREACHABLE_TEXT = 'No fue posible conectar con Nuvra Cloud.';

export function isSignedIn(session: Session | null | undefined): session is Session {
  return typeof session?.user?.id === 'string' && session.user.id !== '';
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

// Only the public fields travel on: whatever else an answer carries (tokens
// from a misbehaving backend, for one) never reaches the page's state.
export function publicSession(session: Session): Session {
  const user = (session.user ?? {}) as Partial<User>;
  return {
    accessExpiresAt: text(session.accessExpiresAt),
    refreshExpiresAt: text(session.refreshExpiresAt),
    user: {
      id: text(user.id),
      email: text(user.email),
      displayName: text(user.displayName),
      role: text(user.role),
      status: text(user.status),
      emailVerified: user.emailVerified === true,
      createdAt: text(user.createdAt),
    },
    deviceName: text(session.deviceName),
  };
}

export interface Avatar {
  id: string;
  src: string;
  label: string;
}

export const AVATARS: readonly Avatar[] = [
  { id: 'avatar-1', src: '/avatares/avatar-1.svg', label: 'Avatar 1' },
  { id: 'avatar-2', src: '/avatares/avatar-2.svg', label: 'Avatar 2' },
];
export const DEFAULT_AVATAR_ID = 'avatar-1';

export function avatarFor(id: string): Avatar {
  return AVATARS.find((avatar) => avatar.id === id) ?? AVATARS[0];
}

export const avatarStorageKey = (userId: string) => `nuvra:profile-avatar:${userId}`;

export function loadAvatarId(storage: Storage | undefined, userId: string): string {
  if (!userId || !storage) return DEFAULT_AVATAR_ID;
  try {
    const stored = storage.getItem(avatarStorageKey(userId));
    return stored !== null && AVATARS.some((avatar) => avatar.id === stored) ? stored : DEFAULT_AVATAR_ID;
  } catch {
    return DEFAULT_AVATAR_ID;
  }
}

export function storeAvatarId(storage: Storage | undefined, userId: string, avatarId: string): void {
  if (!userId || !storage) return;
  try {
    storage.setItem(avatarStorageKey(userId), avatarId);
  } catch {
    // Storage full or blocked: the choice lasts for this page only.
  }
}

// The first word of the display name, for the profile button.
export function profileName(user: User | undefined): string {
  const first = (user?.displayName ?? '').trim().split(/\s+/)[0];
  return first || 'Mi espacio';
}
