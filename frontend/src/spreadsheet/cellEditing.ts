// The in-place edit of one cell: draft and caret, the enter/edit/point modes,
// references typed or pointed at in a formula, and F4's absolute forms.
import { addressToPoint, pointToAddress } from './addresses';
import { jumpTarget } from './cellNavigation';
import type { SpreadsheetPoint, SpreadsheetSheet } from './workbookTypes';

export type CellEditMode = 'edit' | 'enter' | 'point';
export type CellEditTarget = 'cell' | 'formulaBar';

export interface ActiveReference {
  from: number;
  to: number;
  anchor: SpreadsheetPoint;
  focus: SpreadsheetPoint;
}

export interface CellEditState {
  origin: SpreadsheetPoint;
  originalValue: string;
  draft: string;
  caretStart: number;
  caretEnd: number;
  mode: CellEditMode;
  target: CellEditTarget;
  activeReference?: ActiveReference;
}

export const cellEditModeLabels: Record<CellEditMode, string> = { enter: 'Introducir', point: 'Señalar', edit: 'Modificar' };

export function startCellEdit(origin: SpreadsheetPoint, value: string, firstText: string | undefined, target: CellEditTarget): CellEditState {
  const draft = firstText ?? value;
  return {
    origin,
    originalValue: value,
    draft,
    caretStart: draft.length,
    caretEnd: draft.length,
    mode: firstText === undefined ? 'edit' : 'enter',
    target,
  };
}

export function typeInDraft(edit: CellEditState, draft: string, caretStart: number, caretEnd: number): CellEditState {
  const startedFormula = draft.startsWith('=') && !edit.draft.startsWith('=');
  const mode: CellEditMode = startedFormula ? 'enter' : edit.mode === 'edit' ? 'edit' : 'enter';
  return { ...edit, draft, caretStart, caretEnd, mode, activeReference: undefined };
}

export function cycleEditMode(edit: CellEditState): CellEditState {
  if (edit.mode === 'enter') return { ...edit, mode: 'edit', activeReference: undefined };
  if (edit.mode === 'point') return { ...edit, mode: 'edit', activeReference: undefined };
  return { ...edit, mode: 'enter' };
}

const referenceOperators = new Set(['=', '+', '-', '*', '/', '^', '&', '<', '>', ',', ';', '(', ':']);

/** True when the caret sits where a formula expects a reference. */
export function isReferencePosition(draft: string, caret: number): boolean {
  if (!draft.startsWith('=')) return false;
  const before = draft.slice(0, caret).replace(/\s+$/, '');
  return before.length > 0 && referenceOperators.has(before[before.length - 1]);
}

export interface FormulaReference {
  from: number;
  to: number;
  text: string;
  start: SpreadsheetPoint;
  end: SpreadsheetPoint;
  colorIndex: number;
}

const referencePattern = /\$?[A-Za-z]{1,3}\$?[0-9]+(?::\$?[A-Za-z]{1,3}\$?[0-9]+)?/g;

