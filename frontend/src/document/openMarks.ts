// Named points on the way from an open to an editable page, as performance
// marks "nuvra-open:<step>" (the window benchmark prints them from the
// click). Only steps that happen once per open are marked.
export function markOpen(step: string): void {
  if (typeof performance !== 'undefined' && typeof performance.mark === 'function') performance.mark(`nuvra-open:${step}`);
}
