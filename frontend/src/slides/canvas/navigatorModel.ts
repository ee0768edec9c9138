// Slide navigator arithmetic: the virtualised window, where a dragged item
// lands, and which slide stays selected after slide edits (0-based indexes).
export const ITEM_HEIGHT_PX = 140;
export const OVERSCAN_ITEMS = 3;
export const THUMBNAIL_MARGIN_PX = 320;

export function visibleRange(scrollTop: number, viewportHeight: number, count: number): { start: number; end: number } {
  const start = Math.max(0, Math.floor(scrollTop / ITEM_HEIGHT_PX) - OVERSCAN_ITEMS);
  const end = Math.min(count, Math.ceil((scrollTop + viewportHeight) / ITEM_HEIGHT_PX) + OVERSCAN_ITEMS);
  return { start, end: Math.max(start, end) };
}

// Thumbnails are drawn near the visible area; the selected one always.
export function drawsThumbnail(index: number, selected: number, scrollTop: number, viewportHeight: number): boolean {
  if (index === selected) return true;
  const top = index * ITEM_HEIGHT_PX;
  return top + ITEM_HEIGHT_PX >= scrollTop - THUMBNAIL_MARGIN_PX && top <= scrollTop + viewportHeight + THUMBNAIL_MARGIN_PX;
}

// Dropping item `from` on the upper or lower half of item `over`: the new
// position of the moved item, or undefined when nothing moves.
export function dropPosition(from: number, over: number, lowerHalf: boolean): number | undefined {
  if (from === over) return undefined;
  const before = lowerHalf ? over + 1 : over;
  const to = from < before ? before - 1 : before;
  return to === from ? undefined : to;
}

export function selectionAfterDelete(deleted: number, countBefore: number): number {
  return Math.max(0, Math.min(deleted, countBefore - 2));
}

export function selectionAfterMove(selected: number, from: number, to: number): number {
  if (selected === from) return to;
  if (from < selected && to >= selected) return selected - 1;
  if (from > selected && to <= selected) return selected + 1;
  return selected;
}

export const slideLabel = (title: string, index: number) => title.replace(/\s+/g, ' ').trim() || `Diapositiva ${index + 1}`;
