import { describe, expect, it } from 'vitest';
import type { NativeDocument } from '../document/types';
import {
  applyBorderRange,
  applyStyleRange,
  createBlankSpreadsheetDocument,
  createBlankSpreadsheetSheet,
  createBlankSpreadsheetWorkbook,
  expandSheetToInclude,
  getActiveSheet,
  getCell,
  getResolvedCellBorders,
  getResolvedCellStyle,
  readSpreadsheetWorkbook,
  setCellsBatch,
  updateSheet,
  writeSpreadsheetWorkbook,
} from './workbookModel';
import { setCell, spreadsheetCellEntries } from './testSheet';
import type { SpreadsheetSheet } from './workbookTypes';

function documentWith(spreadsheet: unknown): NativeDocument {
  const document = createBlankSpreadsheetDocument('Ventas', new Date('2024-01-02T03:04:05Z'));
  return { ...document, extensions: { spreadsheet } };
}

function readSheet(sheet: unknown): SpreadsheetSheet {
  return readSpreadsheetWorkbook(documentWith({ sheets: [sheet] })).sheets[0];
}

describe('new spreadsheet documents', () => {
  it('carries a blank active workbook and the landscape layout', () => {
    const document = createBlankSpreadsheetDocument(undefined, new Date('2024-01-02T03:04:05Z'));
    expect(document).toMatchObject({
      schemaVersion: 2,
      kind: 'spreadsheet',
      metadata: { title: 'Hoja de cálculo sin título', createdAt: '2024-01-02T03:04:05.000Z' },
      layout: { pageSize: 'letter', orientation: 'landscape', marginPreset: 'narrow', columns: 1 },
      blocks: [{ id: 'sheet-root', type: 'paragraph' }],
    });
    const workbook = readSpreadsheetWorkbook(document);
    expect(workbook.version).toBe(4);
    expect(workbook.sheets).toHaveLength(1);
    expect(workbook.sheets[0]).toMatchObject({ name: 'Hoja 1', rowCount: 200, columnCount: 32, cells: {} });
    expect(workbook.sheets[0].id).toMatch(/^sheet-[0-9a-f-]{36}$/);
    expect(getActiveSheet(workbook)).toBe(workbook.sheets[0]);
  });
});

