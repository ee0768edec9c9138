import { describe, expect, it, vi } from 'vitest';
import { AuthProvider } from './account/AuthProvider';
import { MemoryStorage, click, fakeAdapter, render, session } from '../platform/testHarness';
import { WorkspaceFrame } from './TopBar';

describe('WorkspaceFrame top bar', () => {
  it('names the profile by the first word of the display name', async () => {
    const cases = [
      { displayName: '  Ana   María López', label: 'Ana' },
      { displayName: '   ', label: 'Mi espacio' },
      { displayName: '', label: 'Mi espacio' },
    ];
    for (const c of cases) {
      const storage = new MemoryStorage();
      storage.setItem('nuvra:profile-avatar:u1', 'avatar-2');
      const openSettings = vi.fn();
      const adapter = fakeAdapter(false, { restoreSession: async () => session('u1', c.displayName) });
      const view = await render(
        <AuthProvider adapter={adapter} storage={storage}>
          <WorkspaceFrame theme="light" onToggleTheme={() => {}} onOpenSettings={openSettings}>
            <p>contenido</p>
          </WorkspaceFrame>
        </AuthProvider>,
      );
      const profile = view.host.querySelector<HTMLButtonElement>('.nuvra-topbar__profile')!;
      expect(profile.textContent).toBe(c.label);
      expect(profile.querySelector('img')?.getAttribute('src')).toBe('/avatares/avatar-2.svg');
      await click(profile);
      expect(openSettings).toHaveBeenCalledTimes(1);
      await view.unmount();
    }
  });

  it('shows the status with its tone and carries the theme', async () => {
    const cases = [
      { theme: 'light' as const, status: undefined, tone: undefined, label: 'Listo', toneAttr: 'muted' },
      { theme: 'dark' as const, status: 'Guardando…', tone: 'active', label: 'Guardando…', toneAttr: 'active' },
    ];
    const icons = new Set<string>();
    for (const c of cases) {
      const toggle = vi.fn();
      const view = await render(
        <AuthProvider adapter={fakeAdapter(false)} storage={new MemoryStorage()}>
          <WorkspaceFrame theme={c.theme} status={c.status} statusTone={c.tone} onToggleTheme={toggle} onOpenSettings={() => {}} />
        </AuthProvider>,
      );
      const status = view.host.querySelector('.nuvra-topbar__status')!;
      expect([status.textContent, status.getAttribute('data-tone')]).toEqual([c.label, c.toneAttr]);
      expect(view.host.querySelector('.nuvra-workspace')?.getAttribute('data-theme')).toBe(c.theme);
      const themeButton = view.host.querySelector('[aria-label="Cambiar tema"]')!;
      icons.add(themeButton.innerHTML);
      await click(themeButton);
      expect(toggle).toHaveBeenCalledTimes(1);
      await view.unmount();
    }
    expect(icons.size).toBe(2);
  });
});
