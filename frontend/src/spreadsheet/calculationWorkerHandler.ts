// The calculation worker's message protocol, independent of the worker itself.
import { addressToPoint } from './addresses';
import { SpreadsheetCalculator, type SpreadsheetPatchChange } from './calculationEngine';
import { readSpreadsheetSheet } from './workbookModel';
import type { SpreadsheetPoint, SpreadsheetSheet } from './workbookTypes';

export type SpreadsheetRequestId = string | number;

export type SpreadsheetCalculationRequest =
  | { type: 'init'; sheet: SpreadsheetSheet }
  | { type: 'patch'; sheetId: string; changes?: SpreadsheetPatchChange[] }
  | { type: 'evaluate'; requestId: SpreadsheetRequestId; sheetId: string; addresses: string[] }
  | { type: 'search'; requestId: SpreadsheetRequestId; sheetId: string; query: string };

export type SpreadsheetCalculationReply =
  | { type: 'values'; requestId: SpreadsheetRequestId; sheetId: string; values: Record<string, string> }
  | { type: 'searchResults'; requestId: SpreadsheetRequestId; sheetId: string; points: SpreadsheetPoint[] };

type Message = Record<string, unknown>;

/** Returns the function that handles one message, posting replies through post. */
export function createCalculationHandler(
  post: (reply: SpreadsheetCalculationReply) => void,
): (message: unknown) => void {
  let calculator: SpreadsheetCalculator | undefined;
  return (raw) => {
    if (typeof raw !== 'object' || raw === null) return;
    const message = raw as Message;
    if (message.type === 'init') {
      calculator = new SpreadsheetCalculator(readSpreadsheetSheet(message.sheet, 0));
      return;
    }
    if (!calculator || message.sheetId !== calculator.sheet.id) return;
    const sheetId = calculator.sheet.id;
    const requestId = message.requestId as SpreadsheetRequestId;
    if (message.type === 'patch') {
      calculator.patch(message.changes as SpreadsheetPatchChange[] | undefined);
    } else if (message.type === 'evaluate') {
      const values: Record<string, string> = {};
      const addresses = Array.isArray(message.addresses) ? message.addresses : [];
      for (const address of addresses) {
        if (typeof address !== 'string' || !addressToPoint(address)) continue;
        values[address] = calculator.displayText(address);
      }
      post({ type: 'values', requestId, sheetId, values });
    } else {
      const query = typeof message.query === 'string' ? message.query : '';
      post({ type: 'searchResults', requestId, sheetId, points: calculator.search(query) });
    }
  };
}

