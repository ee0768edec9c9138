import { describe, expect, it } from 'vitest';
import {
  addHighlight,
  addNote,
  annotationId,
  EMPTY_PDF_ANNOTATIONS,
  nextHighlightColor,
  parsePdfAnnotations,
  rectFromCorners,
  removeHighlight,
  removeSelection,
  setNoteText,
  type PdfAnnotations,
} from './annotations';

const rect = { x: 0.1, y: 0.2, width: 0.3, height: 0.05 };
const ids = (now = 1_700_000_000_000) => {
  let n = 0;
  return { now: () => now, random: () => ((n += 7) % 36) / 36 };
};

describe('parsePdfAnnotations', () => {
  it('reads back stored annotations', () => {
    const value: PdfAnnotations = {
      version: 2,
      highlights: [{ id: 'hl-1', pageIndex: 0, rect, color: '#8ce99a' }],
      notes: [{ id: 'note-1', pageIndex: 2, anchor: rect, text: 'revisar «cifras»' }],
    };
    expect(parsePdfAnnotations(JSON.stringify(value))).toEqual(value);
  });

  it.each([
    ['empty text', ''],
    ['not JSON', '{version: 2'],
    ['version 1', '{"version":1,"highlights":[{"id":"a","pageIndex":0,"rect":{"x":0,"y":0,"width":1,"height":1}}]}'],
    ['version as text', '{"version":"2","highlights":[]}'],
    ['no highlight list', '{"version":2,"notes":[]}'],
    ['a list', '[]'],
    ['null', 'null'],
  ])('opens %s as no annotations', (_, text) => {
    expect(parsePdfAnnotations(text)).toEqual(EMPTY_PDF_ANNOTATIONS);
  });

  it('drops entries it cannot place and keeps the rest', () => {
    const good = { id: 'hl-ok', pageIndex: 1, rect, color: '#74c0fc' };
    const text = JSON.stringify({
      version: 2,
      highlights: [
        { id: 'hl-no-rect', pageIndex: 0, color: '#ffd54d' },
        good,
        { id: 'hl-page-text', pageIndex: '1', rect },
        { pageIndex: 0, rect },
        { id: 'hl-bad-rect', pageIndex: 0, rect: { x: 0, y: 0, width: 'wide', height: 1 } },
        'junk',
      ],
      notes: [{ id: 'note-no-anchor', pageIndex: 0, text: 'x' }, { id: 'note-ok', pageIndex: 0, anchor: rect, text: 'hola' }, null],
    });
    const parsed = parsePdfAnnotations(text);
    expect(parsed.highlights).toEqual([good]);
    expect(parsed.notes).toEqual([{ id: 'note-ok', pageIndex: 0, anchor: rect, text: 'hola' }]);
  });

  it('treats a missing note list as none and gives odd fields a safe type', () => {
    const parsed = parsePdfAnnotations(JSON.stringify({ version: 2, highlights: [{ id: 'h', pageIndex: 0, rect, color: 7, extra: 1 }] }));
    expect(parsed).toEqual({ version: 2, highlights: [{ id: 'h', pageIndex: 0, rect, color: '' }], notes: [] });
    const note = parsePdfAnnotations(JSON.stringify({ version: 2, highlights: [], notes: [{ id: 'n', pageIndex: 0, anchor: rect, text: null }] }));
    expect(note.notes[0].text).toBe('');
  });
});

