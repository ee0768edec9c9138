// A1 addresses, column letters and rectangular selections.
import type { SpreadsheetBounds, SpreadsheetPoint, SpreadsheetSelection } from './workbookTypes';

export function columnIndexToLabel(column: number): string {
  let n = Math.max(0, Math.floor(column));
  let label = '';
  do {
    label = String.fromCharCode(65 + (n % 26)) + label;
    n = Math.floor(n / 26) - 1;
  } while (n >= 0);
  return label;
}

export function columnLabelToIndex(label: string): number {
  const letters = label.replace(/[$\s]/g, '').toUpperCase();
  if (!/^[A-Z]+$/.test(letters)) return -1;
  let n = 0;
  for (const ch of letters) n = n * 26 + (ch.charCodeAt(0) - 64);
  return Number.isSafeInteger(n) ? n - 1 : -1;
}

export function pointToAddress(point: SpreadsheetPoint): string {
  return `${columnIndexToLabel(point.column)}${point.row + 1}`;
}

const addressPattern = /^\$?([A-Za-z]+)\$?([1-9][0-9]*)$/;

export function addressToPoint(address: string): SpreadsheetPoint | undefined {
  const match = addressPattern.exec(address);
  if (!match) return undefined;
  const column = columnLabelToIndex(match[1]);
  const row = Number(match[2]) - 1;
  if (column < 0 || !Number.isSafeInteger(row)) return undefined;
  return { row, column };
}

/** The upper-case, dollar-free form of an address, or undefined. */
export function canonicalAddress(address: string): string | undefined {
  const point = addressToPoint(address);
  return point ? pointToAddress(point) : undefined;
}

export function normalizeSelection(selection: SpreadsheetSelection): SpreadsheetBounds {
  const { anchor, focus } = selection;
  return {
    startRow: Math.min(anchor.row, focus.row),
    endRow: Math.max(anchor.row, focus.row),
    startColumn: Math.min(anchor.column, focus.column),
    endColumn: Math.max(anchor.column, focus.column),
  };
}

export function boundsContain(bounds: SpreadsheetBounds, point: SpreadsheetPoint): boolean {
  return (
    point.row >= bounds.startRow &&
    point.row <= bounds.endRow &&
    point.column >= bounds.startColumn &&
    point.column <= bounds.endColumn
  );
}

export function sameBounds(a: SpreadsheetBounds, b: SpreadsheetBounds): boolean {
  return (
    a.startRow === b.startRow && a.endRow === b.endRow && a.startColumn === b.startColumn && a.endColumn === b.endColumn
  );
}
