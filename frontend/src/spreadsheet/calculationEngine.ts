// One sheet's formula evaluator: values cached per address and invalidated
// along the dependency graph, display texts and search. Runs inside the
// calculation worker; plain so it can be tested without one.
import { addressToPoint, pointToAddress } from './addresses';
import { evaluateFormulaNode, type FormulaContext } from './formulaEvaluator';
import { parseFormula } from './formulaParser';
import { firstValue, FormulaError, formulaError, literalValue, type ScalarValue } from './formulaValues';
import {
  forEachSpreadsheetCell,
  getCell,
  getResolvedCellStyle,
  readSpreadsheetCell,
  setCellsBatch,
} from './workbookModel';
import type {
  SpreadsheetCellChange,
  SpreadsheetNumberFormat,
  SpreadsheetPoint,
  SpreadsheetSheet,
} from './workbookTypes';

export interface SpreadsheetPatchChange {
  address: string;
  cell?: unknown;
}

let formatters: Record<SpreadsheetNumberFormat, Intl.NumberFormat> | undefined;

function numberFormatter(format: SpreadsheetNumberFormat): Intl.NumberFormat {
  formatters ??= {
    // Plain numbers stay ungrouped so that years and codes read as typed.
    general: new Intl.NumberFormat('es-MX', { maximumFractionDigits: 10, useGrouping: false }),
    number: new Intl.NumberFormat('es-MX', { minimumFractionDigits: 2, maximumFractionDigits: 2 }),
    currency: new Intl.NumberFormat('es-MX', { style: 'currency', currency: 'MXN', maximumFractionDigits: 2 }),
    percent: new Intl.NumberFormat('es-MX', { style: 'percent', maximumFractionDigits: 2 }),
  };
  return formatters[format] ?? formatters.general;
}

export function formatSpreadsheetValue(value: ScalarValue, format: SpreadsheetNumberFormat = 'general'): string {
  if (value === null) return '';
  if (value instanceof FormulaError) return value.code;
  if (typeof value === 'boolean') return value ? 'VERDADERO' : 'FALSO';
  if (typeof value === 'string') return value;
  return numberFormatter(format).format(value);
}

function isStackOverflow(error: unknown): boolean {
  return error instanceof RangeError && /call stack/i.test(error.message);
}

export class SpreadsheetCalculator {
  private readonly cache = new Map<string, ScalarValue>();
  private readonly evaluating = new Set<string>();
  // Formulas being evaluated, outermost first, and those found on a cycle.
  private readonly stack: string[] = [];
  private readonly cyclic = new Set<string>();
  private readonly dependencies = new Map<string, Set<string>>();
  private readonly dependents = new Map<string, Set<string>>();

  constructor(private sheetValue: SpreadsheetSheet) {}

  get sheet(): SpreadsheetSheet {
    return this.sheetValue;
  }

  /** True when the address holds a cached value (no recomputation pending). */
  isCached(address: string): boolean {
    const point = addressToPoint(address);
    return !!point && this.cache.has(pointToAddress(point));
  }

  evaluate(address: string): ScalarValue {
    const point = addressToPoint(address);
    if (!point || !this.inSheet(point)) return formulaError('#REF!');
    try {
      return this.evaluatePoint(point);
    } catch (error) {
      if (!isStackOverflow(error)) throw error;
    }
    // A long chain of references: settle the stored cells from the top down,
    // so each one finds its predecessors cached, then try again.
    const points: SpreadsheetPoint[] = [];
    forEachSpreadsheetCell(this.sheetValue, (stored) => points.push(stored));
    points.sort((a, b) => a.row - b.row || a.column - b.column);
    for (const stored of points) {
      if (!this.inSheet(stored)) continue;
      try {
        this.evaluatePoint(stored);
      } catch (error) {
        if (!isStackOverflow(error)) throw error;
      }
    }
    try {
      return this.evaluatePoint(point);
    } catch (error) {
      if (!isStackOverflow(error)) throw error;
      return formulaError('#ERROR!');
    }
  }

  displayText(address: string): string {
    const point = addressToPoint(address);
    const value = this.evaluate(address);
    const format = point ? getResolvedCellStyle(this.sheetValue, point).numberFormat : undefined;
    return formatSpreadsheetValue(value, format);
  }

  /** Applies changed cells and recomputes lazily only what depends on them. */
  patch(changes: readonly SpreadsheetPatchChange[] | undefined): void {
    if (!Array.isArray(changes)) {
      this.reset();
      return;
    }
    const batch: SpreadsheetCellChange[] = [];
    const changed: string[] = [];
    for (const change of changes) {
      const point = typeof change?.address === 'string' ? addressToPoint(change.address) : undefined;
      if (!point) continue;
      const cell = change.cell == null ? { value: '' } : readSpreadsheetCell(change.cell);
      if (!cell) continue;
      batch.push({ point, cell });
      changed.push(pointToAddress(point));
    }
    this.sheetValue = setCellsBatch(this.sheetValue, batch);
    this.invalidate(changed);
  }

