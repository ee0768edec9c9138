import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlatformAdapter, UpdateStatus } from '../../platform/types';
import { button, deferred, render, settle } from '../../platform/testHarness';
import { UpdateNotice } from './UpdateNotice';
import { UpdateProvider, useUpdates, type UpdateContextValue } from './UpdateProvider';
import { failureText, progressFromEvent, RESTART_STALLED, updateNotice } from './updateState';

const status = (state: string, extra: Partial<UpdateStatus> = {}): UpdateStatus => ({
  configured: true,
  currentVersion: '1.0.0',
  channel: 'stable',
  state,
  available: state !== 'idle',
  availableVersion: '1.2.0',
  ...extra,
});

function updaterAdapter(system: Partial<PlatformAdapter['system']>, selfUpdate = true) {
  const listeners = new Map<string, Set<(data: unknown) => void>>();
  const adapter = {
    capabilities: { selfUpdate },
    system: {
      getUpdateStatus: vi.fn(async () => status('idle')),
      checkForUpdates: vi.fn(async () => status('idle')),
      installAvailableUpdate: vi.fn(async () => status('installing')),
      restartToApplyUpdate: vi.fn(async () => {}),
      ...system,
    },
    on(name: string, callback: (data: unknown) => void) {
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name)!.add(callback);
      return () => listeners.get(name)!.delete(callback);
    },
  } as unknown as PlatformAdapter;
  const emit = (name: string, data: unknown = null) => act(async () => listeners.get(name)?.forEach((callback) => callback(data)));
  const listening = () => [...listeners.values()].reduce((n, set) => n + set.size, 0);
  return { adapter, emit, listening };
}

let current: UpdateContextValue;
function Probe() {
  current = useUpdates();
  return null;
}

