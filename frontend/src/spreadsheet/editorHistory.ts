// Undo and redo of the spreadsheet editor: cell entries for changes that name
// their cells, whole-workbook entries for everything else.
import { addressToPoint, canonicalAddress } from './addresses';
import { getCell, setCellsBatch, updateSheet } from './workbookModel';
import type { SpreadsheetCell, SpreadsheetWorkbook } from './workbookTypes';

export const historyLimit = 100;

export interface CellHistoryChange {
  address: string;
  before?: SpreadsheetCell;
  after?: SpreadsheetCell;
}

export type HistoryEntry =
  | { type: 'cells'; sheetId: string; changes: CellHistoryChange[] }
  | { type: 'workbook'; before: SpreadsheetWorkbook; after: SpreadsheetWorkbook };

/** The entry recording a change, or undefined when nothing differs. */
export function historyEntryFor(
  before: SpreadsheetWorkbook,
  after: SpreadsheetWorkbook,
  addresses?: readonly string[],
): HistoryEntry | undefined {
  if (before === after) return undefined;
  const changedSheets = after.sheets.filter((sheet, index) => before.sheets[index] !== sheet);
  const sameShape =
    before.sheets.length === after.sheets.length &&
    before.activeSheetId === after.activeSheetId &&
    before.sheets.every((sheet, index) => sheet.id === after.sheets[index].id);
  if (addresses?.length && sameShape && changedSheets.length === 1) {
    const sheetAfter = changedSheets[0];
    const sheetBefore = before.sheets.find((sheet) => sheet.id === sheetAfter.id)!;
    const seen = new Set<string>();
    const changes: CellHistoryChange[] = [];
    for (const raw of addresses) {
      const address = canonicalAddress(raw);
      if (!address || seen.has(address)) continue;
      seen.add(address);
      const point = addressToPoint(address)!;
      const cellBefore = getCell(sheetBefore, point);
      const cellAfter = getCell(sheetAfter, point);
      if (cellBefore !== cellAfter) changes.push({ address, before: cellBefore, after: cellAfter });
    }
    return changes.length ? { type: 'cells', sheetId: sheetAfter.id, changes } : undefined;
  }
  return { type: 'workbook', before, after };
}

export function pushHistory(stack: readonly HistoryEntry[], entry: HistoryEntry): HistoryEntry[] {
  const next = [...stack, entry];
  return next.length > historyLimit ? next.slice(next.length - historyLimit) : next;
}

/** Applies one side of an entry; cell entries also name the cells they rewrote. */
export function applyHistorySide(
  workbook: SpreadsheetWorkbook,
  entry: HistoryEntry,
  side: 'before' | 'after',
): { workbook: SpreadsheetWorkbook; addresses?: string[] } {
  if (entry.type === 'workbook') return { workbook: entry[side] };
  const next = updateSheet(workbook, entry.sheetId, (sheet) =>
    setCellsBatch(
      sheet,
      entry.changes.map((change) => ({ point: addressToPoint(change.address)!, cell: change[side] ?? { value: '' } })),
    ),
  );
  return { workbook: next, addresses: entry.changes.map((change) => change.address) };
}
