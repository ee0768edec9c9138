// Builds small sheets for the spreadsheet tests and lists what they hold.
import { addressToPoint, pointToAddress } from './addresses';
import { createBlankSpreadsheetSheet, forEachSpreadsheetCell, setCellsBatch } from './workbookModel';
import type { SpreadsheetCell, SpreadsheetCellEntry, SpreadsheetCellStyle, SpreadsheetPoint, SpreadsheetSheet } from './workbookTypes';

export function sheetOf(values: Record<string, string | [string, SpreadsheetCellStyle]>): SpreadsheetSheet {
  const sheet = { ...createBlankSpreadsheetSheet(), id: 'sheet-test' };
  return setCellsBatch(
    sheet,
    Object.entries(values).map(([address, value]) => ({
      point: addressToPoint(address)!,
      cell: Array.isArray(value) ? { value: value[0], style: value[1] } : { value },
    })),
  );
}

export const setCell = (sheet: SpreadsheetSheet, point: SpreadsheetPoint, cell: SpreadsheetCell): SpreadsheetSheet => setCellsBatch(sheet, [{ point, cell }]);

// Every stored cell with its address, in storage order.
export function spreadsheetCellEntries(sheet: SpreadsheetSheet): SpreadsheetCellEntry[] {
  const entries: SpreadsheetCellEntry[] = [];
  forEachSpreadsheetCell(sheet, (point, cell) => entries.push({ address: pointToAddress(point), cell }));
  return entries;
}
