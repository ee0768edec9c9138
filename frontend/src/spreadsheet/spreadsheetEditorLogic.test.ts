import { describe, expect, it } from 'vitest';
import { addressToPoint } from './addresses';
import {
  arrowsMoveReference,
  cycleAbsoluteReference,
  cycleEditMode,
  findFormulaReferences,
  isReferencePosition,
  moveReference,
  pointAtReference,
  startCellEdit,
  toggleAbsoluteAtCaret,
  typeInDraft,
} from './cellEditing';
import { moveActiveCell } from './cellNavigation';
import {
  addSheet,
  applyStyleChange,
  borderPresetSettings,
  clearSelectionValues,
  nextSheetName,
  parseClipboardText,
  pasteBlock,
  removeActiveSheet,
  selectionToClipboardText,
  stepMatch,
} from './editorCommands';
import { applyHistorySide, historyEntryFor, pushHistory } from './editorHistory';
import { columnAtX, gridLayout, growSheetForView, pointAtPixel, visibleRange } from './gridGeometry';
import { sheetOf } from './testSheet';
import { spreadsheetCellEntries } from './testSheet';
import { applyBorderRange, createBlankSpreadsheetWorkbook, getCell, getResolvedCellBorders, updateSheet } from './workbookModel';
import type { SpreadsheetPoint, SpreadsheetSheet, SpreadsheetWorkbook } from './workbookTypes';

const p = (address: string): SpreadsheetPoint => addressToPoint(address)!;
const sel = (a: string, f = a) => ({ anchor: p(a), focus: p(f) });
const values = (sheet: SpreadsheetSheet) => Object.fromEntries(spreadsheetCellEntries(sheet).map((e) => [e.address, e.cell.value]));
const workbookOf = (sheet: SpreadsheetSheet): SpreadsheetWorkbook => ({ version: 4, activeSheetId: sheet.id, sheets: [sheet] });

