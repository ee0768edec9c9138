// The function table: English names with their Spanish aliases. Functions get
// their arguments already evaluated.
import {
  argumentNumbers,
  firstValue,
  flatten,
  FormulaError,
  formulaError,
  isBlank,
  textToNumber,
  toBoolean,
  toNumber,
  toText,
  type FormulaValue,
  type ScalarValue,
} from './formulaValues';

export type FormulaFunction = (args: FormulaValue[]) => FormulaValue;

const arg = (args: FormulaValue[], index: number): FormulaValue => args[index] ?? null;

function clampDecimals(args: FormulaValue[]): number {
  const digits = Math.trunc(toNumber(arg(args, 1)));
  return Math.min(15, Math.max(0, digits));
}

// Scales by powers of ten through the decimal exponent so that 1.005 rounds
// like the decimal it was typed as.
function shift(value: number, digits: number): number {
  const [mantissa, exponent = '0'] = String(value).split('e');
  return Number(`${mantissa}e${Number(exponent) + digits}`);
}

function rounding(mode: (scaled: number) => number): FormulaFunction {
  return (args) => {
    const value = toNumber(arg(args, 0));
    const digits = clampDecimals(args);
    return shift(mode(shift(value, digits)), -digits);
  };
}

const awayFromZero = (n: number) => Math.sign(n) * Math.ceil(Math.abs(n));

function count(text: FormulaValue, fallback: number): number {
  return text === null ? fallback : Math.max(0, Math.trunc(toNumber(text)));
}

function wildcardPattern(criterion: string): RegExp {
  const body = criterion
    .split('')
    .map((ch) => (ch === '*' ? '.*' : ch === '?' ? '.' : ch.replace(/[\\^$.|+()[\]{}]/g, '\\$&')))
    .join('');
  return new RegExp(`^${body}$`, 'isu');
}

function cellText(value: ScalarValue): string {
  if (value instanceof FormulaError) return value.code;
  if (typeof value === 'boolean') return value ? 'TRUE' : 'FALSE';
  if (typeof value === 'number') return String(value);
  return value ?? '';
}

function cellNumber(value: ScalarValue): number | undefined {
  if (typeof value === 'number') return value;
  if (typeof value === 'string') return textToNumber(value);
  return undefined;
}

/** A matcher for a SUMIF/COUNTIF criterion such as ">=10", "ab*" or 5. */
export function criterionMatcher(criterion: FormulaValue): (value: ScalarValue) => boolean {
  const text = toText(criterion);
  const operator = /^(<=|>=|<>|=|<|>)/.exec(text)?.[1] ?? '=';
  const rest = text.startsWith(operator) ? text.slice(operator.length) : text;
  const compare = (order: number) => {
    switch (operator) {
      case '<=':
        return order <= 0;
      case '>=':
        return order >= 0;
      case '<>':
        return order !== 0;
      case '<':
        return order < 0;
      case '>':
        return order > 0;
      default:
        return order === 0;
    }
  };
  const target = rest.trim() === '' ? undefined : textToNumber(rest);
  if (target !== undefined) {
    return (value) => {
      const number = cellNumber(value);
      if (number === undefined) return operator === '<>';
      return compare(Math.sign(number - target));
    };
  }
  const lowered = rest.toLowerCase();
  if (operator === '=' && /[*?]/.test(rest)) {
    const pattern = wildcardPattern(rest);
    return (value) => pattern.test(cellText(value));
  }
  return (value) => {
    const own = cellText(value).toLowerCase();
    return compare(own < lowered ? -1 : own > lowered ? 1 : 0);
  };
}

function rangeCells(value: FormulaValue): ScalarValue[] {
  return Array.isArray(value) ? value : [value];
}

const sum: FormulaFunction = (args) => argumentNumbers(args).reduce((total, n) => total + n, 0);

const average: FormulaFunction = (args) => {
  const numbers = argumentNumbers(args);
  if (!numbers.length) throw formulaError('#DIV/0!');
  return numbers.reduce((total, n) => total + n, 0) / numbers.length;
};

const extreme =
  (pick: (...values: number[]) => number): FormulaFunction =>
  (args) => {
    const numbers = argumentNumbers(args);
    return numbers.length ? numbers.reduce((best, n) => pick(best, n)) : 0;
  };

// [name in workbook files, Spanish name or null, function, other names]
type FunctionRow = [string, string | null, FormulaFunction, string[]?];

const concat: FormulaFunction = (args) => flatten(args).map(toText).join('');

