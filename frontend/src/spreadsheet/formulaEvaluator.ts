// Computes a formula's syntax tree against a context that supplies (and
// records) the cells it reads.
import { errorCatchingFunctions, formulaFunctions } from './formulaFunctions';
import type { FormulaNode } from './formulaParser';
import {
  firstValue,
  FormulaError,
  formulaError,
  toJoinText,
  toNumber,
  type FormulaValue,
  type ScalarValue,
} from './formulaValues';
import type { SpreadsheetPoint } from './workbookTypes';

export interface FormulaContext {
  reference(point: SpreadsheetPoint): ScalarValue;
  range(start: SpreadsheetPoint, end: SpreadsheetPoint): ScalarValue[];
}

function typeRank(value: Comparable): number {
  return typeof value === 'number' ? 0 : typeof value === 'string' ? 1 : 2;
}

function blankLike(other: Comparable): Comparable {
  if (typeof other === 'number') return 0;
  if (typeof other === 'string') return '';
  return false;
}

type Comparable = Exclude<ScalarValue, null | FormulaError>;

function comparable(value: FormulaValue): Comparable | null {
  const scalar = firstValue(value);
  if (scalar instanceof FormulaError) throw scalar;
  return scalar;
}

// Negative, zero or positive; values of different types never compare equal.
// A blank stands for the other side's empty value (0, "" or FALSE).
function compareValues(leftValue: FormulaValue, rightValue: FormulaValue): number {
  const leftScalar = comparable(leftValue);
  const rightScalar = comparable(rightValue);
  if (leftScalar === null && rightScalar === null) return 0;
  const left = leftScalar ?? blankLike(rightScalar!);
  const right = rightScalar ?? blankLike(leftScalar!);
  const rankDifference = typeRank(left) - typeRank(right);
  if (rankDifference !== 0) return rankDifference;
  return left < right ? -1 : left > right ? 1 : 0;
}

function arithmetic(operator: string, left: number, right: number): number {
  switch (operator) {
    case '+':
      return left + right;
    case '-':
      return left - right;
    case '*':
      return left * right;
    case '/':
      if (right === 0) throw formulaError('#DIV/0!');
      return left / right;
    default:
      return Math.pow(left, right);
  }
}

function callFunction(name: string, argNodes: FormulaNode[], context: FormulaContext): FormulaValue {
  const fn = formulaFunctions.get(name);
  if (!fn) throw formulaError('#NAME?');
  const catching = errorCatchingFunctions.has(name);
  const args = argNodes.map((node) => {
    if (!catching) return evaluateFormulaNode(node, context);
    try {
      return evaluateFormulaNode(node, context);
    } catch (error) {
      if (error instanceof FormulaError) return error;
      throw error;
    }
  });
  return fn(args);
}

export function evaluateFormulaNode(node: FormulaNode, context: FormulaContext): FormulaValue {
  switch (node.kind) {
    case 'number':
    case 'string':
    case 'boolean':
      return node.value;
    case 'error':
      throw formulaError(node.code);
    case 'reference':
      return context.reference(node.point);
    case 'range':
      return context.range(node.start, node.end);
    case 'negate':
      return -toNumber(evaluateFormulaNode(node.operand, context));
    case 'plus':
      return toNumber(evaluateFormulaNode(node.operand, context));
    case 'percent':
      return toNumber(evaluateFormulaNode(node.operand, context)) / 100;
    case 'call':
      return callFunction(node.name, node.args, context);
    case 'binary': {
      const left = evaluateFormulaNode(node.left, context);
      const right = evaluateFormulaNode(node.right, context);
      switch (node.operator) {
        case '&':
          return toJoinText(left) + toJoinText(right);
        case '=':
          return compareValues(left, right) === 0;
        case '<>':
          return compareValues(left, right) !== 0;
        case '<':
          return compareValues(left, right) < 0;
        case '>':
          return compareValues(left, right) > 0;
        case '<=':
          return compareValues(left, right) <= 0;
        case '>=':
          return compareValues(left, right) >= 0;
        default:
          return arithmetic(node.operator, toNumber(left), toNumber(right));
      }
    }
  }
}
