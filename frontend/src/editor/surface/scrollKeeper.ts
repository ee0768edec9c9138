// Keeps what is at the top of the view where it was across a swap of the
// page flow's widgets. The editor view does the same around its redraws
// where the browser has no scroll anchoring, by hit-testing every 5 px down
// the view until an element starts there; over a paragraph pages long each
// test walks its lines (~190 tests, 50-90 ms at three pages). Here a point
// that lands on an element with nothing else inside it to hit goes on from
// that element's bottom: the points skipped would have hit it too.

export interface ScrollMark {
  ref: Element | null;
  refTop: number;
  stack: { el: Element; top: number; left: number }[];
}

const STEP = 5;

// Only spacers inside: they take no pointer, so a hit lands on the element.
const solid = (el: Element) => {
  for (let c = el.firstElementChild; c; c = c.nextElementSibling) {
    if (!(c instanceof HTMLElement) || c.dataset.pageFlowSpacer !== 'true') return false;
  }
  return true;
};

// The top of what clips the editor: above it a hit lands on the window's
// bars, never on the editor.
function clipTop(dom: HTMLElement): number {
  let top = 0;
  for (let el = dom.parentElement; el; el = el.parentElement) {
    if (getComputedStyle(el).overflowY !== 'visible') top = Math.max(top, el.getBoundingClientRect().top);
  }
  return top;
}

export function markScroll(dom: HTMLElement): ScrollMark {
  const doc = dom.ownerDocument;
  const rect = dom.getBoundingClientRect();
  const startY = Math.max(0, rect.top);
  const end = Math.min(doc.defaultView?.innerHeight ?? 0, rect.bottom);
  const x = (rect.left + rect.right) / 2;
  let ref: Element | null = null;
  let refTop = 0;
  // On the same points as the view's own way, from the first one in the clip.
  const first = startY + 1;
  for (let y = first + STEP * Math.max(0, Math.ceil((clipTop(dom) - first) / STEP)); y < end; ) {
    const el = doc.elementFromPoint(x, y);
    if (!el || el === dom || !dom.contains(el)) {
      y += STEP;
      continue;
    }
    const r = el.getBoundingClientRect();
    if (r.top >= startY - 20) {
      ref = el;
      refTop = r.top;
      break;
    }
    y += solid(el) ? STEP * Math.max(1, Math.ceil((r.bottom - y) / STEP)) : STEP;
  }
  const stack: ScrollMark['stack'] = [];
  for (let el: Element | null = dom; el; el = el.parentElement) stack.push({ el, top: el.scrollTop, left: el.scrollLeft });
  return { ref, refTop, stack };
}

// Scrolls back by however far the reference moved (as it was without one).
export function restoreScroll(mark: ScrollMark): void {
  const top = mark.ref ? mark.ref.getBoundingClientRect().top : 0;
  const moved = top === 0 ? 0 : top - mark.refTop;
  for (const { el, top: t, left } of mark.stack) {
    if (el.scrollTop !== t + moved) el.scrollTop = t + moved;
    if (el.scrollLeft !== left) el.scrollLeft = left;
  }
}

// Runs `change` (a transaction that only moves the flow's widgets) with the
// view's own keeping turned off and this one in its place, where the view
// would have done it: where the browser has no scroll anchoring (the view
// skips its own once the style names an anchoring) and `redraws`.
export function withScrollKept(dom: HTMLElement, redraws: boolean, change: () => void): void {
  const style = dom.style as unknown as { overflowAnchor?: string };
  if (!redraws || style.overflowAnchor != null) {
    change();
    return;
  }
  const mark = markScroll(dom);
  const before = style.overflowAnchor;
  style.overflowAnchor = 'auto';
  try {
    change();
  } finally {
    style.overflowAnchor = before;
  }
  restoreScroll(mark);
}
