import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { createRoot } from 'react-dom/client';
import { describe, expect, it, vi } from 'vitest';
import { CorvelProvider } from './CorvelProvider';
import { createCorvelStore } from './corvelStore';
import { StudyFrame } from './StudyFrame';

describe('study frame', () => {
  it('opens on the Vault, marks the root with the settings, and "Inicio" goes back', async () => {
    const store = createCorvelStore({ indexedDB: () => new IDBFactory(), events: new EventTarget() });
    const onBack = vi.fn();
    const host = document.createElement('div');
    document.body.append(host);
    const root = createRoot(host);
    root.render(
      <CorvelProvider userId="u" store={store}>
        <StudyFrame onBack={onBack} onOpenItem={() => {}} />
      </CorvelProvider>,
    );
    const tab = (name: string) => [...host.querySelectorAll<HTMLButtonElement>('[role="tab"]')].find((b) => b.textContent === name)!;
    await vi.waitFor(() => expect(host.textContent).toContain('Tu Vault está listo'), { timeout: 30_000 });
    expect(host.querySelector('[role="tablist"]')?.getAttribute('aria-label')).toBe('Secciones de la academia');
    expect(tab('Vault').getAttribute('aria-selected')).toBe('true');
    await vi.waitFor(() => {
      expect(document.documentElement.getAttribute('data-nuvra-contrast')).toBe('default');
      expect(document.documentElement.getAttribute('data-nuvra-reduced-motion')).toBe('false');
    }, { timeout: 30_000 });

    tab('Laboratorio').click();
    await vi.waitFor(() => expect(tab('Laboratorio').getAttribute('aria-selected')).toBe('true'), { timeout: 30_000 });
    tab('Inicio').click();
    expect(onBack).toHaveBeenCalledTimes(1);
    root.unmount();
    host.remove();
  });
});