const table: FunctionRow[] = [
  ['SUM', 'SUMA', sum],
  ['AVERAGE', 'PROMEDIO', average, ['AVG']],
  ['MIN', null, extreme(Math.min)],
  ['MAX', null, extreme(Math.max)],
  ['COUNT', 'CONTAR', (args) => argumentNumbers(args).length],
  ['COUNTA', 'CONTARA', (args) => flatten(args).filter((value) => !isBlank(value)).length],
  ['COUNTBLANK', 'CONTAR.BLANCO', (args) => flatten(args).filter(isBlank).length],
  [
    'IF',
    'SI',
    (args) => (toBoolean(arg(args, 0)) ? (args.length > 1 ? args[1] : true) : args.length > 2 ? args[2] : false),
  ],
  ['IFERROR', 'SI.ERROR', (args) => (firstValue(arg(args, 0)) instanceof FormulaError ? arg(args, 1) : arg(args, 0))],
  ['AND', 'Y', (args) => flatten(args).every((value) => toBoolean(value))],
  ['OR', 'O', (args) => flatten(args).some((value) => toBoolean(value))],
  ['NOT', 'NO', (args) => !toBoolean(arg(args, 0))],
  ['ROUND', 'REDONDEAR', rounding((n) => Math.round(n))],
  ['ROUNDUP', 'REDONDEAR.MAS', rounding(awayFromZero)],
  ['ROUNDDOWN', 'REDONDEAR.MENOS', rounding(Math.trunc)],
  ['ABS', null, (args) => Math.abs(toNumber(arg(args, 0)))],
  ['INT', 'ENTERO', (args) => Math.floor(toNumber(arg(args, 0)))],
  [
    'MOD',
    'RESIDUO',
    (args) => {
      const a = toNumber(arg(args, 0));
      const b = toNumber(arg(args, 1));
      if (b === 0) throw formulaError('#DIV/0!');
      return a - b * Math.floor(a / b);
    },
  ],
  ['POWER', 'POTENCIA', (args) => Math.pow(toNumber(arg(args, 0)), toNumber(arg(args, 1)))],
  [
    'SQRT',
    'RAIZ',
    (args) => {
      const n = toNumber(arg(args, 0));
      if (n < 0) throw formulaError('#VALUE!');
      return Math.sqrt(n);
    },
  ],
  [
    'SUMIF',
    'SUMAR.SI',
    (args) => {
      const cells = rangeCells(arg(args, 0));
      const matches = criterionMatcher(arg(args, 1));
      const addends = args.length > 2 ? rangeCells(args[2]) : cells;
      let total = 0;
      cells.forEach((value, index) => {
        if (!matches(value)) return;
        const addend = addends[index];
        if (addend instanceof FormulaError) throw addend;
        const number = cellNumber(addend ?? null);
        if (number !== undefined) total += number;
      });
      return total;
    },
  ],
  ['COUNTIF', 'CONTAR.SI', (args) => rangeCells(arg(args, 0)).filter(criterionMatcher(arg(args, 1))).length],
  ['CONCAT', null, concat],
  ['CONCATENATE', 'CONCATENAR', concat],
  ['LEN', 'LARGO', (args) => [...toText(arg(args, 0))].length],
  ['LOWER', 'MINUSC', (args) => toText(arg(args, 0)).toLocaleLowerCase()],
  ['UPPER', 'MAYUSC', (args) => toText(arg(args, 0)).toLocaleUpperCase()],
  ['TRIM', 'ESPACIOS', (args) => toText(arg(args, 0)).trim().replace(/\s+/g, ' ')],
  ['LEFT', 'IZQUIERDA', (args) => [...toText(arg(args, 0))].slice(0, count(arg(args, 1), 1)).join('')],
  [
    'RIGHT',
    'DERECHA',
    (args) => {
      const characters = [...toText(arg(args, 0))];
      const n = count(arg(args, 1), 1);
      return n === 0 ? '' : characters.slice(-n).join('');
    },
  ],
  [
    'MID',
    'EXTRAE',
    (args) => {
      const characters = [...toText(arg(args, 0))];
      const start = Math.max(1, count(arg(args, 1), 1));
      return characters.slice(start - 1, start - 1 + count(arg(args, 2), 0)).join('');
    },
  ],
];

const namesOf = ([file, spanish, , also = []]: FunctionRow) => [file, ...(spanish ? [spanish] : []), ...also];

export const formulaFunctions: ReadonlyMap<string, FormulaFunction> = new Map(
  table.flatMap((row) => namesOf(row).map((name) => [name, row[2]] as const)),
);

/** Every name the sheet accepts → the name workbook files use. */
export const workbookFunctionNames: ReadonlyMap<string, string> = new Map(
  table.flatMap((row) => namesOf(row).map((name) => [name, row[0]] as const)),
);

/** A name in workbook files → the name the sheet shows (the Spanish one where there is one). */
export const sheetFunctionNames: ReadonlyMap<string, string> = new Map(
  table.map(([file, spanish]) => [file, spanish ?? file] as const),
);

/** Functions whose arguments keep their errors as values instead of aborting. */
export const errorCatchingFunctions: ReadonlySet<string> = new Set(['IFERROR', 'SI.ERROR']);
