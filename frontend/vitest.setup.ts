// Layout calls jsdom leaves out. Its elements already measure as empty
// boxes; ranges get the same, so layout code that runs on a frame or a
// timer finds a zero-sized page rather than a missing method.
if (typeof Range !== 'undefined') {
  const empty = () => new DOMRect(0, 0, 0, 0);
  Range.prototype.getBoundingClientRect ??= empty;
  Range.prototype.getClientRects ??= () => Object.assign([] as DOMRect[], { item: () => null }) as unknown as DOMRectList;
}
