// The page's one platform adapter, chosen once when the page loads.
import { createBrowserAdapter } from './browserAdapter';
import { createDesktopAdapter } from './desktopAdapter';
import type { PlatformAdapter } from './types';

export { NotAvailableError, ApiError } from './errors';
export type * from './types';

interface HostWindow {
  webkit?: { messageHandlers?: { external?: { postMessage?: unknown } } };
  chrome?: { webview?: { postMessage?: unknown } };
  nuvraRuntime?: { call?: unknown };
}

// On the desktop the window exposes a host message channel.
export function isDesktopHost(host: unknown = typeof window === 'undefined' ? undefined : window): boolean {
  try {
    const w = host as HostWindow | undefined;
    if (!w) return false;
    return (
      typeof w.webkit?.messageHandlers?.external?.postMessage === 'function' ||
      typeof w.chrome?.webview?.postMessage === 'function' ||
      typeof w.nuvraRuntime?.call === 'function'
    );
  } catch {
    return false;
  }
}

export const platform: PlatformAdapter = isDesktopHost() ? createDesktopAdapter() : createBrowserAdapter();
export const capabilities = platform.capabilities;
export const on = platform.on;