/** The references of a formula draft outside strings, in order, with their colour index. */
export function findFormulaReferences(draft: string): FormulaReference[] {
  if (!draft.startsWith('=')) return [];
  const found: FormulaReference[] = [];
  for (const match of draft.matchAll(referencePattern)) {
    const from = match.index;
    const to = from + match[0].length;
    const quotes = (draft.slice(0, from).match(/"/g) ?? []).length;
    if (quotes % 2 === 1) continue;
    if (/[A-Za-z0-9_.]/.test(draft[from - 1] ?? '')) continue;
    if (/[A-Za-z0-9_.(]/.test(draft[to] ?? '')) continue;
    const [first, second] = match[0].split(':');
    const start = addressToPoint(first);
    const end = second === undefined ? start : addressToPoint(second);
    if (!start || !end) continue;
    found.push({ from, to, text: match[0], start, end, colorIndex: found.length % 6 });
  }
  return found;
}

const addressParts = /^(\$?)([A-Za-z]+)(\$?)([0-9]+)$/;

/** Relative → $A$1 → A$1 → $A1 → relative, for each end of a range. */
export function cycleAbsoluteReference(text: string): string {
  return text
    .split(':')
    .map((end) => {
      const parts = addressParts.exec(end);
      if (!parts) return end;
      const [, columnDollar, letters, rowDollar, digits] = parts;
      const [nextColumn, nextRow] =
        !columnDollar && !rowDollar ? ['$', '$'] : columnDollar && rowDollar ? ['', '$'] : !columnDollar && rowDollar ? ['$', ''] : ['', ''];
      return `${nextColumn}${letters}${nextRow}${digits}`;
    })
    .join(':');
}

function referenceAtCaret(edit: CellEditState): { from: number; to: number } | undefined {
  if (edit.activeReference) return edit.activeReference;
  return findFormulaReferences(edit.draft).find((ref) => edit.caretStart >= ref.from && edit.caretStart <= ref.to);
}

/** F4: rewrites the reference at the caret (or the active one) to its next absolute form. */
export function toggleAbsoluteAtCaret(edit: CellEditState): CellEditState {
  if (!edit.draft.startsWith('=')) return edit;
  const ref = referenceAtCaret(edit);
  if (!ref) return edit;
  const replaced = cycleAbsoluteReference(edit.draft.slice(ref.from, ref.to));
  const draft = edit.draft.slice(0, ref.from) + replaced + edit.draft.slice(ref.to);
  const to = ref.from + replaced.length;
  return {
    ...edit,
    draft,
    caretStart: to,
    caretEnd: to,
    activeReference: edit.activeReference ? { ...edit.activeReference, to } : undefined,
  };
}

function dollarsOf(text: string): [string, string][] {
  return text.split(':').map((end) => {
    const parts = addressParts.exec(end);
    return parts ? [parts[1], parts[3]] : ['', ''];
  });
}

function addressWithDollars(point: SpreadsheetPoint, [columnDollar, rowDollar]: [string, string]): string {
  const address = pointToAddress(point);
  const split = /^([A-Z]+)([0-9]+)$/.exec(address)!;
  return `${columnDollar}${split[1]}${rowDollar}${split[2]}`;
}

/** Points the formula at the range anchor..focus (one address when they coincide). */
export function pointAtReference(edit: CellEditState, anchor: SpreadsheetPoint, focus: SpreadsheetPoint): CellEditState {
  const active = edit.activeReference;
  const from = active ? active.from : Math.min(edit.caretStart, edit.caretEnd);
  const to = active ? active.to : Math.max(edit.caretStart, edit.caretEnd);
  const dollars = active ? dollarsOf(edit.draft.slice(active.from, active.to)) : [['', ''] as [string, string]];
  const single = anchor.row === focus.row && anchor.column === focus.column;
  const text = single
    ? addressWithDollars(anchor, dollars[0])
    : `${addressWithDollars(anchor, dollars[0])}:${addressWithDollars(focus, dollars[dollars.length - 1])}`;
  const draft = edit.draft.slice(0, from) + text + edit.draft.slice(to);
  const end = from + text.length;
  return { ...edit, draft, caretStart: end, caretEnd: end, mode: 'point', activeReference: { from, to: end, anchor, focus } };
}

/** True when arrows move a reference rather than the caret or the cell. */
export function arrowsMoveReference(edit: CellEditState): boolean {
  if (!edit.draft.startsWith('=')) return false;
  if (edit.mode === 'point') return true;
  return edit.mode === 'enter' && isReferencePosition(edit.draft, edit.caretStart);
}

/** Moves (Shift: extends, jump: runs) the pointed reference, starting from the edited cell. */
export function moveReference(
  edit: CellEditState,
  sheet: SpreadsheetSheet,
  rowStep: number,
  columnStep: number,
  extend: boolean,
  jump: boolean,
): CellEditState {
  const active = edit.activeReference;
  const from = active ? active.focus : edit.origin;
  const clamp = (p: SpreadsheetPoint) => ({
    row: Math.min(sheet.rowCount - 1, Math.max(0, p.row)),
    column: Math.min(sheet.columnCount - 1, Math.max(0, p.column)),
  });
  const focus = jump ? jumpTarget(sheet, from, rowStep, columnStep) : clamp({ row: from.row + rowStep, column: from.column + columnStep });
  const anchor = extend && active ? active.anchor : extend ? edit.origin : focus;
  return pointAtReference(edit, anchor, focus);
}
