// Method ids computed in the page, as the real adapter does.
export function methodId(service, method) {
  const bytes = new TextEncoder().encode(`Nuvra/internal/bridge.${service}.${method}`);
  let hash = 0x811c9dc5;
  for (const b of bytes) {
    hash ^= b;
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash >>> 0;
}
