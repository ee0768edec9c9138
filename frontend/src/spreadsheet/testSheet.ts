// Builds small sheets for the calculation tests.
import { addressToPoint } from './addresses';
import { createBlankSpreadsheetSheet, setCellsBatch } from './workbookModel';
import type { SpreadsheetCellStyle, SpreadsheetSheet } from './workbookTypes';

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
