// The workbook kept under a spreadsheet document's extensions, as the page
// and the backend's Excel/CSV writer both read it.

export const spreadsheetExtensionKey = 'spreadsheet';
export const spreadsheetModelVersion = 4;
export const spreadsheetTileSize = 32;
export const spreadsheetRowLimit = 200_000;
export const spreadsheetColumnLimit = 2_000;
export const spreadsheetDefaultRows = 200;
export const spreadsheetDefaultColumns = 32;

export type SpreadsheetAlign = 'left' | 'center' | 'right';
export type SpreadsheetNumberFormat = 'general' | 'number' | 'currency' | 'percent';
export type SpreadsheetBorderStyle = 'thin' | 'medium' | 'thick' | 'double' | 'dashed' | 'none';

export interface SpreadsheetCellStyle {
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  align?: SpreadsheetAlign;
  textColor?: string;
  fillColor?: string;
  numberFormat?: SpreadsheetNumberFormat;
}

export interface SpreadsheetCell {
  value: string;
  style?: SpreadsheetCellStyle;
}

/** Tile key "R:C" → local key "r:c" → cell. */
export type SpreadsheetCells = Record<string, Record<string, SpreadsheetCell>>;

export interface SpreadsheetBounds {
  startRow: number;
  endRow: number;
  startColumn: number;
  endColumn: number;
}

export interface SpreadsheetStyleRange extends SpreadsheetBounds {
  id: string;
  style: SpreadsheetCellStyle;
}

export interface SpreadsheetBorderLine {
  style: SpreadsheetBorderStyle;
  color?: string;
}

export interface SpreadsheetBorderSettings {
  top?: SpreadsheetBorderLine;
  right?: SpreadsheetBorderLine;
  bottom?: SpreadsheetBorderLine;
  left?: SpreadsheetBorderLine;
  insideHorizontal?: SpreadsheetBorderLine;
  insideVertical?: SpreadsheetBorderLine;
  clear?: boolean;
}

export interface SpreadsheetBorderRange extends SpreadsheetBounds, SpreadsheetBorderSettings {
  id: string;
}

export interface SpreadsheetResolvedBorders {
  top?: SpreadsheetBorderLine;
  right?: SpreadsheetBorderLine;
  bottom?: SpreadsheetBorderLine;
  left?: SpreadsheetBorderLine;
}

export interface SpreadsheetSheet {
  id: string;
  name: string;
  rowCount: number;
  columnCount: number;
  cells: SpreadsheetCells;
  styleRanges?: SpreadsheetStyleRange[];
  borderRanges?: SpreadsheetBorderRange[];
  /** Column number as decimal text → width in pixels. */
  columnWidths?: Record<string, number>;
  /** Row number as decimal text → height in pixels (carried for the writer). */
  rowHeights?: Record<string, number>;
}

export interface SpreadsheetWorkbook {
  version: number;
  activeSheetId: string;
  sheets: SpreadsheetSheet[];
}

export interface SpreadsheetPoint {
  row: number;
  column: number;
}

export interface SpreadsheetSelection {
  anchor: SpreadsheetPoint;
  focus: SpreadsheetPoint;
}

export interface SpreadsheetCellEntry {
  address: string;
  cell: SpreadsheetCell;
}

export interface SpreadsheetCellChange {
  point: SpreadsheetPoint;
  cell: SpreadsheetCell;
}
