// The visual viewport's height and offset as root style properties, and the
// root flag that marks scrolling or dragging so the page can drop costly effects.

export const VIEWPORT_HEIGHT_PROPERTY = '--nuvra-visual-viewport-height';
export const VIEWPORT_OFFSET_PROPERTY = '--nuvra-visual-viewport-offset';
export const INTERACTION_ATTRIBUTE = 'data-performance-interaction';
export const INTERACTION_SETTLE_MS = 140;

interface ViewportWindow {
  innerHeight: number;
  visualViewport?: (EventTarget & { height: number; offsetTop: number }) | null;
  addEventListener: Window['addEventListener'];
  removeEventListener: Window['removeEventListener'];
}

export function setViewportProperties(root: HTMLElement, view: Pick<ViewportWindow, 'innerHeight' | 'visualViewport'>): void {
  const height = Math.round(view.visualViewport?.height ?? view.innerHeight);
  const offset = Math.round(view.visualViewport?.offsetTop ?? 0);
  root.style.setProperty(VIEWPORT_HEIGHT_PROPERTY, `${height}px`);
  root.style.setProperty(VIEWPORT_OFFSET_PROPERTY, `${offset}px`);
}

export function followViewport(root: HTMLElement, view: ViewportWindow): () => void {
  const update = () => setViewportProperties(root, view);
  update();
  view.addEventListener('resize', update);
  view.visualViewport?.addEventListener('resize', update);
  view.visualViewport?.addEventListener('scroll', update);
  return () => {
    view.removeEventListener('resize', update);
    view.visualViewport?.removeEventListener('resize', update);
    view.visualViewport?.removeEventListener('scroll', update);
  };
}

export interface Timers {
  set(callback: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const windowTimers: Timers = { set: (callback, ms) => setTimeout(callback, ms), clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>) };

// Scrolls anywhere and moves with a pressed button set the flag; it goes
// 140 ms after the last one, or at once when the pointer is released.
export function followInteraction(root: HTMLElement, target: EventTarget, timers: Timers = windowTimers): () => void {
  let pending: unknown = null;
  const clear = () => {
    if (pending !== null) timers.clear(pending);
    pending = null;
    root.removeAttribute(INTERACTION_ATTRIBUTE);
  };
  const mark = () => {
    root.setAttribute(INTERACTION_ATTRIBUTE, 'true');
    if (pending !== null) timers.clear(pending);
    pending = timers.set(clear, INTERACTION_SETTLE_MS);
  };
  const onMove = (event: Event) => {
    if ((event as PointerEvent).buttons) mark();
  };
  target.addEventListener('scroll', mark, { capture: true, passive: true });
  target.addEventListener('pointermove', onMove, { passive: true });
  target.addEventListener('pointerup', clear);
  return () => {
    target.removeEventListener('scroll', mark, { capture: true });
    target.removeEventListener('pointermove', onMove);
    target.removeEventListener('pointerup', clear);
    clear();
  };
}
