// Formula text (after the leading "=") to a syntax tree. Syntax errors throw
// #ERROR!; unknown names and bad ranges become error nodes so that IFERROR
// can still catch them when the formula runs.
import { addressToPoint } from './addresses';
import { formulaError, type SpreadsheetErrorCode } from './formulaValues';
import type { SpreadsheetPoint } from './workbookTypes';

export type BinaryOperator = '+' | '-' | '*' | '/' | '^' | '&' | '=' | '<>' | '<' | '>' | '<=' | '>=';

export type FormulaNode =
  | { kind: 'number'; value: number }
  | { kind: 'string'; value: string }
  | { kind: 'boolean'; value: boolean }
  | { kind: 'error'; code: SpreadsheetErrorCode }
  | { kind: 'reference'; point: SpreadsheetPoint }
  | { kind: 'range'; start: SpreadsheetPoint; end: SpreadsheetPoint }
  | { kind: 'negate'; operand: FormulaNode }
  | { kind: 'plus'; operand: FormulaNode }
  | { kind: 'percent'; operand: FormulaNode }
  | { kind: 'binary'; operator: BinaryOperator; left: FormulaNode; right: FormulaNode }
  | { kind: 'call'; name: string; args: FormulaNode[] };

type Token =
  | { type: 'number'; value: number }
  | { type: 'string'; value: string }
  | { type: 'identifier'; value: string }
  | { type: 'operator'; value: string }
  | { type: '(' | ')' | 'separator' | ':' };

export const numberPattern = /(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?/y;
export const identifierPattern = /[\p{L}_$][\p{L}\p{N}_.$]*/uy;
const whitespacePattern = /\s/;

function syntaxError(): never {
  throw formulaError('#ERROR!');
}

export function tokenizeFormula(text: string): Token[] {
  const tokens: Token[] = [];
  let i = 0;
  while (i < text.length) {
    const ch = text[i];
    if (whitespacePattern.test(ch)) {
      i++;
      continue;
    }
    numberPattern.lastIndex = i;
    const number = numberPattern.exec(text);
    if (number) {
      tokens.push({ type: 'number', value: Number(number[0]) });
      i += number[0].length;
      continue;
    }
    if (ch === '"') {
      let value = '';
      i++;
      for (;;) {
        if (i >= text.length) syntaxError();
        if (text[i] === '"') {
          if (text[i + 1] === '"') {
            value += '"';
            i += 2;
            continue;
          }
          i++;
          break;
        }
        value += text[i++];
      }
      tokens.push({ type: 'string', value });
      continue;
    }
    identifierPattern.lastIndex = i;
    const identifier = identifierPattern.exec(text);
    if (identifier) {
      tokens.push({ type: 'identifier', value: identifier[0] });
      i += identifier[0].length;
      continue;
    }
    const two = text.slice(i, i + 2);
    if (two === '<=' || two === '>=' || two === '<>') {
      tokens.push({ type: 'operator', value: two });
      i += 2;
      continue;
    }
    if ('+-*/^%&=<>'.includes(ch)) tokens.push({ type: 'operator', value: ch });
    else if (ch === '(' || ch === ')' || ch === ':') tokens.push({ type: ch });
    else if (ch === ',' || ch === ';') tokens.push({ type: 'separator' });
    else syntaxError();
    i++;
  }
  return tokens;
}

class Parser {
  private position = 0;
  constructor(private readonly tokens: Token[]) {}

  parse(): FormulaNode {
    const node = this.comparison();
    if (this.position < this.tokens.length) syntaxError();
    return node;
  }

  private peek(): Token | undefined {
    return this.tokens[this.position];
  }

  private takeOperator(...operators: string[]): string | undefined {
    const token = this.peek();
    if (token?.type === 'operator' && operators.includes(token.value)) {
      this.position++;
      return token.value;
    }
    return undefined;
  }

  private leftAssociative(operators: string[], next: () => FormulaNode): FormulaNode {
    let left = next();
    for (let operator = this.takeOperator(...operators); operator; operator = this.takeOperator(...operators)) {
      left = { kind: 'binary', operator: operator as BinaryOperator, left, right: next() };
    }
    return left;
  }

  private comparison(): FormulaNode {
    return this.leftAssociative(['=', '<>', '<', '>', '<=', '>='], () => this.concatenation());
  }

  private concatenation(): FormulaNode {
    return this.leftAssociative(['&'], () => this.additive());
  }

  private additive(): FormulaNode {
    return this.leftAssociative(['+', '-'], () => this.multiplicative());
  }

  private multiplicative(): FormulaNode {
    return this.leftAssociative(['*', '/'], () => this.power());
  }

  private power(): FormulaNode {
    let node = this.unary();
    if (this.takeOperator('^')) node = { kind: 'binary', operator: '^', left: node, right: this.power() };
    while (this.takeOperator('%')) node = { kind: 'percent', operand: node };
    return node;
  }

  private unary(): FormulaNode {
    const operator = this.takeOperator('+', '-');
    if (operator === '-') return { kind: 'negate', operand: this.unary() };
    if (operator === '+') return { kind: 'plus', operand: this.unary() };
    return this.primary();
  }

  private primary(): FormulaNode {
    const token = this.peek();
    if (!token) syntaxError();
    this.position++;
    switch (token.type) {
      case 'number':
        return { kind: 'number', value: token.value };
      case 'string':
        return { kind: 'string', value: token.value };
      case '(': {
        const inner = this.comparison();
        if (this.peek()?.type !== ')') syntaxError();
        this.position++;
        return inner;
      }
      case 'identifier':
        return this.identifier(token.value);
      default:
        syntaxError();
    }
  }

  private identifier(name: string): FormulaNode {
    if (this.peek()?.type === '(') {
      this.position++;
      return { kind: 'call', name: name.toUpperCase(), args: this.arguments() };
    }
    const upper = name.toUpperCase();
    if (upper === 'TRUE' || upper === 'FALSE') return { kind: 'boolean', value: upper === 'TRUE' };
    const start = addressToPoint(name);
    if (!start) return { kind: 'error', code: '#NAME?' };
    if (this.peek()?.type !== ':') return { kind: 'reference', point: start };
    this.position++;
    const endToken = this.peek();
    if (endToken?.type === 'identifier' || endToken?.type === 'number') this.position++;
    const end = endToken?.type === 'identifier' ? addressToPoint(endToken.value) : undefined;
    if (!end) return { kind: 'error', code: '#REF!' };
    return { kind: 'range', start, end };
  }

  private arguments(): FormulaNode[] {
    const args: FormulaNode[] = [];
    if (this.peek()?.type === ')') {
      this.position++;
      return args;
    }
    for (;;) {
      args.push(this.comparison());
      const token = this.peek();
      this.position++;
      if (token?.type === ')') return args;
      if (token?.type !== 'separator') syntaxError();
    }
  }
}

/** Parses the text after "="; throws the #ERROR! value on a syntax error. */
export function parseFormula(text: string): FormulaNode {
  return new Parser(tokenizeFormula(text)).parse();
}
