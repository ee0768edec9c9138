// The annotation value of a PDF (what its side-car file holds) and the pure
// operations on it. Rectangles are fractions (0..1) of the page box from its
// top left corner, so they hold at any zoom.

export interface PdfRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface PdfHighlight {
  id: string;
  pageIndex: number;
  rect: PdfRect;
  color: string;
}

export interface PdfNote {
  id: string;
  pageIndex: number;
  anchor: PdfRect;
  text: string;
}

export interface PdfAnnotations {
  version: 2;
  highlights: PdfHighlight[];
  notes: PdfNote[];
}

export interface PdfPoint {
  x: number;
  y: number;
}

export const EMPTY_PDF_ANNOTATIONS: PdfAnnotations = Object.freeze({
  version: 2,
  highlights: [],
  notes: [],
}) as PdfAnnotations;

export const HIGHLIGHT_COLORS = ['#ffd54d', '#8ce99a', '#74c0fc', '#ffa8c5'] as const;
export const MIN_HIGHLIGHT_SIZE = 0.003;
export const NOTE_ANCHOR_SIZE = 0.045;

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json => typeof value === 'object' && value !== null && !Array.isArray(value);
const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

// A rectangle is kept only when all four components are numbers: anything
// else could not be placed on a page.
function readRect(value: unknown): PdfRect | null {
  if (!isObject(value)) return null;
  const { x, y, width, height } = value;
  if (!isFiniteNumber(x) || !isFiniteNumber(y) || !isFiniteNumber(width) || !isFiniteNumber(height)) return null;
  return { x, y, width, height };
}

function readHighlight(value: unknown): PdfHighlight | null {
  if (!isObject(value) || typeof value.id !== 'string' || !value.id || !isFiniteNumber(value.pageIndex)) return null;
  const rect = readRect(value.rect);
  if (!rect) return null;
  return { id: value.id, pageIndex: value.pageIndex, rect, color: typeof value.color === 'string' ? value.color : '' };
}

function readNote(value: unknown): PdfNote | null {
  if (!isObject(value) || typeof value.id !== 'string' || !value.id || !isFiniteNumber(value.pageIndex)) return null;
  const anchor = readRect(value.anchor);
  if (!anchor) return null;
  return { id: value.id, pageIndex: value.pageIndex, anchor, text: typeof value.text === 'string' ? value.text : '' };
}

const present = <T>(value: T | null): value is T => value !== null;

// Reads a side-car's text. Unreadable text or another version reads as no
// annotations; entries that cannot be placed are dropped, the rest kept.
export function parsePdfAnnotations(text: string): PdfAnnotations {
  if (!text) return EMPTY_PDF_ANNOTATIONS;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return EMPTY_PDF_ANNOTATIONS;
  }
  if (!isObject(value) || value.version !== 2 || !Array.isArray(value.highlights)) return EMPTY_PDF_ANNOTATIONS;
  return {
    version: 2,
    highlights: value.highlights.map(readHighlight).filter(present),
    notes: Array.isArray(value.notes) ? value.notes.map(readNote).filter(present) : [],
  };
}

export interface IdSource {
  now(): number;
  random(): number;
}

export const systemIds: IdSource = { now: () => Date.now(), random: () => Math.random() };

// "<prefix>-<ms in base 36>-<5 random base-36 characters>"
export function annotationId(prefix: 'hl' | 'note', ids: IdSource = systemIds): string {
  let suffix = '';
  for (let i = 0; i < 5; i += 1) suffix += Math.floor(ids.random() * 36).toString(36).slice(-1);
  return `${prefix}-${ids.now().toString(36)}-${suffix}`;
}

// The colour after the first highlight's colour in the cycle; the second
// colour when there is none or its colour is not one of ours.
export function nextHighlightColor(value: PdfAnnotations): string {
  const first = value.highlights[0];
  const index = first ? HIGHLIGHT_COLORS.indexOf(first.color as (typeof HIGHLIGHT_COLORS)[number]) : -1;
  return HIGHLIGHT_COLORS[index < 0 ? 1 : (index + 1) % HIGHLIGHT_COLORS.length];
}

const clamp01 = (n: number) => Math.min(1, Math.max(0, n));

// The rectangle between two corners of a drag, clamped to the page; null
// when it is too small to be meant (a click).
export function rectFromCorners(start: PdfPoint, end: PdfPoint): PdfRect | null {
  const x1 = clamp01(Math.min(start.x, end.x));
  const y1 = clamp01(Math.min(start.y, end.y));
  const x2 = clamp01(Math.max(start.x, end.x));
  const y2 = clamp01(Math.max(start.y, end.y));
  const rect = { x: x1, y: y1, width: x2 - x1, height: y2 - y1 };
  return rect.width < MIN_HIGHLIGHT_SIZE || rect.height < MIN_HIGHLIGHT_SIZE ? null : rect;
}

// A pointer position as fractions of a page frame's box.
export function pointInBox(clientX: number, clientY: number, box: { left: number; top: number; width: number; height: number }): PdfPoint {
  return {
    x: box.width > 0 ? (clientX - box.left) / box.width : 0,
    y: box.height > 0 ? (clientY - box.top) / box.height : 0,
  };
}

export function noteAnchorAt(center: PdfPoint): PdfRect {
  const half = NOTE_ANCHOR_SIZE / 2;
  return { x: center.x - half, y: center.y - half, width: NOTE_ANCHOR_SIZE, height: NOTE_ANCHOR_SIZE };
}

export function addHighlight(value: PdfAnnotations, pageIndex: number, rect: PdfRect, ids: IdSource = systemIds): { value: PdfAnnotations; highlight: PdfHighlight } {
  const highlight: PdfHighlight = { id: annotationId('hl', ids), pageIndex, rect, color: nextHighlightColor(value) };
  return { value: { version: 2, highlights: [...value.highlights, highlight], notes: value.notes }, highlight };
}

export function removeHighlight(value: PdfAnnotations, id: string): PdfAnnotations {
  return { version: 2, highlights: value.highlights.filter((h) => h.id !== id), notes: value.notes };
}

export function addNote(value: PdfAnnotations, pageIndex: number, center: PdfPoint, ids: IdSource = systemIds): { value: PdfAnnotations; note: PdfNote } {
  const note: PdfNote = { id: annotationId('note', ids), pageIndex, anchor: noteAnchorAt(center), text: '' };
  return { value: { version: 2, highlights: value.highlights, notes: [...value.notes, note] }, note };
}

export function removeNote(value: PdfAnnotations, id: string): PdfAnnotations {
  return { version: 2, highlights: value.highlights, notes: value.notes.filter((n) => n.id !== id) };
}

// Stores the trimmed text; null when nothing would change (no new value to report).
export function setNoteText(value: PdfAnnotations, id: string, text: string): PdfAnnotations | null {
  const trimmed = text.trim();
  const note = value.notes.find((n) => n.id === id);
  if (!note || note.text === trimmed) return null;
  return { version: 2, highlights: value.highlights, notes: value.notes.map((n) => (n.id === id ? { ...n, text: trimmed } : n)) };
}

// The toolbar's remove: the selected highlight, else the selected note.
export function removeSelection(value: PdfAnnotations, selection: { highlightId: string | null; noteId: string | null }): PdfAnnotations | null {
  if (selection.highlightId && value.highlights.some((h) => h.id === selection.highlightId)) return removeHighlight(value, selection.highlightId);
  if (selection.noteId && value.notes.some((n) => n.id === selection.noteId)) return removeNote(value, selection.noteId);
  return null;
}
