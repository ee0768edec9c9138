export { AuthProvider, useAuth, type AuthContextValue, type AuthProviderProps, type RegisterInput } from './AuthProvider';
export { AuthGate } from './AuthGate';
export { SignInScreen } from './SignInScreen';
export { AVATARS, DEFAULT_AVATAR_ID, avatarFor, avatarStorageKey, isSignedIn, profileName, type Avatar, type SessionStatus } from './session';
