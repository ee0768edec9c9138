// The workspace body (the scrolling element) that holds an element.

export function workspaceBody(from: Element | null): HTMLElement | null {
  for (let el = from?.parentElement ?? null; el; el = el.parentElement) if (/body/.test(el.className)) return el;
  return null;
}
