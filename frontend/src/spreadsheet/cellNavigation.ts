// Moving the active cell with arrows, Tab and Enter, with Shift extending the
// selection and Command/Control jumping over filled runs.
import { expandSheetToInclude, getCell } from './workbookModel';
import type { SpreadsheetPoint, SpreadsheetSelection, SpreadsheetSheet } from './workbookTypes';

function isFilled(sheet: SpreadsheetSheet, point: SpreadsheetPoint): boolean {
  return (getCell(sheet, point)?.value ?? '') !== '';
}

function inside(sheet: SpreadsheetSheet, point: SpreadsheetPoint): boolean {
  return point.row >= 0 && point.column >= 0 && point.row < sheet.rowCount && point.column < sheet.columnCount;
}

/** Where a jump from a point in one direction ends. */
export function jumpTarget(sheet: SpreadsheetSheet, from: SpreadsheetPoint, rowStep: number, columnStep: number): SpreadsheetPoint {
  const dr = Math.sign(rowStep);
  const dc = Math.sign(columnStep);
  const next = (p: SpreadsheetPoint) => ({ row: p.row + dr, column: p.column + dc });
  const first = next(from);
  if (!inside(sheet, first)) return from;
  if (isFilled(sheet, from) && isFilled(sheet, first)) {
    let point = first;
    while (inside(sheet, next(point)) && isFilled(sheet, next(point))) point = next(point);
    return point;
  }
  let point = first;
  while (!isFilled(sheet, point) && inside(sheet, next(point))) point = next(point);
  return point;
}

export interface MoveResult {
  sheet: SpreadsheetSheet;
  selection: SpreadsheetSelection;
  target: SpreadsheetPoint;
}

/** Moves the active cell (the anchor), or with extend the selection's focus. */
export function moveActiveCell(
  sheet: SpreadsheetSheet,
  selection: SpreadsheetSelection,
  rowStep: number,
  columnStep: number,
  extend = false,
  jump = false,
): MoveResult {
  const from = extend ? selection.focus : selection.anchor;
  let grown = sheet;
  let target: SpreadsheetPoint;
  if (jump) {
    target = jumpTarget(sheet, from, rowStep, columnStep);
  } else {
    target = { row: from.row + rowStep, column: from.column + columnStep };
    if (rowStep > 0 || columnStep > 0) grown = expandSheetToInclude(sheet, target);
    target = {
      row: Math.min(grown.rowCount - 1, Math.max(0, target.row)),
      column: Math.min(grown.columnCount - 1, Math.max(0, target.column)),
    };
  }
  return {
    sheet: grown,
    selection: extend ? { anchor: selection.anchor, focus: target } : { anchor: target, focus: target },
    target,
  };
}
