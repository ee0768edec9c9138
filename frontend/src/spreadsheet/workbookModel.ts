// The page's workbook model: reading and repairing the stored value, the sparse
// tiled cell store, and the immutable edits the editor and the calculation
// worker share. Every edit returns its input object when it changes nothing.
import { nowIso, SCHEMA_VERSION } from '../document/nativeDocument';
import type { NativeDocument } from '../document/types';
import { randomBase36 } from '../platform/ids';
import { boundsContain, sameBounds } from './addresses';
import {
  spreadsheetColumnLimit,
  spreadsheetDefaultColumns,
  spreadsheetDefaultRows,
  spreadsheetExtensionKey,
  spreadsheetModelVersion,
  spreadsheetRowLimit,
  spreadsheetTileSize,
  type SpreadsheetBorderLine,
  type SpreadsheetBorderRange,
  type SpreadsheetBorderSettings,
  type SpreadsheetBorderStyle,
  type SpreadsheetBounds,
  type SpreadsheetCell,
  type SpreadsheetCellChange,
  type SpreadsheetCells,
  type SpreadsheetCellStyle,
  type SpreadsheetPoint,
  type SpreadsheetResolvedBorders,
  type SpreadsheetSheet,
  type SpreadsheetStyleRange,
  type SpreadsheetWorkbook,
} from './workbookTypes';

export const defaultSheetName = 'Hoja 1';
export const defaultSpreadsheetTitle = 'Hoja de cálculo sin título';
const minimumRows = 20;
const minimumColumns = 10;

// Workbooks already read or written; reading one again skips the repair pass.
const normalizedWorkbooks = new WeakSet<object>();

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** "<prefix>-<uuid>", or "<prefix>-<ms>-<7 base-36>" where random UUIDs are unavailable. */
export function createSpreadsheetId(prefix: string, now: number = Date.now()): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  return uuid ? `${prefix}-${uuid}` : `${prefix}-${now}-${randomBase36(7)}`;
}

export function tileKeys(point: SpreadsheetPoint): [string, string] {
  const size = spreadsheetTileSize;
  return [
    `${Math.floor(point.row / size)}:${Math.floor(point.column / size)}`,
    `${point.row % size}:${point.column % size}`,
  ];
}

export function isStorablePoint(point: SpreadsheetPoint): boolean {
  return (
    Number.isInteger(point.row) &&
    Number.isInteger(point.column) &&
    point.row >= 0 &&
    point.column >= 0 &&
    point.row < spreadsheetRowLimit &&
    point.column < spreadsheetColumnLimit
  );
}

function hasStyleFields(style: SpreadsheetCellStyle | undefined): boolean {
  return !!style && Object.values(style).some((value) => value !== undefined);
}

function isEmptyCell(cell: SpreadsheetCell): boolean {
  return cell.value === '' && !hasStyleFields(cell.style);
}

// ---- creation ----

export function createBlankSpreadsheetSheet(name: string = defaultSheetName): SpreadsheetSheet {
  return {
    id: createSpreadsheetId('sheet'),
    name,
    rowCount: spreadsheetDefaultRows,
    columnCount: spreadsheetDefaultColumns,
    cells: {},
  };
}

export function createBlankSpreadsheetWorkbook(): SpreadsheetWorkbook {
  const sheet = createBlankSpreadsheetSheet();
  return { version: spreadsheetModelVersion, activeSheetId: sheet.id, sheets: [sheet] };
}

export function createBlankSpreadsheetDocument(
  title: string = defaultSpreadsheetTitle,
  now: Date = new Date(),
): NativeDocument {
  const stamp = nowIso(now);
  const workbook = createBlankSpreadsheetWorkbook();
  normalizedWorkbooks.add(workbook);
  return {
    schemaVersion: SCHEMA_VERSION,
    kind: spreadsheetExtensionKey,
    metadata: { title: title.trim() || defaultSpreadsheetTitle, createdAt: stamp, updatedAt: stamp },
    layout: {
      pageSize: 'letter',
      orientation: 'landscape',
      marginPreset: 'narrow',
      columns: 1,
      pageNumberStart: 1,
      pageNumberFormat: 'decimal',
    },
    blocks: [{ id: 'sheet-root', type: 'paragraph' }],
    assets: {},
    extensions: { [spreadsheetExtensionKey]: workbook },
  };
}

// ---- reading ----

const aligns = new Set(['left', 'center', 'right']);
const numberFormats = new Set(['general', 'number', 'currency', 'percent']);
const borderStyles = new Set<string>(['thin', 'medium', 'thick', 'double', 'dashed', 'none']);

