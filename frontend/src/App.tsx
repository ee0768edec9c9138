// Root of the web interface: update status, then the account session, then
// the sign-in screen or the workspace, with the update notice above them.
import { useEffect } from 'react';
import { platform } from './platform';
import type { PlatformAdapter, Session } from './platform/types';
import { AuthGate } from './shell/account/AuthGate';
import { AuthProvider } from './shell/account/AuthProvider';
import { followInteraction, followViewport } from './shell/root/viewport';
import { WorkspaceShell } from './shell/root/WorkspaceShell';
import { UpdateNotice } from './shell/updates/UpdateNotice';
import { UpdateProvider } from './shell/updates/UpdateProvider';

export interface AppProps {
  adapter?: PlatformAdapter;
  storage?: Storage;
  // The stored session asked for before the first render (see AuthProvider).
  restoring?: Promise<Session | null>;
}

export function App({ adapter = platform, storage, restoring }: AppProps) {
  // The viewport properties and the interaction flag hold for every screen, sign-in included.
  useEffect(() => {
    const root = document.documentElement;
    const stopViewport = followViewport(root, window);
    const stopInteraction = followInteraction(root, window);
    return () => {
      stopViewport();
      stopInteraction();
    };
  }, []);

  return (
    <UpdateProvider adapter={adapter}>
      <AuthProvider adapter={adapter} storage={storage} restoring={restoring}>
        <div className="nuvra-app" data-testid="app-root">
          <AuthGate>
            <WorkspaceShell adapter={adapter} storage={storage} />
          </AuthGate>
          <UpdateNotice />
        </div>
      </AuthProvider>
    </UpdateProvider>
  );
}
