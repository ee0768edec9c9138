// Root of the web interface: update status, then the account session, then
// the sign-in screen or the workspace, with the update notice above them.
import { platform } from './platform';
import type { PlatformAdapter } from './platform/types';
import { AuthGate } from './shell/account/AuthGate';
import { AuthProvider } from './shell/account/AuthProvider';
import { WorkspaceShell } from './shell/root/WorkspaceShell';
import { UpdateNotice } from './shell/updates/UpdateNotice';
import { UpdateProvider } from './shell/updates/UpdateProvider';

export interface AppProps {
  adapter?: PlatformAdapter;
  storage?: Storage;
}

export function App({ adapter = platform, storage }: AppProps) {
  return (
    <UpdateProvider adapter={adapter}>
      <AuthProvider adapter={adapter} storage={storage}>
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