// Only fields of the right type survive: the backend writer refuses a workbook
// whose style fields have the wrong JSON type.
function readCellStyle(raw: Json): SpreadsheetCellStyle {
  const style: SpreadsheetCellStyle = {};
  for (const key of ['bold', 'italic', 'underline'] as const) {
    if (typeof raw[key] === 'boolean') style[key] = raw[key] as boolean;
  }
  if (typeof raw.align === 'string' && aligns.has(raw.align)) style.align = raw.align as SpreadsheetCellStyle['align'];
  if (typeof raw.textColor === 'string') style.textColor = raw.textColor;
  if (typeof raw.fillColor === 'string') style.fillColor = raw.fillColor;
  if (typeof raw.numberFormat === 'string' && numberFormats.has(raw.numberFormat)) {
    style.numberFormat = raw.numberFormat as SpreadsheetCellStyle['numberFormat'];
  }
  return style;
}

/** A stored cell, or undefined when the value is not one. */
export function readSpreadsheetCell(raw: unknown): SpreadsheetCell | undefined {
  if (!isObject(raw) || typeof raw.value !== 'string') return undefined;
  const style = isObject(raw.style) ? readCellStyle(raw.style) : undefined;
  return hasStyleFields(style) ? { value: raw.value, style } : { value: raw.value };
}

const pairKey = /^(\d+):(\d+)$/;
const numberKey = /^\d+$/;
const addressKey = /^\$?([A-Za-z]+)\$?([1-9][0-9]*)$/;

function letterColumn(letters: string): number {
  let n = 0;
  for (const ch of letters.toUpperCase()) n = n * 26 + (ch.charCodeAt(0) - 64);
  return n - 1;
}

// Reads the tiled form, the older form keyed by A1 addresses and the older
// form keyed by row then column; cells beyond the sheet limits are dropped.
function readCells(raw: unknown): { cells: SpreadsheetCells; lastRow: number; lastColumn: number } {
  const cells: SpreadsheetCells = {};
  let lastRow = -1;
  let lastColumn = -1;
  const put = (row: number, column: number, cell: SpreadsheetCell) => {
    if (!isStorablePoint({ row, column }) || isEmptyCell(cell)) return;
    const [tileKey, localKey] = tileKeys({ row, column });
    (cells[tileKey] ??= {})[localKey] = cell;
    lastRow = Math.max(lastRow, row);
    lastColumn = Math.max(lastColumn, column);
  };
  if (!isObject(raw)) return { cells, lastRow, lastColumn };
  for (const [key, value] of Object.entries(raw)) {
    const address = addressKey.exec(key);
    const direct = address ? readSpreadsheetCell(value) : undefined;
    if (address && direct) {
      put(Number(address[2]) - 1, letterColumn(address[1]), direct);
      continue;
    }
    if (!isObject(value)) continue;
    const outerPair = pairKey.exec(key);
    const outerNumber = numberKey.test(key);
    for (const [innerKey, innerValue] of Object.entries(value)) {
      const cell = readSpreadsheetCell(innerValue);
      if (!cell) continue;
      const innerPair = pairKey.exec(innerKey);
      if (outerPair && innerPair) {
        put(
          Number(outerPair[1]) * spreadsheetTileSize + Number(innerPair[1]),
          Number(outerPair[2]) * spreadsheetTileSize + Number(innerPair[2]),
          cell,
        );
      } else if (outerNumber && numberKey.test(innerKey)) {
        put(Number(key), Number(innerKey), cell);
      }
    }
  }
  return { cells, lastRow, lastColumn };
}

function readCount(raw: unknown, fallback: number, minimum: number, maximum: number, needed: number): number {
  const given = typeof raw === 'number' && Number.isFinite(raw) && raw !== 0 ? Math.floor(raw) : fallback;
  // A stored cell past the stored size would be unreachable; grow to show it.
  return Math.min(maximum, Math.max(minimum, given, needed));
}

function readBound(raw: unknown): number {
  return typeof raw === 'number' && Number.isFinite(raw) ? Math.max(0, Math.floor(raw)) : 0;
}

function readStyleRanges(raw: unknown): SpreadsheetStyleRange[] | undefined {
  if (!Array.isArray(raw)) return undefined;
  const ranges: SpreadsheetStyleRange[] = [];
  raw.forEach((entry, index) => {
    if (!isObject(entry) || !isObject(entry.style)) return;
    ranges.push({
      id: typeof entry.id === 'string' && entry.id ? entry.id : `range-${index}`,
      startRow: readBound(entry.startRow),
      endRow: readBound(entry.endRow),
      startColumn: readBound(entry.startColumn),
      endColumn: readBound(entry.endColumn),
      style: readCellStyle(entry.style),
    });
  });
  return ranges;
}

