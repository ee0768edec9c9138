// The page the view is on while it scrolls, and going to a page: the status
// bar's indicator follows the view, and its button brings a page's top to
// the top of the view.
import { currentPage } from './editorStats';
import { scrollerOf } from './viewportAnchor';

// A page counts as the one in view once its foot is this far below the top.
const VIEW_TOP_MARGIN = 50;

// Index of the first of `count` boxes, one under the other, whose bottom lies
// below `y` (the last one when none does).
export function firstBelow(count: number, bottomOf: (i: number) => number, y: number): number {
  let lo = 0;
  let hi = count - 1;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (bottomOf(mid) > y) hi = mid;
    else lo = mid + 1;
  }
  return Math.max(0, lo);
}

function cssPx(el: Element, name: string): number {
  return parseFloat(getComputedStyle(el).getPropertyValue(name));
}

// The page at the top of a view whose top is `viewTop` (window coordinates).
// A long document is one sheet: its pages are stretches of the text's height.
export function pageAtViewTop(surface: HTMLElement, viewTop: number, large: boolean, pageCount: number): number {
  const y = viewTop + VIEW_TOP_MARGIN;
  if (large) {
    const text = surface.querySelector('.nuvra-page-content');
    if (!text) return 1;
    return currentPage(y, text.getBoundingClientRect().top, cssPx(surface, '--content-height'), 0, pageCount);
  }
  const pages = surface.querySelectorAll('.nuvra-page');
  if (!pages.length) return 1;
  return Math.min(Math.max(1, pageCount), firstBelow(pages.length, (i) => pages[i].getBoundingClientRect().bottom, y) + 1);
}

// The page the view shows when the caret (its box in window coordinates) is
// out of it; null while the caret is in view, whose page is then the one.
export function pageOutsideCaret(surface: HTMLElement, caret: { top: number; bottom: number }, large: boolean, pageCount: number): number | null {
  const scroller = scrollerOf(surface);
  const view = scroller && scroller !== document.scrollingElement ? scroller.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
  if (caret.bottom > view.top && caret.top < view.bottom) return null;
  return pageAtViewTop(surface, view.top, large, pageCount);
}

// Scrolls page `n` (from 1) of the editor whose root is `dom` to the top.
export function scrollToPage(dom: HTMLElement, n: number): void {
  const surface = dom.closest<HTMLElement>('[data-page-flow-surface]');
  if (!surface) return;
  if (surface.dataset.largeDocument !== 'true') {
    surface.querySelector(`.nuvra-page[data-page-index="${Math.max(1, Math.floor(n))}"]`)?.scrollIntoView({ behavior: 'smooth', block: 'start' });
    return;
  }
  const scroller = scrollerOf(surface);
  const text = surface.querySelector('.nuvra-page-content');
  if (!scroller || !text) return;
  const h = cssPx(surface, '--content-height') || 1056;
  const viewTop = scroller === document.scrollingElement ? 0 : scroller.getBoundingClientRect().top;
  scroller.scrollBy({ top: text.getBoundingClientRect().top + (Math.max(1, n) - 1) * h - viewTop, behavior: 'smooth' });
}
