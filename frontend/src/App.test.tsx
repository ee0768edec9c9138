import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { App } from './App';
import type { PlatformAdapter } from './platform/types';
import { MemoryStorage, fakeAdapter, render, session, settle } from './platform/testHarness';

// Lazy screens resolve through module loading, which on a busy machine takes
// seconds: settle round after round until the screen is there.
async function until(check: () => boolean) {
  await vi.waitFor(
    async () => {
      await act(() => new Promise((resolve) => setTimeout(resolve, 5)));
      expect(check()).toBe(true);
    },
    { timeout: 45_000, interval: 0 },
  );
}

function desktop(signedIn: boolean): PlatformAdapter {
  const adapter = fakeAdapter(true, {
    restoreSession: vi.fn(async () => (signedIn ? session('u1') : null)),
    syncSession: vi.fn(async () => (signedIn ? session('u1') : null)),
  });
  adapter.capabilities.selfUpdate = false;
  adapter.documents = {
    getFileInfo: vi.fn(async (path: string) => ({ path, exists: true, size: 1, modifiedAt: '' })),
    startFileOpenHandling: vi.fn(async () => []),
  } as unknown as PlatformAdapter['documents'];
  adapter.system = { listInstalledFonts: vi.fn(async () => ['Arial']) } as unknown as PlatformAdapter['system'];
  return adapter;
}

describe('App', () => {
  it('shows the sign-in screen without a session', async () => {
    const view = await render(<App adapter={desktop(false)} storage={new MemoryStorage()} />);
    await settle();
    await until(() => view.host.textContent?.includes('Continúa en tu espacio') ?? false);
    expect(view.host.querySelector('.nuvra-shell')).toBeNull();
    await view.unmount();
  });

  it('opens home with a stored session, and a new document makes a tab in the editor', async () => {
    const view = await render(<App adapter={desktop(true)} storage={new MemoryStorage()} />);
    const { host } = view;
    await until(() => !!host.querySelector('[aria-label="Crear"]'));
    expect(host.querySelector('.nuvra-shell')?.getAttribute('data-screen')).toBe('home');
    const card = [...host.querySelectorAll<HTMLButtonElement>('[aria-label="Crear"] button')].find((b) => b.textContent?.includes('Nuvra Docs'));
    await act(async () => card!.click());
    await until(() => host.querySelector('.nuvra-shell')?.getAttribute('data-screen') === 'editor');
    const tabs = host.querySelectorAll('[role="tablist"][aria-label="Documentos abiertos"] [role="tab"]');
    expect(tabs).toHaveLength(1);
    expect(tabs[0].getAttribute('aria-selected')).toBe('true');
    expect(tabs[0].textContent).toContain('Documento sin título');
    // The editor's code loads with the first text tab.
    await until(() => !!host.querySelector('[data-testid="paged-editor-surface"]'));
    expect(host.querySelector('[data-testid="status-line"]')?.textContent).toContain('Nuevo documento');
    await view.unmount();
  });
});
