// Holds the update status for every screen and follows the self-updater.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { platform as defaultPlatform } from '../../platform';
import type { PlatformAdapter, UpdateStatus } from '../../platform/types';
import { failedStatus, failureText, progressFromEvent, RESTART_STALLED, STATUS_EVENTS, UPDATER_EVENTS } from './updateState';

export interface UpdateContextValue {
  status: UpdateStatus | null;
  progress: number | null;
  busy: boolean;
  selfUpdate: boolean;
  check(): Promise<void>;
  install(): Promise<void>;
  restart(): Promise<void>;
}

const UpdateContext = createContext<UpdateContextValue | null>(null);

export function useUpdates(): UpdateContextValue {
  const value = useContext(UpdateContext);
  if (!value) throw new Error('useUpdates debe utilizarse dentro de UpdateProvider.');
  return value;
}

export interface UpdateProviderProps {
  adapter?: PlatformAdapter;
  checkDelayMs?: number;
  restartTimeoutMs?: number;
  children?: ReactNode;
}

export function UpdateProvider({ adapter = defaultPlatform, checkDelayMs = 6000, restartTimeoutMs = 15000, children }: UpdateProviderProps) {
  const selfUpdate = adapter.capabilities.selfUpdate;
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const [progress, setProgress] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  const statusRef = useRef<UpdateStatus | null>(null);
  const checking = useRef(false);
  const alive = useRef(true);
  const restartTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const apply = useCallback((next: UpdateStatus) => {
    statusRef.current = next;
    if (alive.current) setStatus(next);
  }, []);
  const fail = useCallback((error: unknown) => apply(failedStatus(statusRef.current, failureText(error))), [apply]);

  const refresh = useCallback(async () => {
    try {
      apply(await adapter.system.getUpdateStatus());
    } catch {
      // The next event or check reads it again.
    }
  }, [adapter, apply]);

  const check = useCallback(async () => {
    if (!selfUpdate || checking.current) return;
    checking.current = true;
    setBusy(true);
    setProgress(null);
    try {
      apply(await adapter.system.checkForUpdates());
    } catch (error) {
      fail(error);
    } finally {
      checking.current = false;
      if (alive.current) setBusy(false);
    }
  }, [adapter, apply, fail, selfUpdate]);

  const install = useCallback(async () => {
    if (!selfUpdate) return;
    setBusy(true);
    setProgress(0);
    try {
      apply(await adapter.system.installAvailableUpdate());
    } catch (error) {
      fail(error);
    } finally {
      if (alive.current) setBusy(false);
    }
  }, [adapter, apply, fail, selfUpdate]);

  const restart = useCallback(async () => {
    if (!selfUpdate) return;
    setBusy(true);
    clearTimeout(restartTimer.current);
    try {
      await adapter.system.restartToApplyUpdate();
    } catch (error) {
      fail(error);
      if (alive.current) setBusy(false);
      return;
    }
    // Still here after the wait: the application did not restart.
    restartTimer.current = setTimeout(() => {
      fail(RESTART_STALLED);
      if (alive.current) setBusy(false);
    }, restartTimeoutMs);
  }, [adapter, fail, restartTimeoutMs, selfUpdate]);

  useEffect(() => {
    alive.current = true;
    if (!selfUpdate) return;
    void refresh();
    const unsubscribes = STATUS_EVENTS.map((name) => adapter.on(name, () => void refresh()));
    unsubscribes.push(adapter.on(UPDATER_EVENTS.downloadProgress, (data) => setProgress(progressFromEvent(data))));
    const timer = setTimeout(() => void check(), checkDelayMs);
    return () => {
      alive.current = false;
      clearTimeout(timer);
      clearTimeout(restartTimer.current);
      for (const unsubscribe of unsubscribes) unsubscribe();
    };
  }, [adapter, selfUpdate, refresh, check, checkDelayMs]);

  const value = useMemo(() => ({ status, progress, busy, selfUpdate, check, install, restart }), [status, progress, busy, selfUpdate, check, install, restart]);
  return <UpdateContext.Provider value={value}>{children}</UpdateContext.Provider>;
}