describe('reading the stored workbook', () => {
  it.each([
    ['nothing', undefined],
    ['a text', 'hola'],
    ['an empty sheet list', { sheets: [] }],
    ['sheets that are not a list', { sheets: { a: 1 } }],
  ])('%s gives a blank workbook', (_label, stored) => {
    const workbook = readSpreadsheetWorkbook(documentWith(stored));
    expect(workbook.sheets).toHaveLength(1);
    expect(workbook.activeSheetId).toBe(workbook.sheets[0].id);
  });

  it('repairs each sheet and keeps a valid active id', () => {
    const workbook = readSpreadsheetWorkbook(
      documentWith({
        version: 1,
        activeSheetId: 'b',
        sheets: [null, { id: 'b', name: '  Gastos ', cells: {} }, { id: 'b', name: '' }],
      }),
    );
    expect(workbook.version).toBe(4);
    expect(workbook.sheets.map((sheet) => sheet.name)).toEqual(['Hoja 1', 'Gastos', 'Hoja 3']);
    expect(workbook.activeSheetId).toBe('b');
    // A repeated id is replaced so edits by id reach one sheet only.
    expect(new Set(workbook.sheets.map((sheet) => sheet.id)).size).toBe(3);
    expect(workbook.sheets[1].id).toBe('b');

    const unknownActive = readSpreadsheetWorkbook(documentWith({ activeSheetId: 'x', sheets: [{ id: 'a' }] }));
    expect(unknownActive.activeSheetId).toBe('a');
  });

  it.each([
    [5, 20],
    [500_000, 200_000],
    [undefined, 200],
    [0, 200],
    ['300', 200],
    [250.7, 250],
  ])('row count %j reads as %i', (stored, expected) => {
    expect(readSheet({ id: 's', rowCount: stored }).rowCount).toBe(expected);
  });

  it.each([
    [3, 10],
    [9_000, 2_000],
    [undefined, 32],
  ])('column count %j reads as %i', (stored, expected) => {
    expect(readSheet({ id: 's', columnCount: stored }).columnCount).toBe(expected);
  });

  it.each([
    ['an A1 address', { B3: { value: 'x' } }, '0:0', '2:1'],
    ['row then column', { '40': { '70': { value: 'x' } } }, '1:2', '8:6'],
    ['tiles', { '1:2': { '3:4': { value: 'x' } } }, '1:2', '3:4'],
    ['tiles with local numbers past 31', { '0:0': { '40:1': { value: 'x' } } }, '1:0', '8:1'],
    ['a dollar address in lower case', { $c$1: { value: 'x' } }, '0:0', '0:2'],
  ])('cells keyed by %s read into tiles', (_label, cells, tile, local) => {
    expect(readSheet({ id: 's', cells }).cells).toEqual({ [tile]: { [local]: { value: 'x' } } });
  });

  it('drops what is not a cell and grows the sheet to show what is stored', () => {
    const sheet = readSheet({
      id: 's',
      rowCount: 20,
      cells: {
        A1: { value: 5 },
        A2: 'text',
        '0:0': { '0:1': { value: 'ok', style: { bold: 'yes', italic: true, align: 'justify' } }, x: { value: 'no' } },
        '1': { '0:0': { value: 'mixed keys' } },
        '2': { '3': { value: '' } },
        A300: { value: 'far' },
        A999999: { value: 'past the limit' },
      },
    });
    expect(spreadsheetCellEntries(sheet)).toEqual([
      { address: 'B1', cell: { value: 'ok', style: { italic: true } } },
      { address: 'A300', cell: { value: 'far' } },
    ]);
    expect(sheet.rowCount).toBe(300);
  });

  it('repairs style ranges, border ranges and sizes', () => {
    const sheet = readSheet({
      id: 's',
      styleRanges: [
        { startRow: -3, endRow: 'x', startColumn: 1.5, endColumn: 4, style: { fillColor: '#fff' } },
        { id: 'kept', startRow: 1, endRow: 2, startColumn: 0, endColumn: 0, style: {} },
        { startRow: 1, style: 'bold' },
        7,
      ],
      borderRanges: [
        {
          startRow: 4,
          endRow: 1,
          startColumn: 2,
          endColumn: 3,
          top: { style: 'thick', color: 1 },
          left: { style: 'wavy' },
          insideVertical: { style: 'dashed', color: '#000' },
          clear: 'true',
        },
        'border',
        { id: 'b', clear: true },
      ],
      columnWidths: { '0': 90, '1': 'wide' },
      rowHeights: [],
    });
    expect(sheet.styleRanges).toEqual([
      { id: 'range-0', startRow: 0, endRow: 0, startColumn: 1, endColumn: 4, style: { fillColor: '#fff' } },
      { id: 'kept', startRow: 1, endRow: 2, startColumn: 0, endColumn: 0, style: {} },
    ]);
    expect(sheet.borderRanges).toEqual([
      {
        id: 'border-range-0',
        startRow: 4,
        endRow: 4,
        startColumn: 2,
        endColumn: 3,
        top: { style: 'thick' },
        insideVertical: { style: 'dashed', color: '#000' },
      },
      { id: 'b', startRow: 0, endRow: 0, startColumn: 0, endColumn: 0, clear: true },
    ]);
    expect(sheet.columnWidths).toEqual({ '0': 90 });
    expect(sheet.rowHeights).toBeUndefined();
  });

  it('returns a workbook it already normalised unchanged, and writes what it reads', () => {
    const document = documentWith({ sheets: [{ id: 's', cells: { A1: { value: '1' } } }] });
    const workbook = readSpreadsheetWorkbook(document);
    expect(readSpreadsheetWorkbook({ ...document, extensions: { spreadsheet: workbook } })).toBe(workbook);

    const edited = updateSheet(workbook, 's', (sheet) => setCell(sheet, { row: 1, column: 0 }, { value: '2' }));
    const written = writeSpreadsheetWorkbook(
      { ...document, kind: 'document', extensions: { ai: { x: 1 }, spreadsheet: null } },
      edited,
      new Date('2025-05-06T07:08:09Z'),
    );
    expect(written.kind).toBe('spreadsheet');
    expect(written.metadata.updatedAt).toBe('2025-05-06T07:08:09.000Z');
    expect(written.extensions?.ai).toEqual({ x: 1 });
    expect(readSpreadsheetWorkbook(written)).toBe(edited);
    // The stored JSON reads back to the same workbook after a round trip.
    const reread = readSpreadsheetWorkbook(JSON.parse(JSON.stringify(written)) as NativeDocument);
    expect(reread).toEqual(edited);
  });
});

