import { describe, expect, it } from 'vitest';
import { createCalculationHandler, type SpreadsheetCalculationReply } from './calculationWorkerHandler';
import { sheetOf } from './testSheet';

describe('calculation worker messages', () => {
  it('answers evaluations and searches for its own sheet only', () => {
    const replies: SpreadsheetCalculationReply[] = [];
    const handle = createCalculationHandler((reply) => replies.push(reply));
    const sheet = sheetOf({ A1: '2', B1: '=A1*10' });

    handle({ type: 'evaluate', requestId: 1, sheetId: sheet.id, addresses: ['A1'] });
    handle({ type: 'init', sheet });
    handle({ type: 'evaluate', requestId: 2, sheetId: 'sheet-other', addresses: ['A1'] });
    handle({ type: 'evaluate', requestId: 3, sheetId: sheet.id, addresses: ['b1', 'nope', 7] });
    handle({ type: 'patch', sheetId: sheet.id, changes: [{ address: 'A1', cell: { value: '5' } }] });
    handle({ type: 'evaluate', requestId: 4, sheetId: sheet.id, addresses: ['B1'] });
    handle({ type: 'search', requestId: 5, sheetId: sheet.id, query: '50' });
    handle({ type: 'anything', requestId: 6, sheetId: sheet.id, query: 'a1' });
    handle(null);

    expect(replies).toEqual([
      { type: 'values', requestId: 3, sheetId: sheet.id, values: { b1: '20' } },
      { type: 'values', requestId: 4, sheetId: sheet.id, values: { B1: '50' } },
      { type: 'searchResults', requestId: 5, sheetId: sheet.id, points: [{ row: 0, column: 1 }] },
      { type: 'searchResults', requestId: 6, sheetId: sheet.id, points: [{ row: 0, column: 1 }] },
    ]);
  });
});
