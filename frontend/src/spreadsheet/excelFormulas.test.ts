import { describe, expect, it } from 'vitest';
import { SpreadsheetCalculator } from './calculationEngine';
import { documentForWorkbook, formulaForWorkbook, formulaFromWorkbook } from './excelFormulas';
import { formulaFunctions, workbookFunctionNames } from './formulaFunctions';
import { FormulaError } from './formulaValues';
import { sheetOf } from './testSheet';
import { createBlankSpreadsheetDocument, getCell, readSpreadsheetWorkbook, writeSpreadsheetWorkbook } from './workbookModel';

const valueOf = (formula: string) => {
  const value = new SpreadsheetCalculator(sheetOf({ A1: '2.5', A2: '1.75', A3: '-3.25', B1: 'ab', Z1: formula })).evaluate('Z1');
  return value instanceof FormulaError ? value.code : value;
};

describe('formulas in Excel workbooks', () => {
  it('writes the file format names and separators, leaving texts and non-calls alone', () => {
    const cases: [string, string][] = [
      ['=PROMEDIO(A1:A3)', '=AVERAGE(A1:A3)'],
      ['=promedio(a1:a3)', '=AVERAGE(a1:a3)'],
      ['=AVG(A1;A2)', '=AVERAGE(A1,A2)'],
      ['=SI(A1>0;"SUMA(x);y";CONTAR.SI(A1:A3;">1"))', '=IF(A1>0,"SUMA(x);y",COUNTIF(A1:A3,">1"))'],
      ['=CONCATENAR("di ""SI(""";B1)&CONCAT(B1)', '=CONCATENATE("di ""SI(""",B1)&CONCAT(B1)'],
      ["='SUMA (1)'!A1+SUMA (A1)", "='SUMA (1)'!A1+SUM (A1)"],
      ['=2.5E3*Y(1;0)+1E5', '=2.5E3*AND(1,0)+1E5'],
      ['=SUMA+MIN(1,2)+FOO(1;2)', '=SUMA+MIN(1,2)+FOO(1,2)'],
      ['=REDONDEAR.MAS(SI.ERROR(1/0;2.5);0)', '=ROUNDUP(IFERROR(1/0,2.5),0)'],
      ['="SUMA(', '="SUMA('],
      ['SUMA(1;2)', 'SUMA(1;2)'],
      ['=', '='],
      ['2.5', '2.5'],
    ];
    for (const [typed, file] of cases) expect(formulaForWorkbook(typed), typed).toBe(file);
  });

  it('reads the file format names back into the sheet names', () => {
    const cases: [string, string][] = [
      ['=AVERAGE(A1:A3)', '=PROMEDIO(A1:A3)'],
      ['=IF(A1>0,"AVERAGE",MIN(1,2))', '=SI(A1>0,"AVERAGE",MIN(1,2))'],
      ['=CONCATENATE(B1)&CONCAT(B1)&_xlfn.XLOOKUP(1)', '=CONCATENAR(B1)&CONCAT(B1)&_xlfn.XLOOKUP(1)'],
    ];
    for (const [file, shown] of cases) expect(formulaFromWorkbook(file), file).toBe(shown);
  });

  it('keeps what every formula computes', () => {
    for (const [name, fn] of formulaFunctions) expect(formulaFunctions.get(workbookFunctionNames.get(name)!), name).toBe(fn);
    for (const typed of ['=PROMEDIO(A1:A3)', '=SUMA(A1;A2;A3)*2', '=SI(CONTAR.SI(A1:A3;">0")=2;MAYUSC(B1);"no")', '=EXTRAE(B1;2;1)']) {
      const file = formulaForWorkbook(typed);
      expect(valueOf(file), typed).toEqual(valueOf(typed));
      expect(valueOf(formulaFromWorkbook(file)), typed).toEqual(valueOf(typed));
    }
    expect(valueOf('=PROMEDIO(A1:A3)')).toBe(1 / 3);
  });

  it('maps every sheet of a document without changing the one being edited', () => {
    const blank = createBlankSpreadsheetDocument('Libro');
    const first = sheetOf({ A1: '2.5', A2: '=SUMA(A1;1)', AH40: '=SI(A1;1;0)' });
    const second = { ...sheetOf({ B2: 'SUMA(1;2)' }), id: 'sheet-2', name: 'Hoja 2' };
    const document = writeSpreadsheetWorkbook(blank, { ...readSpreadsheetWorkbook(blank), activeSheetId: first.id, sheets: [first, second] });
    const before = JSON.stringify(document);

    const out = readSpreadsheetWorkbook(documentForWorkbook(document));
    const at = (sheet: number, row: number, column: number) => getCell(out.sheets[sheet], { row, column })?.value;
    expect([at(0, 0, 0), at(0, 1, 0), at(0, 39, 33), at(1, 1, 1)]).toEqual(['2.5', '=SUM(A1,1)', '=IF(A1,1,0)', 'SUMA(1;2)']);
    expect(out.activeSheetId).toBe(first.id);
    expect(out.sheets[1]).toEqual(second);
    expect(JSON.stringify(document)).toBe(before);
  });
});
