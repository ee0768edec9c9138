// Formulas as Excel workbooks hold them: function names in the file format's
// own (English) names and "," between arguments, whatever the sheet accepted;
// and back into the names the sheet shows. Texts in quotes (strings, quoted
// sheet names) and names that call nothing stay as they are.
import type { NativeDocument } from '../document/types';
import { sheetFunctionNames, workbookFunctionNames } from './formulaFunctions';
import { identifierPattern, numberPattern } from './formulaParser';
import { spreadsheetExtensionKey, type SpreadsheetCells, type SpreadsheetSheet } from './workbookTypes';
import { readSpreadsheetWorkbook } from './workbookModel';

const isFormula = (value: string) => value.length > 1 && value.startsWith('=');

// `toFile`: the sheet's ";" between arguments becomes the file's ",".
function rewrite(formula: string, names: ReadonlyMap<string, string>, toFile: boolean): string {
  let out = '';
  let i = 0;
  while (i < formula.length) {
    const ch = formula[i];
    if (ch === '"' || ch === "'") {
      let end = i + 1;
      while (end < formula.length && !(formula[end] === ch && formula[end + 1] !== ch)) end += formula[end] === ch ? 2 : 1;
      out += formula.slice(i, end + 1);
      i = end + 1;
      continue;
    }
    numberPattern.lastIndex = i;
    const number = numberPattern.exec(formula);
    if (number) {
      out += number[0];
      i += number[0].length;
      continue;
    }
    identifierPattern.lastIndex = i;
    const identifier = identifierPattern.exec(formula);
    if (identifier) {
      const name = identifier[0];
      i += name.length;
      const calls = /^\s*\(/.test(formula.slice(i));
      out += (calls && names.get(name.toUpperCase())) || name;
      continue;
    }
    out += toFile && ch === ';' ? ',' : ch;
    i++;
  }
  return out;
}

/** A cell value as a workbook file holds it (formulas only; other values as they are). */
export function formulaForWorkbook(value: string): string {
  return isFormula(value) ? rewrite(value, workbookFunctionNames, true) : value;
}

/** A formula read from a workbook file in the names the sheet shows. */
export function formulaFromWorkbook(value: string): string {
  return isFormula(value) ? rewrite(value, sheetFunctionNames, false) : value;
}

function sheetForWorkbook(sheet: SpreadsheetSheet): SpreadsheetSheet {
  let cells: SpreadsheetCells | undefined;
  for (const [tileKey, tile] of Object.entries(sheet.cells)) {
    for (const [localKey, cell] of Object.entries(tile)) {
      const value = formulaForWorkbook(cell.value);
      if (value === cell.value) continue;
      cells ??= { ...sheet.cells };
      if (cells[tileKey] === tile) cells[tileKey] = { ...tile };
      cells[tileKey][localKey] = { ...cell, value };
    }
  }
  return cells ? { ...sheet, cells } : sheet;
}

/** The document to hand the Excel writer: every formula in the file format's names. */
export function documentForWorkbook(document: NativeDocument): NativeDocument {
  const workbook = readSpreadsheetWorkbook(document);
  return {
    ...document,
    extensions: {
      ...(document.extensions ?? {}),
      [spreadsheetExtensionKey]: { ...workbook, sheets: workbook.sheets.map(sheetForWorkbook) },
    },
  };
}
