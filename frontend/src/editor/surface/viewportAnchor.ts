// Keeps the text under the caret where it was on screen while the page flow
// moves spacers around an edit.
import type { EditorView } from '@tiptap/pm/view';

export const ANCHOR_MAX_AGE_MS = 1500;

export interface VisualViewportState {
  height: number;
  offsetTop: number;
  scale: number;
}

export interface ViewportAnchor {
  scroller: HTMLElement;
  caretTop: number;
  scrollTop: number;
  lock: boolean;
  visual: VisualViewportState | null;
  time: number;
}

export const anchorIsFresh = (anchor: ViewportAnchor, now: number) => now - anchor.time <= ANCHOR_MAX_AGE_MS;

export function visualViewportChanged(before: VisualViewportState | null, after: VisualViewportState | null): boolean {
  if (!before || !after) return before !== after;
  return Math.abs(before.height - after.height) > 2 || Math.abs(before.offsetTop - after.offsetTop) > 2 || Math.abs(before.scale - after.scale) > 0.01;
}

// With lock the scroll position comes back as it was (deletions); otherwise
// the view follows the caret by however far it moved.
export function anchoredScrollTop(anchor: Pick<ViewportAnchor, 'lock' | 'scrollTop' | 'caretTop'>, caretTopNow: number, scrollTopNow: number): number {
  return anchor.lock ? anchor.scrollTop : scrollTopNow + (caretTopNow - anchor.caretTop);
}

function visualState(): VisualViewportState | null {
  const v = typeof window !== 'undefined' ? window.visualViewport : null;
  return v ? { height: v.height, offsetTop: v.offsetTop, scale: v.scale } : null;
}

export function scrollerOf(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if ((overflow === 'auto' || overflow === 'scroll') && p.scrollHeight > p.clientHeight) return p;
  }
  const page = document.scrollingElement as HTMLElement | null;
  return page && page.scrollHeight > page.clientHeight ? page : null;
}

function caretTop(view: EditorView): number | null {
  const sel = view.dom.ownerDocument.getSelection();
  if (sel && sel.rangeCount > 0 && view.dom.contains(sel.anchorNode)) {
    const r = sel.getRangeAt(0).getBoundingClientRect();
    if (r.width > 0 || r.height > 0) return r.top;
  }
  try {
    return view.coordsAtPos(view.state.selection.head).top;
  } catch {
    return null;
  }
}

export function captureViewport(view: EditorView, lock: boolean, now: number): ViewportAnchor | null {
  const scroller = scrollerOf(view.dom as HTMLElement);
  const top = scroller ? caretTop(view) : null;
  if (!scroller || top === null) return null;
  return { scroller, caretTop: top, scrollTop: scroller.scrollTop, lock, visual: visualState(), time: now };
}

// Applies the anchor now and on the next two frames, unless the user
// scrolled in between.
export function restoreViewport(view: EditorView, anchor: ViewportAnchor, frame: (cb: () => void) => number = requestAnimationFrame): void {
  let last = -1;
  const apply = (): boolean => {
    const s = anchor.scroller;
    if (!s.isConnected || visualViewportChanged(anchor.visual, visualState())) return false;
    if (last >= 0 && Math.abs(s.scrollTop - last) > 1) return false;
    const now = caretTop(view);
    if (now === null) return false;
    s.scrollTop = anchoredScrollTop(anchor, now, s.scrollTop);
    last = s.scrollTop;
    return true;
  };
  if (!apply()) return;
  frame(() => {
    if (apply()) frame(() => void apply());
  });
}
