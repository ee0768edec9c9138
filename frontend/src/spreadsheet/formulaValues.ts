// Formula values, the six error values, and the coercions every operator and
// function shares.

export const spreadsheetErrorCodes = ['#CYCLE!', '#DIV/0!', '#ERROR!', '#NAME?', '#REF!', '#VALUE!'] as const;
export type SpreadsheetErrorCode = (typeof spreadsheetErrorCodes)[number];

/** An error as a value; the same object is thrown to abort a computation. */
export class FormulaError {
  constructor(readonly code: SpreadsheetErrorCode) {}
}

const errorsByCode = new Map(spreadsheetErrorCodes.map((code) => [code, new FormulaError(code)]));

export function formulaError(code: SpreadsheetErrorCode): FormulaError {
  return errorsByCode.get(code)!;
}

export function isErrorCode(text: string): text is SpreadsheetErrorCode {
  return errorsByCode.has(text as SpreadsheetErrorCode);
}

/** null is a blank cell. */
export type ScalarValue = number | string | boolean | null | FormulaError;
export type RangeValue = ScalarValue[];
export type FormulaValue = ScalarValue | RangeValue;

const decimalPattern = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/** The finite number a text reads as, or undefined. */
export function textToNumber(text: string): number | undefined {
  const trimmed = text.trim();
  if (!decimalPattern.test(trimmed)) return undefined;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : undefined;
}

/** The value of a stored cell's text when it is not a formula. */
export function literalValue(text: string | undefined): ScalarValue {
  if (text === undefined || text === '') return null;
  const trimmed = text.trim();
  const upper = trimmed.toUpperCase();
  if (upper === 'TRUE') return true;
  if (upper === 'FALSE') return false;
  const number = textToNumber(trimmed);
  if (number !== undefined) return number;
  // Typed error texts count as errors; other texts beginning with "#" are text.
  if (isErrorCode(trimmed)) return formulaError(trimmed);
  return text;
}

export function firstValue(value: FormulaValue): ScalarValue {
  return Array.isArray(value) ? (value.length ? value[0] : null) : value;
}

export function toNumber(value: FormulaValue): number {
  if (Array.isArray(value)) throw formulaError('#VALUE!');
  if (value instanceof FormulaError) throw value;
  if (typeof value === 'number') return value;
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (value === null) return 0;
  const number = textToNumber(value);
  if (number === undefined) throw formulaError('#VALUE!');
  return number;
}

export function toBoolean(value: FormulaValue): boolean {
  if (Array.isArray(value)) return value.length > 0;
  if (value instanceof FormulaError) throw value;
  if (typeof value === 'boolean') return value;
  if (typeof value === 'number') return value !== 0;
  if (value === null) return false;
  return value.trim() !== '' && value.trim().toUpperCase() !== 'FALSE';
}

export function numberText(value: number): string {
  return String(value);
}

/** Text of a value for functions: booleans upper case, errors raised. */
export function toText(value: FormulaValue): string {
  const scalar = firstValue(value);
  if (scalar instanceof FormulaError) throw scalar;
  if (typeof scalar === 'boolean') return scalar ? 'TRUE' : 'FALSE';
  if (typeof scalar === 'number') return numberText(scalar);
  return scalar ?? '';
}

/** Text of a value for the & operator: booleans lower case, errors as text. */
export function toJoinText(value: FormulaValue): string {
  const scalar = firstValue(value);
  if (scalar instanceof FormulaError) return scalar.code;
  if (typeof scalar === 'boolean') return scalar ? 'true' : 'false';
  if (typeof scalar === 'number') return numberText(scalar);
  return scalar ?? '';
}

export function isBlank(value: ScalarValue): boolean {
  return value === null || value === '';
}

export function flatten(values: readonly FormulaValue[]): ScalarValue[] {
  const out: ScalarValue[] = [];
  for (const value of values) {
    if (Array.isArray(value)) out.push(...value);
    else out.push(value);
  }
  return out;
}

/** The numbers of the arguments: blanks, booleans and other texts skipped, errors raised. */
export function argumentNumbers(values: readonly FormulaValue[]): number[] {
  const numbers: number[] = [];
  for (const value of flatten(values)) {
    if (value instanceof FormulaError) throw value;
    if (typeof value === 'number') {
      if (Number.isFinite(value)) numbers.push(value);
    } else if (typeof value === 'string') {
      const number = textToNumber(value);
      if (number !== undefined) numbers.push(number);
    }
  }
  return numbers;
}