async function mount(adapter: PlatformAdapter) {
  return render(
    <UpdateProvider adapter={adapter} checkDelayMs={6000} restartTimeoutMs={15000}>
      <Probe />
      <UpdateNotice />
    </UpdateProvider>,
  );
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('update texts', () => {
  it.each([
    [new Error('sin red'), 'sin red'],
    [new Error('  '), 'No fue posible completar la actualización.'],
    ['firma inválida', 'firma inválida'],
    [{ message: 'x' }, 'x'],
    [{ code: 7 }, 'No fue posible completar la actualización.'],
  ])('failure %s reads %s', (error, text) => expect(failureText(error)).toBe(text));

  it.each([
    [{ written: 50, total: 200 }, 25],
    [{ written: 999, total: 1000 }, 100],
    [{ written: 5000, total: 1000 }, 100],
    [{ written: 10, total: 0 }, 0],
    [null, 0],
  ])('progress of %j is %s', (data, percent) => expect(progressFromEvent(data)).toBe(percent));

  it.each([
    ['ready', null, false, 'Actualización lista', 'Reinicia para aplicar los cambios.', 'Reiniciar'],
    ['downloading', 42, false, 'Nuvra 1.2.0 disponible', 'Preparando la actualización · 42%', 'Instalando'],
    ['available', null, true, 'Nuvra 1.2.0 disponible', 'Preparando la actualización', 'Instalando'],
    ['available', null, false, 'Nuvra 1.2.0 disponible', 'Descárgala de forma segura en segundo plano.', 'Instalar'],
  ])('notice for %s (progress %s, busy %s)', (state, progress, busy, title, line, label) => {
    expect(updateNotice(status(state), progress, busy, true)).toMatchObject({ title, line, button: label });
  });

  it('no notice without self-update, without an update, or in other states', () => {
    expect(updateNotice(status('ready'), null, false, false)).toBeNull();
    expect(updateNotice(status('ready', { available: false }), null, false, true)).toBeNull();
    expect(updateNotice(status('error'), null, false, true)).toBeNull();
  });
});

describe('UpdateProvider', () => {
  it('reads the status, re-reads on updater events, follows progress and checks after 6 s', async () => {
    const reads = [status('idle'), status('available'), status('ready')];
    const { adapter, emit, listening } = updaterAdapter({ getUpdateStatus: vi.fn(async () => reads.shift()!) });
    const view = await mount(adapter);
    await settle();
    expect(current.status?.state).toBe('idle');
    await emit('updater:update-available');
    expect(current.status?.state).toBe('available');
    expect(view.host.textContent).toContain('Descárgala de forma segura en segundo plano.');
    await emit('updater:download-progress', { written: 3, total: 0 });
    expect(current.progress).toBe(0);
    await emit('updater:update-ready');
    expect(button(view.host, 'Reiniciar')).toBeTruthy();
    expect(adapter.system.checkForUpdates).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(6000));
    expect(adapter.system.checkForUpdates).toHaveBeenCalledTimes(1);
    await view.unmount();
    expect(listening()).toBe(0);
  });

  it('ignores a second check while one runs and keeps the old status on failure', async () => {
    const pending = deferred<UpdateStatus>();
    const { adapter } = updaterAdapter({ getUpdateStatus: vi.fn(async () => status('available')), checkForUpdates: vi.fn(() => pending.promise) });
    const view = await mount(adapter);
    await settle();
    let first!: Promise<void>;
    await act(async () => {
      first = current.check();
      void current.check();
    });
    expect(adapter.system.checkForUpdates).toHaveBeenCalledTimes(1);
    expect(current.busy).toBe(true);
    await act(async () => {
      pending.reject(new Error('sin conexión'));
      await first;
    });
    expect(current.status).toMatchObject({ state: 'error', error: 'sin conexión', availableVersion: '1.2.0', currentVersion: '1.0.0' });
    expect(current.busy).toBe(false);
    await view.unmount();
  });

  it('a failed check before any status uses the defaults', async () => {
    const { adapter } = updaterAdapter({ getUpdateStatus: vi.fn(() => Promise.reject(new Error('x'))), checkForUpdates: vi.fn(() => Promise.reject('')) });
    const view = await mount(adapter);
    await act(async () => current.check());
    expect(current.status).toEqual({ configured: true, currentVersion: '', channel: 'stable', state: 'error', available: false, error: 'No fue posible completar la actualización.' });
    await view.unmount();
  });

  it('installs from the notice with progress at 0', async () => {
    const pending = deferred<UpdateStatus>();
    const { adapter } = updaterAdapter({ getUpdateStatus: vi.fn(async () => status('available')), installAvailableUpdate: vi.fn(() => pending.promise) });
    const view = await mount(adapter);
    await settle();
    await act(async () => button(view.host, 'Instalar').click());
    expect(current.progress).toBe(0);
    expect(button(view.host, 'Instalando').disabled).toBe(true);
    expect(view.host.textContent).toContain('Preparando la actualización · 0%');
    await act(async () => pending.resolve(status('ready')));
    expect(current.busy).toBe(false);
    expect(button(view.host, 'Reiniciar')).toBeTruthy();
    await view.unmount();
  });

  it('a restart that leaves the page alive reports it after 15 s; a failing one at once', async () => {
    const ready = vi.fn(async () => status('ready'));
    const { adapter } = updaterAdapter({ getUpdateStatus: ready, checkForUpdates: ready });
    const view = await mount(adapter);
    await settle();
    await act(async () => current.restart());
    expect(current.busy).toBe(true);
    await act(async () => vi.advanceTimersByTime(14999));
    expect(current.status?.state).toBe('ready');
    await act(async () => vi.advanceTimersByTime(1));
    expect(current.status).toMatchObject({ state: 'error', error: RESTART_STALLED });
    expect(current.busy).toBe(false);
    adapter.system.restartToApplyUpdate = vi.fn(() => Promise.reject(new Error('no se pudo reiniciar')));
    await act(async () => current.restart());
    expect(current.status?.error).toBe('no se pudo reiniciar');
    await view.unmount();
  });

  it('does nothing without self-update', async () => {
    const { adapter, listening } = updaterAdapter({}, false);
    const view = await mount(adapter);
    await act(async () => vi.advanceTimersByTime(10000));
    expect(adapter.system.getUpdateStatus).not.toHaveBeenCalled();
    expect(adapter.system.checkForUpdates).not.toHaveBeenCalled();
    expect(listening()).toBe(0);
    await view.unmount();
  });

  it('useUpdates outside the provider fails with its message', async () => {
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(render(<Probe />)).rejects.toThrow('useUpdates debe utilizarse dentro de UpdateProvider.');
    spy.mockRestore();
  });
});