describe('cell editing', () => {
  const sheet = sheetOf({ B1: '1', C1: '2', D1: '3' });

  it('moves a pointed reference with the arrows instead of leaving the cell', () => {
    let edit = startCellEdit(p('A1'), '', '=', 'cell');
    expect(arrowsMoveReference(edit)).toBe(true);
    edit = moveReference(edit, sheet, 0, 1, false, false);
    expect([edit.draft, edit.mode]).toEqual(['=B1', 'point']);
    edit = moveReference(edit, sheet, 0, 1, false, false);
    expect(edit.draft).toBe('=C1');
    edit = moveReference(edit, sheet, 0, 1, true, false);
    expect(edit.draft).toBe('=C1:D1');
    edit = moveReference(edit, sheet, 1, 0, true, false);
    expect(edit.draft).toBe('=C1:D2');
    // Typing after a pointed reference leaves point mode; arrows then commit.
    edit = typeInDraft(edit, '=C1:D2', 6, 6);
    expect([edit.mode, edit.activeReference, arrowsMoveReference(edit)]).toEqual(['enter', undefined, false]);
    edit = typeInDraft(edit, '=C1:D2+', 7, 7);
    expect(arrowsMoveReference(edit)).toBe(true);
    expect(moveReference(edit, sheet, -1, 0, false, false).draft).toBe('=C1:D2+A1');
  });

  it('jumps a reference over a filled run', () => {
    const edit = startCellEdit(p('A1'), '', '=', 'cell');
    expect(moveReference(edit, sheet, 0, 1, false, true).draft).toBe('=B1');
    const fromB = pointAtReference(edit, p('B1'), p('B1'));
    expect(moveReference(fromB, sheet, 0, 1, false, true).draft).toBe('=D1');
  });

  it('cycles absolute forms with F4, for each end of a range and at the caret', () => {
    const forms = ['A1', '$A$1', 'A$1', '$A1', 'A1'];
    for (let i = 0; i < forms.length - 1; i++) expect(cycleAbsoluteReference(forms[i])).toBe(forms[i + 1]);
    expect(cycleAbsoluteReference('A1:$B$2')).toBe('$A$1:B$2');
    let edit = startCellEdit(p('C3'), '=A1+B2', undefined, 'cell');
    edit = { ...edit, caretStart: 2, caretEnd: 2 };
    edit = toggleAbsoluteAtCaret(edit);
    expect([edit.draft, edit.caretStart]).toEqual(['=$A$1+B2', 5]);
    expect(toggleAbsoluteAtCaret(startCellEdit(p('C3'), 'A1', undefined, 'cell')).draft).toBe('A1');
  });

  it('keeps the dollar signs of the reference it replaces when pointing', () => {
    let edit = startCellEdit(p('E5'), '', '=', 'cell');
    edit = pointAtReference(edit, p('A1'), p('A1'));
    edit = toggleAbsoluteAtCaret(edit);
    expect(edit.draft).toBe('=$A$1');
    expect(pointAtReference(edit, p('B2'), p('C3')).draft).toBe('=$B$2:$C$3');
  });

  it('finds references outside strings and away from names', () => {
    const found = findFormulaReferences('=SUM(A1:B2)+"C3"&LOG10(1)+x.D4+$E$5+F6(1)+a1+G7+H8+I9+J10');
    expect(found.map((r) => [r.text, r.colorIndex])).toEqual([
      ['A1:B2', 0],
      ['$E$5', 1],
      ['a1', 2],
      ['G7', 3],
      ['H8', 4],
      ['I9', 5],
      ['J10', 0],
    ]);
    expect(findFormulaReferences('A1+B2')).toEqual([]);
  });

  it('knows where a reference may go, and how modes change', () => {
    const cases: [string, number, boolean][] = [
      ['=', 1, true],
      ['=A1+ ', 5, true],
      ['=SUM(', 5, true],
      ['=A1', 3, false],
      ['A1+', 3, false],
      ['=A1;', 4, true],
    ];
    for (const [draft, caret, expected] of cases) expect(isReferencePosition(draft, caret)).toBe(expected);
    const edit = startCellEdit(p('A1'), 'hola', undefined, 'cell');
    expect([edit.mode, edit.draft, edit.caretStart]).toEqual(['edit', 'hola', 4]);
    expect(typeInDraft(edit, 'hola!', 5, 5).mode).toBe('edit');
    expect(typeInDraft(startCellEdit(p('A1'), '', '', 'cell'), '=', 1, 1).mode).toBe('enter');
    expect([cycleEditMode(edit).mode, cycleEditMode(cycleEditMode(edit)).mode]).toEqual(['enter', 'edit']);
    const pointed = pointAtReference(startCellEdit(p('A1'), '', '=', 'cell'), p('B1'), p('B1'));
    expect([cycleEditMode(pointed).mode, cycleEditMode(pointed).activeReference]).toEqual(['edit', undefined]);
  });
});

describe('moving the active cell', () => {
  // Row 1: A1 B1 C1 filled, D1 empty, F1 filled.
  const sheet = sheetOf({ A1: 'a', B1: 'b', C1: 'c', F1: 'f' });

  it('jumps to the end of a run, the next filled cell or the edge', () => {
    const cases: [string, number, number, string][] = [
      ['A1', 0, 1, 'C1'],
      ['C1', 0, 1, 'F1'],
      ['F1', 0, 1, 'AF1'],
      ['D1', 0, -1, 'C1'],
      ['A1', 1, 0, 'A200'],
      ['A1', -1, 0, 'A1'],
    ];
    for (const [from, dr, dc, to] of cases) expect(moveActiveCell(sheet, sel(from), dr, dc, false, true).target).toEqual(p(to));
  });

  it('extends from the focus keeping the anchor, clamps up and left, and grows down and right', () => {
    expect(moveActiveCell(sheet, sel('B2', 'C3'), 1, 0, true).selection).toEqual(sel('B2', 'C4'));
    expect(moveActiveCell(sheet, sel('A1'), -1, -1).selection).toEqual(sel('A1'));
    const grown = moveActiveCell(sheet, sel('A200'), 1, 0);
    expect([grown.sheet.rowCount, grown.target]).toEqual([450, p('A201')]);
  });
});

