// A component whose code loads on demand and, once loaded, is rendered as it
// is. A lazy component suspends on its first render even when its code is
// already in: what it shows comes late (moving the page under it, which lays
// out again all the text entered by then), and the retry is rendered in
// slices that any later update throws away (a long document's new editor
// with them).
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

export function loadedOrLazy<T extends ComponentType<any>>(load: () => Promise<T>) {
  let loaded: T | null = null;
  const fetch = () => load().then((component) => (loaded = component));
  const Lazy = lazy(() => fetch().then((component) => ({ default: component })));
  return {
    preload: (): void => void fetch().catch(() => undefined),
    // Read once per mounting component (in useState): switching between the
    // two later would mount it anew.
    component: (): T | LazyExoticComponent<T> => loaded ?? Lazy,
  };
}
