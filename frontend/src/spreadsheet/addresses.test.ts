import { describe, expect, it } from 'vitest';
import {
  addressToPoint,
  boundsContain,
  columnIndexToLabel,
  columnLabelToIndex,
  normalizeSelection,
  pointToAddress,
} from './addresses';

describe('column letters', () => {
  it.each([
    [0, 'A'],
    [25, 'Z'],
    [26, 'AA'],
    [51, 'AZ'],
    [701, 'ZZ'],
    [702, 'AAA'],
    [1999, 'BXX'],
  ])('column %i is %s both ways', (index, label) => {
    expect(columnIndexToLabel(index)).toBe(label);
    expect(columnLabelToIndex(label)).toBe(index);
  });

  it.each([
    ['$aa', 26],
    [' b ', 1],
    ['', -1],
    ['A1', -1],
    ['Ñ', -1],
  ])('reads %j as %i', (label, index) => {
    expect(columnLabelToIndex(label)).toBe(index);
  });
});

describe('addresses', () => {
  it.each([
    ['A1', { row: 0, column: 0 }],
    ['$B$3', { row: 2, column: 1 }],
    ['ab12', { row: 11, column: 27 }],
    ['Z$200000', { row: 199_999, column: 25 }],
  ])('%s reads as a point', (address, point) => {
    expect(addressToPoint(address)).toEqual(point);
  });

  it.each(['A0', 'A01', '1A', 'A', '12', 'A1B', '$$A1', 'A 1', 'A1:B2', ''])('%j is no address', (text) => {
    expect(addressToPoint(text)).toBeUndefined();
  });

  it('writes points back as upper-case addresses', () => {
    expect(pointToAddress({ row: 35, column: 68 })).toBe('BQ36');
  });
});

describe('selections', () => {
  const selection = { anchor: { row: 5, column: 1 }, focus: { row: 2, column: 4 } };

  it('normalises whichever way it was dragged', () => {
    expect(normalizeSelection(selection)).toEqual({ startRow: 2, endRow: 5, startColumn: 1, endColumn: 4 });
  });

  it.each([
    [{ row: 2, column: 1 }, true],
    [{ row: 5, column: 4 }, true],
    [{ row: 3, column: 3 }, true],
    [{ row: 1, column: 2 }, false],
    [{ row: 3, column: 5 }, false],
  ])('contains %j: %s', (point, inside) => {
    expect(boundsContain(normalizeSelection(selection), point)).toBe(inside);
  });
});