function readBorderLine(raw: unknown): SpreadsheetBorderLine | undefined {
  if (!isObject(raw) || typeof raw.style !== 'string' || !borderStyles.has(raw.style)) return undefined;
  const line: SpreadsheetBorderLine = { style: raw.style as SpreadsheetBorderStyle };
  if (typeof raw.color === 'string') line.color = raw.color;
  return line;
}

const borderSides = ['top', 'right', 'bottom', 'left', 'insideHorizontal', 'insideVertical'] as const;

function readBorderRanges(raw: unknown): SpreadsheetBorderRange[] | undefined {
  if (!Array.isArray(raw)) return undefined;
  const ranges: SpreadsheetBorderRange[] = [];
  raw.forEach((entry, index) => {
    if (!isObject(entry)) return;
    const startRow = readBound(entry.startRow);
    const startColumn = readBound(entry.startColumn);
    const range: SpreadsheetBorderRange = {
      id: typeof entry.id === 'string' && entry.id ? entry.id : `border-range-${index}`,
      startRow,
      endRow: Math.max(startRow, readBound(entry.endRow)),
      startColumn,
      endColumn: Math.max(startColumn, readBound(entry.endColumn)),
    };
    for (const side of borderSides) {
      const line = readBorderLine(entry[side]);
      if (line) range[side] = line;
    }
    if (entry.clear === true) range.clear = true;
    ranges.push(range);
  });
  return ranges;
}

// Sizes must be numbers for the writer to accept the workbook.
function readSizes(raw: unknown): Record<string, number> | undefined {
  if (!isObject(raw)) return undefined;
  const sizes: Record<string, number> = {};
  for (const [key, value] of Object.entries(raw)) {
    if (typeof value === 'number' && Number.isFinite(value)) sizes[key] = value;
  }
  return sizes;
}

/** Reads one stored sheet (position from 0), repairing whatever is malformed. */
export function readSpreadsheetSheet(raw: unknown, index: number): SpreadsheetSheet {
  const fallbackName = `Hoja ${index + 1}`;
  if (!isObject(raw)) return createBlankSpreadsheetSheet(fallbackName);
  const { cells, lastRow, lastColumn } = readCells(raw.cells);
  const name = typeof raw.name === 'string' ? raw.name.trim() : '';
  const sheet: SpreadsheetSheet = {
    id: typeof raw.id === 'string' && raw.id ? raw.id : createSpreadsheetId('sheet'),
    name: name || fallbackName,
    rowCount: readCount(raw.rowCount, spreadsheetDefaultRows, minimumRows, spreadsheetRowLimit, lastRow + 1),
    columnCount: readCount(
      raw.columnCount,
      spreadsheetDefaultColumns,
      minimumColumns,
      spreadsheetColumnLimit,
      lastColumn + 1,
    ),
    cells,
  };
  const styleRanges = readStyleRanges(raw.styleRanges);
  if (styleRanges) sheet.styleRanges = styleRanges;
  const borderRanges = readBorderRanges(raw.borderRanges);
  if (borderRanges) sheet.borderRanges = borderRanges;
  const columnWidths = readSizes(raw.columnWidths);
  if (columnWidths) sheet.columnWidths = columnWidths;
  const rowHeights = readSizes(raw.rowHeights);
  if (rowHeights) sheet.rowHeights = rowHeights;
  return sheet;
}

/** Normalises any stored value into a workbook; never fails. */
export function normalizeSpreadsheetWorkbook(raw: unknown): SpreadsheetWorkbook {
  if (isObject(raw) && normalizedWorkbooks.has(raw)) return raw as unknown as SpreadsheetWorkbook;
  let workbook: SpreadsheetWorkbook;
  if (!isObject(raw) || !Array.isArray(raw.sheets) || raw.sheets.length === 0) {
    workbook = createBlankSpreadsheetWorkbook();
  } else {
    const seen = new Set<string>();
    const sheets = raw.sheets.map((entry, index) => {
      const sheet = readSpreadsheetSheet(entry, index);
      // Sheets are addressed by id; a repeated id would make edits land twice.
      if (seen.has(sheet.id)) sheet.id = createSpreadsheetId('sheet');
      seen.add(sheet.id);
      return sheet;
    });
    const active = typeof raw.activeSheetId === 'string' && seen.has(raw.activeSheetId) ? raw.activeSheetId : sheets[0].id;
    workbook = { version: spreadsheetModelVersion, activeSheetId: active, sheets };
  }
  normalizedWorkbooks.add(workbook);
  return workbook;
}