  search(query: string): SpreadsheetPoint[] {
    const needle = query.trim().toLowerCase();
    if (!needle) return [];
    const points: SpreadsheetPoint[] = [];
    forEachSpreadsheetCell(this.sheetValue, (point, cell) => {
      const display = this.displayText(pointToAddress(point));
      if (`${cell.value} ${display}`.toLowerCase().includes(needle)) points.push(point);
    });
    return points;
  }

  private reset(): void {
    this.cache.clear();
    this.evaluating.clear();
    this.stack.length = 0;
    this.cyclic.clear();
    this.dependencies.clear();
    this.dependents.clear();
  }

  private inSheet(point: SpreadsheetPoint): boolean {
    return point.row < this.sheetValue.rowCount && point.column < this.sheetValue.columnCount;
  }

  private evaluatePoint(point: SpreadsheetPoint): ScalarValue {
    const key = pointToAddress(point);
    if (this.cache.has(key)) return this.cache.get(key)!;
    if (this.evaluating.has(key)) {
      // Every formula from that one to this reads itself, whichever branch it takes.
      for (let i = this.stack.lastIndexOf(key); i < this.stack.length; i++) this.cyclic.add(this.stack[i]);
      return formulaError('#CYCLE!');
    }
    const text = getCell(this.sheetValue, point)?.value;
    if (!text?.startsWith('=')) {
      const literal = literalValue(text);
      this.cache.set(key, literal);
      return literal;
    }
    this.forgetDependencies(key);
    this.evaluating.add(key);
    this.stack.push(key);
    let value: ScalarValue;
    try {
      value = this.computeFormula(key, text.slice(1));
    } finally {
      this.evaluating.delete(key);
      this.stack.pop();
    }
    if (this.cyclic.delete(key)) value = formulaError('#CYCLE!');
    this.cache.set(key, value);
    return value;
  }

  private computeFormula(key: string, body: string): ScalarValue {
    const context: FormulaContext = {
      reference: (point) => {
        this.recordDependency(key, pointToAddress(point));
        return this.inSheet(point) ? this.evaluatePoint(point) : formulaError('#REF!');
      },
      range: (start, end) => {
        if (!this.inSheet(start) || !this.inSheet(end)) throw formulaError('#REF!');
        const values: ScalarValue[] = [];
        const lastRow = Math.max(start.row, end.row);
        const lastColumn = Math.max(start.column, end.column);
        for (let row = Math.min(start.row, end.row); row <= lastRow; row++) {
          for (let column = Math.min(start.column, end.column); column <= lastColumn; column++) {
            const point = { row, column };
            this.recordDependency(key, pointToAddress(point));
            values.push(this.evaluatePoint(point));
          }
        }
        return values;
      },
    };
    try {
      const result = firstValue(evaluateFormulaNode(parseFormula(body), context));
      if (result === null) return 0;
      if (typeof result === 'number' && !Number.isFinite(result)) return formulaError('#ERROR!');
      return result;
    } catch (error) {
      if (error instanceof FormulaError) return error;
      // Not cached as an error: the caller retries once the chain is settled.
      if (isStackOverflow(error)) throw error;
      return formulaError('#ERROR!');
    }
  }

  private recordDependency(formula: string, read: string): void {
    let reads = this.dependencies.get(formula);
    if (!reads) this.dependencies.set(formula, (reads = new Set()));
    reads.add(read);
    let readers = this.dependents.get(read);
    if (!readers) this.dependents.set(read, (readers = new Set()));
    readers.add(formula);
  }

  private forgetDependencies(formula: string): void {
    const reads = this.dependencies.get(formula);
    if (!reads) return;
    for (const read of reads) {
      const readers = this.dependents.get(read);
      readers?.delete(formula);
      if (readers?.size === 0) this.dependents.delete(read);
    }
    this.dependencies.delete(formula);
  }

  private invalidate(addresses: readonly string[]): void {
    const queue = [...addresses];
    const seen = new Set<string>();
    for (let i = 0; i < queue.length; i++) {
      const key = queue[i];
      if (seen.has(key)) continue;
      seen.add(key);
      this.cache.delete(key);
      this.forgetDependencies(key);
      const readers = this.dependents.get(key);
      if (readers) {
        this.dependents.delete(key);
        queue.push(...readers);
      }
    }
  }
}
