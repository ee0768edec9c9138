// Sizes and visible ranges of the virtualised grid: which rows and columns
// to build, where a pixel falls, and when the sheet must grow.
import { expandSheetToInclude } from './workbookModel';
import type { SpreadsheetPoint, SpreadsheetSheet } from './workbookTypes';

export const spreadsheetZoomMin = 0.75;
export const spreadsheetZoomMax = 1.5;
export const spreadsheetZoomStep = 0.1;
export const rowHeaderWidth = 44;
export const gridRowHeight = 27;
export const defaultColumnWidth = 118;
export const rowOverscan = 5;
export const columnOverscan = 3;
export const rowGrowthMargin = 20;
export const columnGrowthMargin = 3;
export const canvasCellThreshold = 10_000;
export const commitDelayMs = 280;

export function clampZoom(zoom: number): number {
  const stepped = Math.round(zoom * 10) / 10;
  return Math.min(spreadsheetZoomMax, Math.max(spreadsheetZoomMin, stepped));
}

export interface GridLayout {
  headerWidth: number;
  rowHeight: number;
  /** Width of each column. */
  widths: number[];
  /** Left edge of each column, measured from the end of the row header. */
  offsets: number[];
  rowCount: number;
  totalWidth: number;
  totalHeight: number;
}

export function gridLayout(sheet: SpreadsheetSheet, zoom: number): GridLayout {
  const widths: number[] = new Array(sheet.columnCount);
  const offsets: number[] = new Array(sheet.columnCount);
  let running = 0;
  for (let column = 0; column < sheet.columnCount; column++) {
    const stored = sheet.columnWidths?.[String(column)];
    const base = typeof stored === 'number' && stored > 0 ? stored : defaultColumnWidth;
    const width = Math.round(base * zoom);
    widths[column] = width;
    offsets[column] = running;
    running += width;
  }
  const headerWidth = Math.round(rowHeaderWidth * zoom);
  const rowHeight = Math.round(gridRowHeight * zoom);
  return {
    headerWidth,
    rowHeight,
    widths,
    offsets,
    rowCount: sheet.rowCount,
    totalWidth: headerWidth + running,
    totalHeight: rowHeight * (sheet.rowCount + 1),
  };
}

/** The column under x (pixels from the end of the row header), clamped to the sheet. */
export function columnAtX(layout: GridLayout, x: number): number {
  const { offsets } = layout;
  let low = 0;
  let high = offsets.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (offsets[middle] <= x) low = middle;
    else high = middle - 1;
  }
  return Math.max(0, low);
}

/** The cell under a point given in grid content pixels (headers included). */
export function pointAtPixel(layout: GridLayout, x: number, y: number): SpreadsheetPoint {
  const row = Math.min(layout.rowCount - 1, Math.max(0, Math.floor(y / layout.rowHeight) - 1));
  return { row, column: columnAtX(layout, x - layout.headerWidth) };
}

export interface VisibleRange {
  startRow: number;
  endRow: number;
  startColumn: number;
  endColumn: number;
}

export interface Viewport {
  scrollTop: number;
  scrollLeft: number;
  width: number;
  height: number;
}

export function visibleRange(layout: GridLayout, view: Viewport): VisibleRange {
  const lastRow = layout.rowCount - 1;
  const lastColumn = layout.widths.length - 1;
  const clampRow = (row: number) => Math.min(lastRow, Math.max(0, row));
  const clampColumn = (column: number) => Math.min(lastColumn, Math.max(0, column));
  const topRow = Math.floor(view.scrollTop / layout.rowHeight);
  const bottomRow = Math.ceil((view.scrollTop + view.height) / layout.rowHeight) - 2;
  // Columns scroll under the sticky row header, so the visible band starts at scrollLeft.
  const left = view.scrollLeft;
  const right = view.scrollLeft + Math.max(0, view.width - layout.headerWidth);
  let first = columnAtX(layout, left);
  if (layout.offsets[first] + layout.widths[first] <= left) first += 1;
  const last = columnAtX(layout, right);
  return {
    startRow: clampRow(topRow - rowOverscan),
    endRow: clampRow(bottomRow + rowOverscan),
    startColumn: clampColumn(first - columnOverscan),
    endColumn: clampColumn(last + columnOverscan),
  };
}

/** The sheet grown when the visible range nears its end; the same sheet otherwise. */
export function growSheetForView(sheet: SpreadsheetSheet, range: VisibleRange): SpreadsheetSheet {
  const nearRows = range.endRow >= sheet.rowCount - rowGrowthMargin;
  const nearColumns = range.endColumn >= sheet.columnCount - columnGrowthMargin;
  if (!nearRows && !nearColumns) return sheet;
  return expandSheetToInclude(sheet, {
    row: nearRows ? sheet.rowCount - 1 + rowGrowthMargin : 0,
    column: nearColumns ? sheet.columnCount - 1 + columnGrowthMargin : 0,
  });
}

/** Scroll position that brings a cell into view, or centres it. */
export function scrollToCell(layout: GridLayout, view: Viewport, point: SpreadsheetPoint, centre = false): { top: number; left: number } {
  const cellTop = (point.row + 1) * layout.rowHeight;
  const cellLeft = layout.offsets[point.column] ?? 0;
  const cellWidth = layout.widths[point.column] ?? 0;
  const bodyHeight = Math.max(layout.rowHeight, view.height - layout.rowHeight);
  const bodyWidth = Math.max(cellWidth, view.width - layout.headerWidth);
  if (centre) {
    return {
      top: Math.max(0, cellTop - layout.rowHeight - (bodyHeight - layout.rowHeight) / 2),
      left: Math.max(0, cellLeft - (bodyWidth - cellWidth) / 2),
    };
  }
  let top = view.scrollTop;
  if (cellTop - layout.rowHeight < top) top = cellTop - layout.rowHeight;
  else if (cellTop + layout.rowHeight > top + view.height) top = cellTop + layout.rowHeight - view.height;
  let left = view.scrollLeft;
  if (cellLeft < left) left = cellLeft;
  else if (cellLeft + cellWidth > left + bodyWidth) left = cellLeft + cellWidth - bodyWidth;
  return { top: Math.max(0, top), left: Math.max(0, left) };
}