describe('editor commands and history', () => {
  it('clears values and keeps styles on Delete', () => {
    let sheet = sheetOf({ A1: ['1', { fillColor: '#ff0000' }], A2: '2', C5: 'fuera' });
    sheet = applyBorderRange(sheet, { startRow: 0, endRow: 1, startColumn: 0, endColumn: 0 }, { top: { style: 'thin' } });
    const cleared = clearSelectionValues(sheet, sel('A1', 'B2'));
    expect(values(cleared.sheet)).toEqual({ A1: '', C5: 'fuera' });
    expect(getCell(cleared.sheet, p('A1'))?.style).toEqual({ fillColor: '#ff0000' });
    expect(getResolvedCellBorders(cleared.sheet, p('A1')).top).toEqual({ style: 'thin' });
    expect(cleared.addresses?.sort()).toEqual(['A1', 'A2']);
  });

  it('parses pasted text and copies raw values', () => {
    const cases: [string, string[][]][] = [
      ['1\t2\r\n3\t4\r\n', [['1', '2'], ['3', '4']]],
      ['solo', [['solo']]],
      ['a\n\nb', [['a'], [''], ['b']]],
      ['\n', [['']]],
    ];
    for (const [text, rows] of cases) expect(parseClipboardText(text)).toEqual(rows);
    const sheet = sheetOf({ A1: '1', B1: '=A1', A2: 'x' });
    expect(selectionToClipboardText(sheet, sel('A1', 'C3'))).toBe('1\t=A1\nx\t');
    expect(selectionToClipboardText(sheet, { anchor: p('A1'), focus: { row: 199_999, column: 1_999 } })).toBe('1\t=A1\nx\t');
  });

  it('pastes a block that grows the sheet, and one undo restores every overwritten cell', () => {
    const sheet = sheetOf({ A199: ['viejo', { bold: true }], B200: 'otro' });
    const before = workbookOf(sheet);
    const pasted = pasteBlock(sheet, p('A199'), parseClipboardText('1\t2\n3\t4\n5\t6\n'));
    expect(pasted.sheet.rowCount).toBe(450);
    expect(getCell(pasted.sheet, p('A199'))).toEqual({ value: '1', style: { bold: true } });
    const after = updateSheet(before, sheet.id, () => pasted.sheet);
    const entry = historyEntryFor(before, after, pasted.addresses)!;
    expect(entry.type).toBe('cells');
    const undone = applyHistorySide(after, entry, 'before');
    expect(values(undone.workbook.sheets[0])).toEqual({ A199: 'viejo', B200: 'otro' });
    expect(applyHistorySide(undone.workbook, entry, 'after').workbook.sheets[0].cells).toEqual(pasted.sheet.cells);
  });

  it('styles one cell through its own style and several through a range', () => {
    let sheet = sheetOf({ A1: 'x' });
    sheet = applyStyleChange(sheet, sel('A1', 'B2'), { fillColor: '#eeeeee' }).sheet;
    expect(sheet.styleRanges).toHaveLength(1);
    const single = applyStyleChange(sheet, sel('A1'), { bold: true });
    expect([getCell(single.sheet, p('A1'))?.style, single.addresses]).toEqual([{ fillColor: '#eeeeee', bold: true }, ['A1']]);
  });

  it('sets the sides of each border preset', () => {
    const line = { style: 'thin' as const, color: '#000000' };
    const cases: [Parameters<typeof borderPresetSettings>[0], string[]][] = [
      ['all', ['top', 'right', 'bottom', 'left', 'insideHorizontal', 'insideVertical']],
      ['outside', ['top', 'right', 'bottom', 'left']],
      ['inside', ['insideHorizontal', 'insideVertical']],
      ['topBottom', ['top', 'bottom']],
      ['left', ['left']],
      ['none', ['clear']],
    ];
    for (const [preset, sides] of cases) expect(Object.keys(borderPresetSettings(preset, line))).toEqual(sides);
  });

  it('names, adds and removes sheets', () => {
    let workbook = createBlankSpreadsheetWorkbook();
    workbook = { ...workbook, sheets: [...workbook.sheets, { ...workbook.sheets[0], id: 'x', name: 'Hoja 3' }] };
    expect(nextSheetName(workbook)).toBe('Hoja 4');
    workbook = addSheet(workbook);
    expect(workbook.sheets.map((s) => s.name)).toEqual(['Hoja 1', 'Hoja 3', 'Hoja 4']);
    workbook = { ...workbook, activeSheetId: 'x' };
    const removed = removeActiveSheet(workbook);
    expect(removed.activeSheetId).toBe(workbook.sheets[2].id);
    const last = removeActiveSheet({ ...workbook, activeSheetId: workbook.sheets[2].id });
    expect(last.activeSheetId).toBe('x');
    expect(removeActiveSheet(createBlankSpreadsheetWorkbook()).sheets).toHaveLength(1);
  });

  it('records workbook entries for range changes, nothing for no change, and keeps 100', () => {
    const before = workbookOf(sheetOf({ A1: '1' }));
    expect(historyEntryFor(before, before)).toBeUndefined();
    const after = updateSheet(before, before.activeSheetId, (s) => applyStyleChange(s, sel('A1', 'B2'), { bold: true }).sheet);
    expect(historyEntryFor(before, after)?.type).toBe('workbook');
    let stack = [] as ReturnType<typeof pushHistory>;
    for (let i = 0; i < 105; i++) stack = pushHistory(stack, { type: 'workbook', before, after: { ...after, version: i } });
    expect([stack.length, (stack[0] as { after: SpreadsheetWorkbook }).after.version]).toEqual([100, 5]);
  });

  it('steps through find matches with wrapping', () => {
    const cases: [number, number, number, number][] = [
      [-1, 3, 1, 0],
      [-1, 3, -1, 2],
      [2, 3, 1, 0],
      [0, 3, -1, 2],
      [0, 0, 1, -1],
    ];
    for (const [index, count, delta, next] of cases) expect(stepMatch(index, count, delta)).toBe(next);
  });
});

