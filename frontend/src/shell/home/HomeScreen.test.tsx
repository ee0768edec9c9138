import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { AuthProvider } from '../account/AuthProvider';
import { button, click, fakeAdapter, MemoryStorage, render, settle, typeInto } from '../../platform/testHarness';
import { HomeScreen, type HomeScreenProps } from './HomeScreen';
import type { RecentDocument } from './recentDocuments';

const now = new Date(2025, 5, 15, 9, 30);
const recent: RecentDocument[] = [
  { path: '/docs/Proyectos/plan.nuvradoc', title: 'Plan', kind: 'document', openedAt: new Date(now.getTime() - 60_000).toISOString(), size: 2048 },
  { path: '/docs/viejo.md', title: 'Viejo', kind: '', openedAt: new Date(now.getTime() - 40 * 86400_000).toISOString() },
];

async function mount(overrides: Partial<HomeScreenProps> = {}, storage = new MemoryStorage()) {
  const actions = {
    onNew: vi.fn(),
    onOpen: vi.fn(),
    onOpenRecent: vi.fn(),
    onSwitchDocument: vi.fn(),
    onCloseDocument: vi.fn(),
    onClearRecent: vi.fn(),
    onRemoveRecent: vi.fn(),
    onPinRecent: vi.fn(),
    onToggleTheme: vi.fn(),
    onOpenSettings: vi.fn(),
    onOpenStudy: vi.fn(),
  };
  const props: HomeScreenProps = {
    recentDocuments: recent,
    openDocuments: [{ id: 'doc-1', title: 'Borrador', path: '', dirty: true, kind: 'note' }],
    status: 'Listo para escribir',
    canOpen: true,
    theme: 'light',
    storage,
    now: () => now,
    ...actions,
    ...overrides,
  };
  const view = await render(
    <AuthProvider adapter={fakeAdapter(false)} storage={new MemoryStorage()}>
      <HomeScreen {...props} />
    </AuthProvider>,
  );
  await settle();
  return { view, actions, storage };
}

const rowTitles = (host: HTMLElement) => [...host.querySelectorAll('[aria-label="Recientes"] li strong')].map((el) => el.textContent?.replace(/\s*📌/, '').trim());

describe('HomeScreen', () => {
  it('greets, creates each kind, lists open and recent documents', async () => {
    const { view, actions } = await mount();
    const text = view.host.textContent!;
    expect(text).toContain('Buenos días');
    expect(text).toContain('¿Qué quieres crear hoy?');
    expect(view.host.querySelector('[aria-label="Leer PDF"]')).toBeNull();
    for (const [title, kind] of [['Nuvra Notes', 'note'], ['Nuvra Docs', 'document'], ['Nuvra Slides', 'presentation'], ['Nuvra Diagrams', 'diagram']]) {
      await click([...view.host.querySelectorAll('.nuvra-home__card')].find((card) => card.textContent?.includes(title))!);
      expect(actions.onNew).toHaveBeenLastCalledWith(kind);
    }
    expect(text).toContain('Borrador •');
    expect(text).toContain('Sin guardar');
    await click(view.host.querySelector('[aria-label="Cerrar Borrador"]'));
    expect(actions.onCloseDocument).toHaveBeenCalledWith('doc-1');
    expect(text).toContain('Hace 1 min · 2 KB');
    expect(rowTitles(view.host)).toEqual(['Plan', 'Viejo']);
    await click(button(view.host, 'Vault'));
    expect(actions.onOpenStudy).toHaveBeenCalledWith('vault');
    await view.unmount();
  });

  it('pins through the row menu, stores the pin and lists the pinned entry first', async () => {
    const { view, actions, storage } = await mount({ onOpenPdf: vi.fn() });
    expect(view.host.querySelector('[aria-label="Leer PDF"]')).not.toBeNull();
    await click(view.host.querySelector('[aria-label="Opciones de Viejo"]'));
    await click(button(view.host, 'Fijar'));
    expect(storage.getItem('nuvra-pinned-recent-documents')).toBe('["/docs/viejo.md"]');
    expect(actions.onPinRecent).toHaveBeenCalledWith('/docs/viejo.md', true);
    expect(rowTitles(view.host)).toEqual(['Viejo', 'Plan']);
    await click(view.host.querySelector('[aria-label="Opciones de Viejo"]'));
    expect(button(view.host, 'Quitar fijado')).toBeTruthy();
    await act(async () => document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(view.host.querySelector('[role="menu"]')).toBeNull();
    await click(button(view.host, 'Limpiar recientes'));
    expect(actions.onClearRecent).toHaveBeenCalled();
    expect(storage.getItem('nuvra-pinned-recent-documents')).toBe('[]');
    await view.unmount();
  });

  it('searches by folder, opens the first match on Enter and clears on Escape', async () => {
    const { view, actions } = await mount();
    const input = view.host.querySelector<HTMLInputElement>('input[type="search"]')!;
    await typeInto(input, 'proyectos');
    expect(rowTitles(view.host)).toEqual(['Plan']);
    await act(async () => input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(actions.onOpenRecent).toHaveBeenCalledWith('/docs/Proyectos/plan.nuvradoc');
    await typeInto(input, 'nada');
    expect(view.host.textContent).toContain('No hay coincidencias');
    await act(async () => input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(input.value).toBe('');
    await view.unmount();
  });

  it('an empty recent list says so until a search finds nothing', async () => {
    const { view } = await mount({ recentDocuments: [] });
    expect(view.host.textContent).toContain('Aún no hay documentos recientes');
    expect(view.host.textContent).not.toContain('No hay coincidencias');
    await view.unmount();
  });

  it('opens a dropped document and ignores a dropped text file', async () => {
    const { view, actions } = await mount();
    const root = view.host.querySelector('.nuvra-home')!;
    const drop = (name: string) => {
      const event = new Event('drop', { bubbles: true, cancelable: true });
      Object.defineProperty(event, 'dataTransfer', { value: { types: ['Files'], files: [new File(['x'], name)] } });
      return act(async () => root.dispatchEvent(event));
    };
    await drop('leeme.txt');
    expect(actions.onOpenRecent).not.toHaveBeenCalled();
    await drop('Notas.MD');
    expect(actions.onOpenRecent).toHaveBeenCalledWith('Notas.MD');
    await view.unmount();
  });
});
