import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { platform } from './platform';
import './ui/tokens.css';
import './ui/controls.css';
import './shell/typeface.css';
import { readTheme } from './workspace/setup/preferences';

// The stored theme applies from the first paint, before the session is known.
document.documentElement.setAttribute('data-theme', readTheme());

// The stored session is asked for now, so the answer comes while the first
// render is drawn rather than after it.
const restoring = platform.account.restoreSession();
restoring.catch(() => undefined); // the failure is shown by the session screen

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <App restoring={restoring} />
    </StrictMode>,
  );
}