describe('grid geometry', () => {
  const sheet = { ...sheetOf({}), columnWidths: { '1': 200 } };

  it('finds columns and cells by pixel, with zoom', () => {
    const layout = gridLayout(sheet, 1);
    const cases: [number, number][] = [
      [0, 0],
      [117, 0],
      [118, 1],
      [317, 1],
      [318, 2],
      [1e9, 31],
    ];
    for (const [x, column] of cases) expect(columnAtX(layout, x)).toBe(column);
    expect(pointAtPixel(layout, 44 + 120, 27 * 3 + 1)).toEqual({ row: 2, column: 1 });
    const zoomed = gridLayout(sheet, 1.5);
    expect([zoomed.headerWidth, zoomed.rowHeight, zoomed.widths[0], zoomed.widths[1]]).toEqual([66, 41, 177, 300]);
  });

  it('builds the visible rows and columns with overscan', () => {
    const layout = gridLayout(sheet, 1);
    expect(visibleRange(layout, { scrollTop: 270, scrollLeft: 0, width: 500, height: 270 })).toEqual({ startRow: 5, endRow: 23, startColumn: 0, endColumn: 6 });
    expect(visibleRange(layout, { scrollTop: 0, scrollLeft: 318, width: 44 + 118, height: 100 })).toEqual({ startRow: 0, endRow: 7, startColumn: 0, endColumn: 6 });
  });

  it('grows the sheet near the end of the view, in steps up to the row limit', () => {
    let grown = sheetOf({});
    const steps: number[] = [];
    for (let i = 0; i < 1000 && grown.rowCount < 200_000; i++) {
      const next = growSheetForView(grown, { startRow: grown.rowCount - 30, endRow: grown.rowCount - 1, startColumn: 0, endColumn: 5 });
      expect(next).not.toBe(grown);
      steps.push(next.rowCount - grown.rowCount);
      grown = next;
    }
    expect(grown.rowCount).toBe(200_000);
    expect(steps.slice(0, 2)).toEqual([250, 250]);
    expect(growSheetForView(grown, { startRow: 199_970, endRow: 199_999, startColumn: 0, endColumn: 5 })).toBe(grown);
    expect(growSheetForView(grown, { startRow: 0, endRow: 40, startColumn: 0, endColumn: 30 }).columnCount).toBe(48);
  });
});
