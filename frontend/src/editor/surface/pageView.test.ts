import { describe, expect, it } from 'vitest';
import { firstBelow } from './pageView';

describe('firstBelow', () => {
  // Pages 100 tall with a gap of 10: bottoms at 100, 210, 320, 430.
  const bottom = (i: number) => 100 + 110 * i;
  it.each([
    [-500, 0],
    [99, 0],
    [100, 1],
    [105, 1],
    [209, 1],
    [321, 3],
    [430, 3],
    [5000, 3],
  ])('y %d gives page index %d', (y, index) => {
    expect(firstBelow(4, bottom, y)).toBe(index);
  });
  it('is the first page for one page or none', () => {
    expect(firstBelow(1, bottom, 1000)).toBe(0);
    expect(firstBelow(0, bottom, 0)).toBe(0);
  });
});
