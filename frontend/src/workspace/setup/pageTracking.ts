// Which page the workspace body shows while scrolling, and going to a page.

// Index of the first page whose bottom lies below `limit` (pages in order).
export function firstPageBelow(bottoms: readonly number[], limit: number): number {
  let low = 0;
  let high = bottoms.length - 1;
  let found = bottoms.length - 1;
  while (low <= high) {
    const mid = (low + high) >> 1;
    if (bottoms[mid] > limit) {
      found = mid;
      high = mid - 1;
    } else low = mid + 1;
  }
  return Math.max(0, found);
}

export function workspaceBody(from: Element | null): HTMLElement | null {
  for (let el = from?.parentElement ?? null; el; el = el.parentElement) if (/body/.test(el.className)) return el;
  return null;
}

export function pageElements(root: ParentNode): HTMLElement[] {
  const chrome = root.querySelectorAll<HTMLElement>('[data-page-index]');
  return Array.from(chrome.length ? chrome : root.querySelectorAll<HTMLElement>('[data-page]'));
}

export function currentPage(body: HTMLElement, pages: readonly HTMLElement[]): number {
  if (!pages.length) return 1;
  const top = body.getBoundingClientRect().top + 50;
  return firstPageBelow(pages.map((page) => page.getBoundingClientRect().bottom), top) + 1;
}

// Follows scrolling of the body, at most once per animation frame.
export function followCurrentPage(editorElement: HTMLElement, onPage: (page: number) => void): () => void {
  const body = workspaceBody(editorElement);
  if (!body) return () => {};
  let frame = 0;
  const measure = () => {
    frame = 0;
    onPage(currentPage(body, pageElements(body)));
  };
  const onScroll = () => {
    if (!frame) frame = requestAnimationFrame(measure);
  };
  body.addEventListener('scroll', onScroll, { passive: true });
  measure();
  return () => {
    body.removeEventListener('scroll', onScroll);
    if (frame) cancelAnimationFrame(frame);
  };
}

export function navigateToPage(root: ParentNode, page: number): boolean {
  const target = pageElements(root)[page - 1];
  target?.scrollIntoView({ behavior: 'smooth', block: 'start' });
  return !!target;
}
