// Arrow, Home and End keys over a row of tabs, wrapping at both ends.

/** The index a key moves to from index among count tabs, or undefined for other keys. */
export function tabIndexForKey(key: string, index: number, count: number): number | undefined {
  if (count <= 0) return undefined;
  switch (key) {
    case 'ArrowLeft':
      return (index - 1 + count) % count;
    case 'ArrowRight':
      return (index + 1) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return undefined;
  }
}
