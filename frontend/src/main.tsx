import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import './shell/typeface.css';
import { readTheme } from './workspace/setup/preferences';

// The stored theme applies from the first paint, before the session is known.
document.documentElement.setAttribute('data-theme', readTheme());

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