describe('editing cells', () => {
  const blank = () => ({ ...createBlankSpreadsheetSheet(), id: 's' });

  it('stores cells sparsely in tiles and removes empty tiles', () => {
    let sheet = setCell(blank(), { row: 40, column: 70 }, { value: 'x' });
    expect(sheet.cells).toEqual({ '1:2': { '8:6': { value: 'x' } } });
    sheet = setCell(sheet, { row: 40, column: 70 }, { value: '', style: {} });
    expect(sheet.cells).toEqual({});
  });

  it('keeps an empty cell that still carries a style', () => {
    const sheet = setCell(blank(), { row: 0, column: 0 }, { value: '', style: { fillColor: '#ff0' } });
    expect(getCell(sheet, { row: 0, column: 0 })).toEqual({ value: '', style: { fillColor: '#ff0' } });
  });

  it('copies only touched tiles and returns the input when nothing changes', () => {
    const cell = { value: 'a' };
    const start = setCellsBatch(blank(), [
      { point: { row: 0, column: 0 }, cell },
      { point: { row: 100, column: 0 }, cell: { value: 'far' } },
    ]);
    const next = setCellsBatch(start, [
      { point: { row: 0, column: 1 }, cell: { value: 'b' } },
      { point: { row: 0, column: 2 }, cell: { value: 'c' } },
    ]);
    expect(next.cells['3:0']).toBe(start.cells['3:0']);
    expect(start.cells['0:0']).toEqual({ '0:0': cell });
    expect(Object.keys(next.cells['0:0'])).toEqual(['0:0', '0:1', '0:2']);

    expect(setCell(start, { row: 0, column: 0 }, cell)).toBe(start);
    expect(setCell(start, { row: 5, column: 5 }, { value: '' })).toBe(start);
    expect(setCell(start, { row: -1, column: 0 }, { value: 'x' })).toBe(start);
    expect(updateSheet({ version: 4, activeSheetId: 's', sheets: [start] }, 's', (s) => s).sheets[0]).toBe(start);
  });

  it('removes then re-adds within one batch', () => {
    const start = setCell(blank(), { row: 0, column: 0 }, { value: 'a' });
    const next = setCellsBatch(start, [
      { point: { row: 0, column: 0 }, cell: { value: '' } },
      { point: { row: 0, column: 0 }, cell: { value: 'b' } },
    ]);
    expect(next.cells).toEqual({ '0:0': { '0:0': { value: 'b' } } });
  });

  it.each([
    [{ row: 299, column: 0 }, 450, 32],
    [{ row: 999, column: 0 }, 1000, 32],
    [{ row: 0, column: 40 }, 200, 48],
    [{ row: 0, column: 100 }, 200, 101],
    [{ row: 250_000, column: 5_000 }, 200_000, 2_000],
  ])('growing to show %j gives %i rows and %i columns', (point, rows, columns) => {
    expect(expandSheetToInclude(blank(), point)).toMatchObject({ rowCount: rows, columnCount: columns });
  });

  it('does not grow for a point inside', () => {
    const sheet = blank();
    expect(expandSheetToInclude(sheet, { row: 199, column: 31 })).toBe(sheet);
  });

  it('updates only the named sheet of a workbook', () => {
    const workbook = createBlankSpreadsheetWorkbook();
    const id = workbook.sheets[0].id;
    expect(updateSheet(workbook, 'missing', (s) => setCell(s, { row: 0, column: 0 }, { value: 'x' }))).toBe(
      workbook,
    );
    const next = updateSheet(workbook, id, (s) => setCell(s, { row: 0, column: 0 }, { value: 'x' }));
    expect(next).not.toBe(workbook);
    expect(getCell(next.sheets[0], { row: 0, column: 0 })).toEqual({ value: 'x' });
    expect(workbook.sheets[0].cells).toEqual({});
  });
});