describe('highlights', () => {
  it('cycles colours from the first highlight of the list', () => {
    let value = EMPTY_PDF_ANNOTATIONS;
    const colours: string[] = [];
    for (let i = 0; i < 3; i += 1) {
      const added = addHighlight(value, 0, rect, ids(1_700_000_000_000 + i));
      colours.push(added.highlight.color);
      value = added.value;
    }
    expect(colours).toEqual(['#8ce99a', '#74c0fc', '#74c0fc']);
    value = removeHighlight(value, value.highlights[0].id);
    expect(addHighlight(value, 0, rect).highlight.color).toBe('#ffa8c5');
    const wrap = { ...value, highlights: [{ ...value.highlights[0], color: '#ffa8c5' }] };
    expect(nextHighlightColor(wrap)).toBe('#ffd54d');
    expect(nextHighlightColor({ ...value, highlights: [{ ...value.highlights[0], color: 'red' }] })).toBe('#8ce99a');
  });

  it('appends in creation order without touching the given value', () => {
    const first = addHighlight(EMPTY_PDF_ANNOTATIONS, 3, rect, ids()).value;
    const second = addHighlight(first, 1, rect, ids()).value;
    expect(EMPTY_PDF_ANNOTATIONS.highlights).toEqual([]);
    expect(first.highlights).toHaveLength(1);
    expect(second.highlights.map((h) => h.pageIndex)).toEqual([3, 1]);
  });

  it.each([
    ['a drag down and right', { x: 0.1, y: 0.1 }, { x: 0.4, y: 0.3 }, { x: 0.1, y: 0.1, width: 0.3, height: 0.2 }],
    ['a drag up and left', { x: 0.4, y: 0.3 }, { x: 0.1, y: 0.1 }, { x: 0.1, y: 0.1, width: 0.3, height: 0.2 }],
    ['a drag past the page edges', { x: -0.2, y: 0.5 }, { x: 1.4, y: 1.2 }, { x: 0, y: 0.5, width: 1, height: 0.5 }],
    ['a click', { x: 0.5, y: 0.5 }, { x: 0.5, y: 0.5 }, null],
    ['a flat drag', { x: 0.1, y: 0.5 }, { x: 0.9, y: 0.502 }, null],
    ['a drag entirely off the page', { x: 1.2, y: 0.1 }, { x: 1.5, y: 0.9 }, null],
  ])('turns %s into the right rectangle', (_, start, end, expected) => {
    const got = rectFromCorners(start, end);
    if (expected === null) expect(got).toBeNull();
    else {
      expect(got).not.toBeNull();
      for (const key of ['x', 'y', 'width', 'height'] as const) expect(got![key]).toBeCloseTo(expected[key], 10);
    }
  });
});

describe('notes', () => {
  it('anchors a 0.045 square centred on the click, unclamped, with empty text', () => {
    const { note, value } = addNote(EMPTY_PDF_ANNOTATIONS, 1, { x: 0.01, y: 0.5 }, ids());
    expect(note.anchor.x).toBeCloseTo(-0.0125, 10);
    expect(note.anchor.y).toBeCloseTo(0.4775, 10);
    expect(note.anchor.width).toBe(0.045);
    expect(note.anchor.height).toBe(0.045);
    expect(note.text).toBe('');
    expect(value.notes).toEqual([note]);
  });

  it('stores trimmed text, reports nothing when unchanged, and stores blanks as empty', () => {
    const { value, note } = addNote(EMPTY_PDF_ANNOTATIONS, 0, { x: 0.5, y: 0.5 }, ids());
    const written = setNoteText(value, note.id, '  Ver tabla 3  \n')!;
    expect(written.notes[0].text).toBe('Ver tabla 3');
    expect(setNoteText(written, note.id, 'Ver tabla 3 ')).toBeNull();
    expect(setNoteText(written, note.id, '   ')!.notes[0].text).toBe('');
    expect(setNoteText(value, 'note-missing', 'x')).toBeNull();
  });

  it('removes the selected highlight first, else the selected note', () => {
    const withHighlight = addHighlight(EMPTY_PDF_ANNOTATIONS, 0, rect, ids());
    const both = addNote(withHighlight.value, 0, { x: 0.5, y: 0.5 }, ids());
    const selection = { highlightId: withHighlight.highlight.id, noteId: both.note.id };
    const afterFirst = removeSelection(both.value, selection)!;
    expect(afterFirst.highlights).toEqual([]);
    expect(afterFirst.notes).toHaveLength(1);
    expect(removeSelection(afterFirst, selection)!.notes).toEqual([]);
    expect(removeSelection(EMPTY_PDF_ANNOTATIONS, { highlightId: null, noteId: null })).toBeNull();
  });
});

it('makes ids of prefix, time in base 36 and five base-36 characters', () => {
  expect(annotationId('hl', { now: () => 36 ** 3, random: () => 0.999 })).toBe('hl-1000-zzzzz');
  expect(annotationId('note')).toMatch(/^note-[0-9a-z]+-[0-9a-z]{5}$/);
});
