// Shows the sign-in screen until the session is authenticated, then the workspace.
import type { ReactNode } from 'react';
import { useAuth } from './AuthProvider';
import { SignInScreen } from './SignInScreen';

export function AuthGate({ children }: { children?: ReactNode }) {
  const { status } = useAuth();
  return status === 'authenticated' ? <>{children}</> : <SignInScreen />;
}
