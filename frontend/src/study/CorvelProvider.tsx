// Hands the signed-in user's study data to the workspace and study screens,
// and keeps it current when a write elsewhere announces what it changed.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { corvelStore, type CorvelStore } from './corvelStore';
import {
  CORVEL_DATA_CHANGED_EVENT,
  emptyCorvelData,
  type CorvelChangeDetail,
  type CorvelData,
  type CorvelDataStore,
} from './corvelTypes';

export interface CorvelContextValue {
  userId: string;
  data: CorvelData;
  /** Reloads everything, or only the named stores merged into the snapshot. */
  refresh: (stores?: readonly CorvelDataStore[]) => Promise<void>;
}

const CorvelContext = createContext<CorvelContextValue | null>(null);

export interface CorvelProviderProps {
  /** The signed-in user's id; empty when nobody is signed in. */
  userId: string;
  store?: CorvelStore;
  children?: ReactNode;
}

export function CorvelProvider({ userId, store = corvelStore, children }: CorvelProviderProps) {
  const user = userId.trim();
  const [snapshot, setSnapshot] = useState<{ userId: string; data: CorvelData }>(() => ({
    userId: user,
    data: emptyCorvelData(),
  }));
  // The user whose data may land; a load that finishes after a switch is dropped.
  const currentUser = useRef(user);

  const refresh = useCallback(
    async (stores?: readonly CorvelDataStore[]) => {
      const target = currentUser.current;
      if (!target) return;
      if (!stores) {
        const data = await store.loadCorvelData(target);
        if (currentUser.current === target) setSnapshot({ userId: target, data });
        return;
      }
      const partial = await store.reloadCorvelStores(target, stores);
      if (currentUser.current !== target) return;
      setSnapshot((previous) =>
        previous.userId === target ? { userId: target, data: { ...previous.data, ...partial } } : previous,
      );
    },
    [store],
  );

  useEffect(() => {
    currentUser.current = user;
    setSnapshot({ userId: user, data: emptyCorvelData() });
    if (!user) return;
    // A failed background load leaves the empty snapshot; the screens report
    // failures of their own reloads.
    refresh().catch(() => {});
    const onChange = (event: Event) => {
      const detail = (event as CustomEvent<CorvelChangeDetail | undefined>).detail;
      if (detail?.userId?.trim() !== user || !Array.isArray(detail.stores)) return;
      refresh(detail.stores).catch(() => {});
    };
    window.addEventListener(CORVEL_DATA_CHANGED_EVENT, onChange);
    return () => window.removeEventListener(CORVEL_DATA_CHANGED_EVENT, onChange);
  }, [user, refresh]);

  const data = snapshot.userId === user ? snapshot.data : emptyCorvelData();
  const value = useMemo(() => ({ userId: user, data, refresh }), [user, data, refresh]);
  return <CorvelContext.Provider value={value}>{children}</CorvelContext.Provider>;
}

export function useCorvel(): CorvelContextValue {
  const value = useContext(CorvelContext);
  if (!value) throw new Error('useCorvel debe utilizarse dentro de CorvelProvider.');
  return value;
}