export function readSpreadsheetWorkbook(document: NativeDocument): SpreadsheetWorkbook {
  return normalizeSpreadsheetWorkbook(document?.extensions?.[spreadsheetExtensionKey]);
}

export function writeSpreadsheetWorkbook(
  document: NativeDocument,
  workbook: SpreadsheetWorkbook,
  now: Date = new Date(),
): NativeDocument {
  normalizedWorkbooks.add(workbook);
  return {
    ...document,
    kind: spreadsheetExtensionKey,
    metadata: { ...document.metadata, updatedAt: nowIso(now) },
    extensions: { ...(document.extensions ?? {}), [spreadsheetExtensionKey]: workbook },
  };
}

// ---- sheets and cells ----

export function getActiveSheet(workbook: SpreadsheetWorkbook): SpreadsheetSheet {
  return workbook.sheets.find((sheet) => sheet.id === workbook.activeSheetId) ?? workbook.sheets[0];
}

export function updateSheet(
  workbook: SpreadsheetWorkbook,
  sheetId: string,
  update: (sheet: SpreadsheetSheet) => SpreadsheetSheet,
): SpreadsheetWorkbook {
  const index = workbook.sheets.findIndex((sheet) => sheet.id === sheetId);
  if (index < 0) return workbook;
  const next = update(workbook.sheets[index]);
  if (next === workbook.sheets[index]) return workbook;
  const sheets = workbook.sheets.slice();
  sheets[index] = next;
  return { ...workbook, sheets };
}

export function expandSheetToInclude(
  sheet: SpreadsheetSheet,
  point: SpreadsheetPoint,
  rowStep = 250,
  columnStep = 16,
): SpreadsheetSheet {
  const rowCount =
    point.row >= sheet.rowCount
      ? Math.min(spreadsheetRowLimit, Math.max(point.row + 1, sheet.rowCount + rowStep))
      : sheet.rowCount;
  const columnCount =
    point.column >= sheet.columnCount
      ? Math.min(spreadsheetColumnLimit, Math.max(point.column + 1, sheet.columnCount + columnStep))
      : sheet.columnCount;
  if (rowCount === sheet.rowCount && columnCount === sheet.columnCount) return sheet;
  return { ...sheet, rowCount, columnCount };
}

export function getCell(sheet: SpreadsheetSheet, point: SpreadsheetPoint): SpreadsheetCell | undefined {
  if (!isStorablePoint(point)) return undefined;
  const [tileKey, localKey] = tileKeys(point);
  return sheet.cells[tileKey]?.[localKey];
}

export function setCellsBatch(sheet: SpreadsheetSheet, changes: readonly SpreadsheetCellChange[]): SpreadsheetSheet {
  let cells: SpreadsheetCells | undefined;
  const copiedTiles = new Set<string>();
  for (const { point, cell } of changes) {
    if (!isStorablePoint(point)) continue;
    const [tileKey, localKey] = tileKeys(point);
    const current = (cells ?? sheet.cells)[tileKey]?.[localKey];
    const remove = isEmptyCell(cell);
    if (remove ? current === undefined : current === cell) continue;
    cells ??= { ...sheet.cells };
    let tile = cells[tileKey];
    if (!tile || !copiedTiles.has(tileKey)) {
      tile = { ...(tile ?? {}) };
      cells[tileKey] = tile;
      copiedTiles.add(tileKey);
    }
    if (remove) {
      delete tile[localKey];
      if (Object.keys(tile).length === 0) delete cells[tileKey];
    } else {
      tile[localKey] = cell;
    }
  }
  return cells ? { ...sheet, cells } : sheet;
}

/** Calls visit for every stored cell, in tile order then local order. */
export function forEachSpreadsheetCell(
  sheet: SpreadsheetSheet,
  visit: (point: SpreadsheetPoint, cell: SpreadsheetCell) => void,
): void {
  for (const [tileKey, tile] of Object.entries(sheet.cells)) {
    const tileMatch = pairKey.exec(tileKey);
    if (!tileMatch) continue;
    for (const [localKey, cell] of Object.entries(tile)) {
      const localMatch = pairKey.exec(localKey);
      if (!localMatch) continue;
      visit(
        {
          row: Number(tileMatch[1]) * spreadsheetTileSize + Number(localMatch[1]),
          column: Number(tileMatch[2]) * spreadsheetTileSize + Number(localMatch[2]),
        },
        cell,
      );
    }
  }
}

