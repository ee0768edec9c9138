// Edits the spreadsheet editor makes besides typing: clearing, clipboard,
// styles, borders and sheets. All pure over the workbook model.
import { normalizeSelection, pointToAddress } from './addresses';
import {
  applyBorderRange,
  applyStyleRange,
  createBlankSpreadsheetSheet,
  expandSheetToInclude,
  forEachSpreadsheetCell,
  getCell,
  getResolvedCellStyle,
  setCellsBatch,
} from './workbookModel';
import type {
  SpreadsheetBorderLine,
  SpreadsheetBorderSettings,
  SpreadsheetBounds,
  SpreadsheetCellChange,
  SpreadsheetCellStyle,
  SpreadsheetPoint,
  SpreadsheetSelection,
  SpreadsheetSheet,
  SpreadsheetWorkbook,
} from './workbookTypes';

export interface SheetEdit {
  sheet: SpreadsheetSheet;
  /** The cells written, for history and the worker; absent for range edits. */
  addresses?: string[];
}

function inBounds(bounds: SpreadsheetBounds, point: SpreadsheetPoint): boolean {
  return point.row >= bounds.startRow && point.row <= bounds.endRow && point.column >= bounds.startColumn && point.column <= bounds.endColumn;
}

/** Empties the values of the selected cells; their styles stay. */
export function clearSelectionValues(sheet: SpreadsheetSheet, selection: SpreadsheetSelection): SheetEdit {
  const bounds = normalizeSelection(selection);
  const changes: SpreadsheetCellChange[] = [];
  forEachSpreadsheetCell(sheet, (point, cell) => {
    if (cell.value !== '' && inBounds(bounds, point)) changes.push({ point, cell: { ...cell, value: '' } });
  });
  return { sheet: setCellsBatch(sheet, changes), addresses: changes.map((change) => pointToAddress(change.point)) };
}

/** Writes a value into a cell, keeping the cell's own style. */
export function writeCellValue(sheet: SpreadsheetSheet, point: SpreadsheetPoint, value: string): SheetEdit {
  const current = getCell(sheet, point);
  if ((current?.value ?? '') === value) return { sheet, addresses: [] };
  const cell = current?.style ? { value, style: current.style } : { value };
  return { sheet: setCellsBatch(sheet, [{ point, cell }]), addresses: [pointToAddress(point)] };
}

/** Raw values of the selection, cells by tabs and rows by line feeds, cut to the filled part. */
export function selectionToClipboardText(sheet: SpreadsheetSheet, selection: SpreadsheetSelection): string {
  const bounds = normalizeSelection(selection);
  let lastRow = bounds.startRow;
  let lastColumn = bounds.startColumn;
  forEachSpreadsheetCell(sheet, (point, cell) => {
    if (cell.value === '' || !inBounds(bounds, point)) return;
    lastRow = Math.max(lastRow, point.row);
    lastColumn = Math.max(lastColumn, point.column);
  });
  const rows: string[] = [];
  for (let row = bounds.startRow; row <= lastRow; row++) {
    const cells: string[] = [];
    for (let column = bounds.startColumn; column <= lastColumn; column++) cells.push(getCell(sheet, { row, column })?.value ?? '');
    rows.push(cells.join('\t'));
  }
  return rows.join('\n');
}

/** Plain text as rows of cells; the line feed that ends copied text adds no empty row. */
export function parseClipboardText(text: string): string[][] {
  const lines = text.replace(/\r/g, '').split('\n');
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  return lines.map((line) => line.split('\t'));
}

/** Pastes a block from the active cell, growing the sheet to hold it. */
export function pasteBlock(sheet: SpreadsheetSheet, at: SpreadsheetPoint, rows: string[][]): SheetEdit {
  const width = Math.max(1, ...rows.map((row) => row.length));
  const grown = expandSheetToInclude(sheet, { row: at.row + rows.length - 1, column: at.column + width - 1 });
  const changes: SpreadsheetCellChange[] = [];
  rows.forEach((values, r) =>
    values.forEach((value, c) => {
      const point = { row: at.row + r, column: at.column + c };
      if (point.row >= grown.rowCount || point.column >= grown.columnCount) return;
      const current = getCell(grown, point);
      changes.push({ point, cell: current?.style ? { value, style: current.style } : { value } });
    }),
  );
  return { sheet: setCellsBatch(grown, changes), addresses: changes.map((change) => pointToAddress(change.point)) };
}

