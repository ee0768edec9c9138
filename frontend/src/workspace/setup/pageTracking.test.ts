import { describe, expect, it } from 'vitest';
import { firstPageBelow } from './pageTracking';

describe('current page', () => {
  const bottoms = [1056, 2154, 3252];
  it.each([
    [0, 0],
    [1055, 0],
    [1056, 1],
    [2200, 2],
    [9999, 2],
  ])('with the body top + 50 at %d the page index is %d', (limit, index) => expect(firstPageBelow(bottoms, limit)).toBe(index));

  it('no pages gives the first', () => expect(firstPageBelow([], 10)).toBe(0));
});