// ---- styles and borders ----

function mergeStyle(base: SpreadsheetCellStyle, over: SpreadsheetCellStyle | undefined): SpreadsheetCellStyle {
  if (!over) return base;
  const merged: SpreadsheetCellStyle = { ...base };
  for (const [key, value] of Object.entries(over)) {
    if (value !== undefined) (merged as Record<string, unknown>)[key] = value;
  }
  return merged;
}

export function getResolvedCellStyle(sheet: SpreadsheetSheet, point: SpreadsheetPoint): SpreadsheetCellStyle {
  let style: SpreadsheetCellStyle = {};
  for (const range of sheet.styleRanges ?? []) {
    if (boundsContain(range, point)) style = mergeStyle(style, range.style);
  }
  return mergeStyle(style, getCell(sheet, point)?.style);
}

export function getResolvedCellBorders(sheet: SpreadsheetSheet, point: SpreadsheetPoint): SpreadsheetResolvedBorders {
  let borders: SpreadsheetResolvedBorders = {};
  for (const range of sheet.borderRanges ?? []) {
    if (!boundsContain(range, point)) continue;
    if (range.clear) {
      const none: SpreadsheetBorderLine = { style: 'none' };
      borders = { top: none, right: none, bottom: none, left: none };
    } else {
      borders = { ...borders };
    }
    if (range.top && point.row === range.startRow) borders.top = range.top;
    if (range.bottom && point.row === range.endRow) borders.bottom = range.bottom;
    if (range.left && point.column === range.startColumn) borders.left = range.left;
    if (range.right && point.column === range.endColumn) borders.right = range.right;
    if (range.insideHorizontal && point.row > range.startRow) borders.top = range.insideHorizontal;
    if (range.insideVertical && point.column > range.startColumn) borders.left = range.insideVertical;
  }
  return borders;
}

function cleanBounds(bounds: SpreadsheetBounds): SpreadsheetBounds {
  const clamp = (n: number) => (Number.isFinite(n) ? Math.max(0, Math.floor(n)) : 0);
  const rows = [clamp(bounds.startRow), clamp(bounds.endRow)];
  const columns = [clamp(bounds.startColumn), clamp(bounds.endColumn)];
  return {
    startRow: Math.min(rows[0], rows[1]),
    endRow: Math.max(rows[0], rows[1]),
    startColumn: Math.min(columns[0], columns[1]),
    endColumn: Math.max(columns[0], columns[1]),
  };
}

export function applyStyleRange(
  sheet: SpreadsheetSheet,
  bounds: SpreadsheetBounds,
  style: SpreadsheetCellStyle,
): SpreadsheetSheet {
  if (!hasStyleFields(style)) return sheet;
  const area = cleanBounds(bounds);
  const ranges = sheet.styleRanges ?? [];
  const index = ranges.findIndex((range) => sameBounds(range, area));
  if (index < 0) {
    const added: SpreadsheetStyleRange = { id: createSpreadsheetId('style-range'), ...area, style: mergeStyle({}, style) };
    return { ...sheet, styleRanges: [...ranges, added] };
  }
  const merged = mergeStyle(ranges[index].style, style);
  const unchanged = Object.entries(merged).every(
    ([key, value]) => (ranges[index].style as Record<string, unknown>)[key] === value,
  );
  if (unchanged) return sheet;
  const next = ranges.slice();
  next[index] = { ...ranges[index], style: merged };
  return { ...sheet, styleRanges: next };
}

export function applyBorderRange(
  sheet: SpreadsheetSheet,
  bounds: SpreadsheetBounds,
  settings: SpreadsheetBorderSettings,
): SpreadsheetSheet {
  const area = cleanBounds(bounds);
  const added: SpreadsheetBorderRange = { id: createSpreadsheetId('border-range'), ...area };
  for (const side of borderSides) {
    const line = settings[side];
    if (line) added[side] = line;
  }
  if (settings.clear === true) added.clear = true;
  const ranges = sheet.borderRanges ?? [];
  // Kept next to earlier settings of the same rectangle, after the latest of
  // them, so the newest application of a rectangle is the one that shows.
  let last = -1;
  ranges.forEach((range, index) => {
    if (sameBounds(range, area)) last = index;
  });
  const next = ranges.slice();
  next.splice(last < 0 ? next.length : last + 1, 0, added);
  return { ...sheet, borderRanges: next };
}