describe('style ranges', () => {
  const area = { startRow: 0, endRow: 2, startColumn: 0, endColumn: 2 };

  it('resolves ranges in order, then the cell style', () => {
    let sheet = applyStyleRange(createBlankSpreadsheetSheet(), area, { bold: true, fillColor: '#111' });
    sheet = applyStyleRange(sheet, { startRow: 1, endRow: 1, startColumn: 0, endColumn: 5 }, { fillColor: '#222' });
    sheet = setCell(sheet, { row: 1, column: 1 }, { value: '1', style: { bold: false, numberFormat: 'percent' } });
    expect(getResolvedCellStyle(sheet, { row: 0, column: 0 })).toEqual({ bold: true, fillColor: '#111' });
    expect(getResolvedCellStyle(sheet, { row: 1, column: 4 })).toEqual({ fillColor: '#222' });
    expect(getResolvedCellStyle(sheet, { row: 1, column: 1 })).toEqual({
      bold: false,
      fillColor: '#222',
      numberFormat: 'percent',
    });
    expect(getResolvedCellStyle(sheet, { row: 5, column: 5 })).toEqual({});
  });

  it('merges a range over the same rectangle and ignores a change that changes nothing', () => {
    const once = applyStyleRange(createBlankSpreadsheetSheet(), area, { bold: true, align: 'left' });
    const twice = applyStyleRange(once, { startRow: 2, endRow: 0, startColumn: 2, endColumn: 0 }, { align: 'right' });
    expect(twice.styleRanges).toHaveLength(1);
    expect(twice.styleRanges![0]).toMatchObject({ ...area, style: { bold: true, align: 'right' } });
    expect(twice.styleRanges![0].id).toMatch(/^style-range-/);
    expect(applyStyleRange(twice, area, { bold: true })).toBe(twice);
    expect(applyStyleRange(twice, area, {})).toBe(twice);
  });
});

describe('border ranges', () => {
  const block = { startRow: 0, endRow: 2, startColumn: 0, endColumn: 2 };
  const thin = { style: 'thin' as const };
  const thick = { style: 'thick' as const };
  const none = { style: 'none' as const };

  it('draws outer sides on the edges and inner lines as top and left sides', () => {
    const sheet = applyBorderRange(createBlankSpreadsheetSheet(), block, {
      top: thick,
      bottom: thick,
      left: thick,
      right: thick,
      insideHorizontal: thin,
      insideVertical: thin,
    });
    expect(getResolvedCellBorders(sheet, { row: 0, column: 0 })).toEqual({ top: thick, left: thick });
    expect(getResolvedCellBorders(sheet, { row: 1, column: 1 })).toEqual({ top: thin, left: thin });
    expect(getResolvedCellBorders(sheet, { row: 2, column: 2 })).toEqual({
      top: thin,
      left: thin,
      bottom: thick,
      right: thick,
    });
    expect(getResolvedCellBorders(sheet, { row: 3, column: 0 })).toEqual({});
  });

  it('lets a clearing range start over and later ranges win', () => {
    let sheet = applyBorderRange(createBlankSpreadsheetSheet(), block, { top: thick, left: thick });
    sheet = applyBorderRange(sheet, { startRow: 0, endRow: 0, startColumn: 0, endColumn: 0 }, { clear: true });
    expect(getResolvedCellBorders(sheet, { row: 0, column: 0 })).toEqual({
      top: none,
      right: none,
      bottom: none,
      left: none,
    });
    sheet = applyBorderRange(sheet, { startRow: 0, endRow: 0, startColumn: 0, endColumn: 1 }, { bottom: thin });
    expect(getResolvedCellBorders(sheet, { row: 0, column: 0 })).toMatchObject({ top: none, bottom: thin });
    expect(getResolvedCellBorders(sheet, { row: 0, column: 1 })).toEqual({ top: thick, bottom: thin });
  });

  it('keeps repeated applications of a rectangle together, newest last', () => {
    const inner = { startRow: 1, endRow: 1, startColumn: 1, endColumn: 1 };
    let sheet = applyBorderRange(createBlankSpreadsheetSheet(), block, { top: thin });
    sheet = applyBorderRange(sheet, inner, { top: thick });
    sheet = applyBorderRange(sheet, block, { top: thick });
    sheet = applyBorderRange(sheet, block, { clear: true, top: none });
    const ranges = sheet.borderRanges!;
    expect(ranges.map((range) => [range.startRow, range.endRow, range.top?.style])).toEqual([
      [0, 2, 'thin'],
      [0, 2, 'thick'],
      [0, 2, 'none'],
      [1, 1, 'thick'],
    ]);
    expect(new Set(ranges.map((range) => range.id)).size).toBe(4);
    expect(getResolvedCellBorders(sheet, { row: 0, column: 1 }).top).toEqual(none);
    expect(getResolvedCellBorders(sheet, { row: 1, column: 1 }).top).toEqual(thick);
  });
});