/** A style change: a range over several cells, the cell's own resolved style for one. */
export function applyStyleChange(sheet: SpreadsheetSheet, selection: SpreadsheetSelection, change: SpreadsheetCellStyle): SheetEdit {
  const bounds = normalizeSelection(selection);
  if (bounds.startRow !== bounds.endRow || bounds.startColumn !== bounds.endColumn) return { sheet: applyStyleRange(sheet, bounds, change) };
  const point = { row: bounds.startRow, column: bounds.startColumn };
  const style = { ...getResolvedCellStyle(sheet, point), ...change };
  const cell = { value: getCell(sheet, point)?.value ?? '', style };
  return { sheet: setCellsBatch(sheet, [{ point, cell }]), addresses: [pointToAddress(point)] };
}

export type BorderPreset = 'all' | 'outside' | 'inside' | 'top' | 'bottom' | 'left' | 'right' | 'topBottom' | 'none';

export const borderPresetLabels: Record<BorderPreset, string> = {
  all: 'Todos los bordes',
  outside: 'Bordes externos',
  inside: 'Bordes internos',
  top: 'Borde superior',
  bottom: 'Borde inferior',
  left: 'Borde izquierdo',
  right: 'Borde derecho',
  topBottom: 'Borde superior e inferior',
  none: 'Sin borde',
};

export const borderLineLabels: Record<Exclude<SpreadsheetBorderLine['style'], 'none'>, string> = {
  thin: 'Línea fina',
  medium: 'Línea media',
  thick: 'Línea gruesa',
  double: 'Línea doble',
  dashed: 'Línea discontinua',
};

export function borderPresetSettings(preset: BorderPreset, line: SpreadsheetBorderLine): SpreadsheetBorderSettings {
  const sides: Record<BorderPreset, (keyof SpreadsheetBorderSettings)[]> = {
    all: ['top', 'right', 'bottom', 'left', 'insideHorizontal', 'insideVertical'],
    outside: ['top', 'right', 'bottom', 'left'],
    inside: ['insideHorizontal', 'insideVertical'],
    top: ['top'],
    bottom: ['bottom'],
    left: ['left'],
    right: ['right'],
    topBottom: ['top', 'bottom'],
    none: [],
  };
  if (preset === 'none') return { clear: true };
  const settings: SpreadsheetBorderSettings = {};
  for (const side of sides[preset]) (settings as Record<string, SpreadsheetBorderLine>)[side] = { ...line };
  return settings;
}

export function applyBorderPreset(sheet: SpreadsheetSheet, selection: SpreadsheetSelection, preset: BorderPreset, line: SpreadsheetBorderLine): SpreadsheetSheet {
  return applyBorderRange(sheet, normalizeSelection(selection), borderPresetSettings(preset, line));
}

// ---- sheets ----

export function nextSheetName(workbook: SpreadsheetWorkbook): string {
  const names = new Set(workbook.sheets.map((sheet) => sheet.name));
  let n = workbook.sheets.length + 1;
  while (names.has(`Hoja ${n}`)) n++;
  return `Hoja ${n}`;
}

export function addSheet(workbook: SpreadsheetWorkbook): SpreadsheetWorkbook {
  const sheet = createBlankSpreadsheetSheet(nextSheetName(workbook));
  return { ...workbook, sheets: [...workbook.sheets, sheet], activeSheetId: sheet.id };
}

export function removeActiveSheet(workbook: SpreadsheetWorkbook): SpreadsheetWorkbook {
  if (workbook.sheets.length <= 1) return workbook;
  const index = Math.max(0, workbook.sheets.findIndex((sheet) => sheet.id === workbook.activeSheetId));
  const sheets = workbook.sheets.filter((_, i) => i !== index);
  return { ...workbook, sheets, activeSheetId: (sheets[index] ?? sheets[sheets.length - 1]).id };
}

export function renameSheet(workbook: SpreadsheetWorkbook, sheetId: string, name: string): SpreadsheetWorkbook {
  const trimmed = name.trim();
  const index = workbook.sheets.findIndex((sheet) => sheet.id === sheetId);
  if (!trimmed || index < 0 || workbook.sheets[index].name === trimmed) return workbook;
  const sheets = workbook.sheets.slice();
  sheets[index] = { ...sheets[index], name: trimmed };
  return { ...workbook, sheets };
}

export function activateSheet(workbook: SpreadsheetWorkbook, sheetId: string): SpreadsheetWorkbook {
  if (workbook.activeSheetId === sheetId || !workbook.sheets.some((sheet) => sheet.id === sheetId)) return workbook;
  return { ...workbook, activeSheetId: sheetId };
}

/** The match index after stepping by delta, wrapping; -1 without matches. */
export function stepMatch(index: number, count: number, delta: number): number {
  if (count <= 0) return -1;
  if (index < 0) return delta < 0 ? count - 1 : 0;
  return (((index + delta) % count) + count) % count;
}
