import { describe, expect, it } from 'vitest';
import { formatSpreadsheetValue, SpreadsheetCalculator } from './calculationEngine';
import { FormulaError, formulaError } from './formulaValues';
import { sheetOf } from './testSheet';
import { applyStyleRange } from './workbookModel';

const code = (value: unknown) => (value instanceof FormulaError ? value.code : value);

describe('cycles', () => {
  it.each([
    [{ A1: '=A1' }, ['A1']],
    [{ A1: '=B1', B1: '=A1', C1: '=A1+1', D1: '=5' }, ['A1', 'B1', 'C1']],
    [{ A1: '=SUM(A1:A3)' }, ['A1']],
    [{ A1: '=IF(TRUE;1;A1)' }, ['A1']],
    [{ A1: '=B1', B1: '=IF(TRUE;1;A1)' }, ['B1', 'A1']],
    [{ A1: '=B1', B1: '=IFERROR(A1;0)' }, ['A1', 'B1']],
  ])('%j shows #CYCLE! in %j', (cells, cyclic) => {
    const calculator = new SpreadsheetCalculator(sheetOf(cells));
    for (const address of cyclic) expect(code(calculator.evaluate(address))).toBe('#CYCLE!');
  });

  it('recovers once the cycle is broken', () => {
    const calculator = new SpreadsheetCalculator(sheetOf({ A1: '=B1', B1: '=A1', C1: '=A1+1' }));
    expect(code(calculator.evaluate('C1'))).toBe('#CYCLE!');
    calculator.patch([{ address: 'B1', cell: { value: '7' } }]);
    expect(calculator.evaluate('A1')).toBe(7);
    expect(calculator.evaluate('C1')).toBe(8);
  });
});

describe('dependency invalidation', () => {
  const cells = { A1: '1', B1: '=A1*2', C1: '=B1+1', D1: '=SUM(A1:A3)', E1: '=5', F1: '=E1' };

  it('recomputes only the formulas that read a patched cell', () => {
    const calculator = new SpreadsheetCalculator(sheetOf(cells));
    for (const address of Object.keys(cells)) calculator.evaluate(address);
    calculator.patch([{ address: 'a1', cell: { value: '10' } }]);
    const stale = Object.keys(cells).filter((address) => !calculator.isCached(address));
    expect(stale).toEqual(['A1', 'B1', 'C1', 'D1']);
    expect([calculator.evaluate('C1'), calculator.evaluate('D1'), calculator.evaluate('F1')]).toEqual([21, 10, 5]);
  });

  it('invalidates through a blank cell a range read, and clears cells without a cell', () => {
    const calculator = new SpreadsheetCalculator(sheetOf(cells));
    expect(calculator.evaluate('D1')).toBe(1);
    calculator.patch([{ address: 'A3', cell: { value: '4' } }]);
    expect(calculator.evaluate('D1')).toBe(5);
    calculator.patch([{ address: 'A1' }, { address: 'not an address' }, { address: 'A2', cell: 'bad' }]);
    expect(calculator.evaluate('D1')).toBe(4);
    expect(calculator.evaluate('B1')).toBe(0);
  });

  it('follows a formula that changes what it reads', () => {
    const calculator = new SpreadsheetCalculator(sheetOf({ A1: '1', A2: '2', B1: '=A1' }));
    expect(calculator.evaluate('B1')).toBe(1);
    calculator.patch([{ address: 'B1', cell: { value: '=A2' } }]);
    expect(calculator.evaluate('B1')).toBe(2);
    calculator.patch([{ address: 'A1', cell: { value: '9' } }]);
    expect(calculator.isCached('B1')).toBe(true);
    calculator.patch([{ address: 'A2', cell: { value: '3' } }]);
    expect(calculator.evaluate('B1')).toBe(3);
  });

  it('starts over on a patch without a change list', () => {
    const calculator = new SpreadsheetCalculator(sheetOf(cells));
    calculator.evaluate('F1');
    calculator.patch(undefined);
    expect(calculator.isCached('F1')).toBe(false);
    expect(calculator.evaluate('F1')).toBe(5);
  });

  it('evaluates a long chain of references without losing values', () => {
    const chain: Record<string, string> = { A1: '1' };
    for (let row = 2; row <= 20_000; row++) chain[`A${row}`] = `=A${row - 1}+1`;
    const sheet = { ...sheetOf(chain), rowCount: 20_000 };
    const calculator = new SpreadsheetCalculator(sheet);
    expect(calculator.evaluate('A20000')).toBe(20_000);
    expect(calculator.evaluate('A19999')).toBe(19_999);
  });
});

describe('display texts', () => {
  it.each([
    [true, undefined, 'VERDADERO'],
    [false, undefined, 'FALSO'],
    ['hola', 'currency', 'hola'],
    [formulaError('#DIV/0!'), 'number', '#DIV/0!'],
    [null, 'number', ''],
    [2024, undefined, '2024'],
    [1 / 3, 'general', '0.3333333333'],
    [1234.5, 'number', '1,234.50'],
    [1234.5, 'currency', '$1,234.50'],
    [0.12345, 'percent', '12.35%'],
  ] as const)('%j with %s shows %j', (value, format, text) => {
    expect(formatSpreadsheetValue(value, format)).toBe(text);
  });

  it('uses the resolved number format of the cell', () => {
    let sheet = sheetOf({ A1: '1234.5', A2: ['=A1*2', { numberFormat: 'currency' }], A3: 'true' });
    sheet = applyStyleRange(sheet, { startRow: 0, endRow: 0, startColumn: 0, endColumn: 0 }, { numberFormat: 'number' });
    const calculator = new SpreadsheetCalculator(sheet);
    expect(['A1', 'A2', 'A3', 'A4', 'ZZ1'].map((address) => calculator.displayText(address))).toEqual([
      '1,234.50',
      '$2,469.00',
      'VERDADERO',
      '',
      '#REF!',
    ]);
  });
});

describe('search', () => {
  const calculator = new SpreadsheetCalculator(
    sheetOf({ A1: 'Ventas Enero', B2: '=2*3', C3: 'true', A40: 'ventas febrero', D1: '=UPPER("marzo")' }),
  );

  it.each([
    ['  VENTAS ', [{ row: 0, column: 0 }, { row: 39, column: 0 }]],
    ['6', [{ row: 1, column: 1 }]],
    ['=2', [{ row: 1, column: 1 }]],
    ['verdadero', [{ row: 2, column: 2 }]],
    ['MARZO', [{ row: 0, column: 3 }]],
    ['   ', []],
    ['nada', []],
  ])('%j finds %j', (query, points) => {
    expect(calculator.search(query)).toEqual(points);
  });
});
