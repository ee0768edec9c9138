import { describe, expect, it } from 'vitest';
import type { FlowBoundary } from '../extensions/pageFlow';
import {
  computeBoundaries,
  convergedFlow,
  flowSignature,
  mapBoundaries,
  reflowStartFor,
  reflowWindow,
  type FlowBlock,
  type PageMetrics,
} from './flowBoundaries';

// Small pages: 100 px of content, pages 130 px apart, lines 10 px tall.
const M: PageMetrics = { pageHeight: 120, contentHeight: 100, gap: 10 };
const LINE = 10;

// Blocks laid one after another from y = 0; positions advance 100 per block
// and 1 per line so they are easy to read.
type Spec = Partial<FlowBlock> & { lines?: never; n?: number; height?: number; rows?: boolean };
function layout(specs: Spec[]): FlowBlock[] {
  let y = 0;
  return specs.map((s, i) => {
    const pos = (i + 1) * 100;
    const n = s.n ?? 1;
    const type = s.type ?? 'paragraph';
    const lineHeight = s.height ?? LINE;
    const top = y;
    const lines =
      type === 'pageBreak'
        ? []
        : Array.from({ length: n }, (_, k) => ({
            pos: pos + k + (s.rows ? 1 : 0),
            top: top + k * lineHeight,
            bottom: top + (k + 1) * lineHeight,
            ...(s.rows
              ? { tableBreak: { tablePos: pos, rowPos: pos + k + 1, rowIndex: k, columnCount: 2, ...(k >= 1 ? { headerRowPositions: [pos + 1], headerHeight: lineHeight } : {}) } }
              : {}),
          }));
    const bottom = top + lines.length * lineHeight;
    y = bottom;
    return { pos, end: pos + 99, type, textBlock: type === 'paragraph' || type === 'heading', top, bottom, lines, keepTogether: s.keepTogether, keepWithNext: s.keepWithNext, pageBreakBefore: s.pageBreakBefore };
  });
}

const flow = (specs: Spec[], forced?: number[]) => computeBoundaries({ blocks: layout(specs), metrics: M, forcedBreaks: forced ? new Set(forced) : undefined });
const brief = (bs: FlowBoundary[]) => bs.map((b) => [b.pos, b.height, b.pageIndex]);

describe('page boundaries from measured lines', () => {
  it.each([
    // [case, blocks, boundaries [pos, height, page], page count]
    ['everything fits', [{ n: 5 }, { n: 5 }], [], 1],
    ['a fitting bottom within the tolerance', [{ n: 5 }, { n: 5, height: 10.05 }], [], 1],
    ['a paragraph crossing the foot splits by line', [{ n: 4 }, { n: 10 }], [[206, 30, 1]], 2],
    ['10 lines with 9 fitting move 2 (no widow)', [{ n: 1 }, { n: 10 }], [[208, 40, 1]], 2],
    ['1 line fitting after other content moves the block (no orphan)', [{ n: 9 }, { n: 3 }], [[200, 40, 1]], 2],
    ['no line fitting after other content moves the block', [{ n: 10 }, { n: 3 }], [[200, 30, 1]], 2],
    ['a paragraph over three pages', [{ n: 25 }], [[110, 30, 1], [120, 30, 2]], 3],
    ['a line taller than a page overflows alone', [{ n: 1, height: 150 }], [], 1],
    ['a page break starts the next block on a new page', [{ n: 2 }, { type: 'pageBreak' }, { n: 2 }], [[299, 110, 1]], 2],
    ['two page breaks leave a blank page', [{ n: 2 }, { type: 'pageBreak' }, { type: 'pageBreak' }, { n: 2 }], [[299, 110, 1], [399, 130, 2]], 3],
    ['pageBreakBefore after content', [{ n: 2 }, { n: 2, pageBreakBefore: true }], [[200, 110, 1]], 2],
    ['pageBreakBefore on the first block does nothing', [{ n: 2, pageBreakBefore: true }, { n: 2 }], [], 1],
    ['keep-together moves a block that would split', [{ n: 8 }, { n: 4, keepTogether: true }], [[200, 50, 1]], 2],
    ['keep-together taller than a page splits anyway', [{ n: 8 }, { n: 12, keepTogether: true }], [[202, 30, 1]], 2],
    ['a heading whose next two lines do not fit moves with them', [{ n: 8 }, { type: 'heading' }, { n: 5 }], [[200, 50, 1]], 2],
    ['a heading followed by lines that fit stays', [{ n: 6 }, { type: 'heading' }, { n: 2 }, { n: 5 }], [[400, 40, 1]], 2],
    ['keep-with-next on a paragraph', [{ n: 8 }, { n: 1, keepWithNext: true }, { n: 3 }], [[200, 50, 1]], 2],
    ['a heading on a fresh page stays', [{ type: 'heading' }, { n: 12 }], [[209, 30, 1]], 2],
  ] as [string, Spec[], number[][], number][])('%s', (_name, specs, expected, pages) => {
    const result = flow(specs);
    expect(brief(result.boundaries)).toEqual(expected);
    expect(result.pageCount).toBe(pages);
  });

  it('breaks a table between rows and adds the repeated header height', () => {
    const { boundaries, pageCount } = flow([{ n: 5 }, { type: 'table', rows: true, n: 12 }]);
    // Rows 0-4 fit; row 5 starts the next page below one repeated header row.
    expect(boundaries).toEqual([
      { pos: 206, height: 30 + LINE, pageIndex: 1, tableBreak: { tablePos: 200, rowPos: 206, rowIndex: 5, columnCount: 2, headerRowPositions: [201], headerHeight: LINE } },
    ]);
    expect(pageCount).toBe(2);
    // No widow rule between rows: with one row left over it still breaks there.
    expect(brief(flow([{ n: 1 }, { type: 'table', rows: true, n: 10 }]).boundaries)).toEqual([[210, 40, 1]]);
  });

  it('breaks before a block whose position is forced by a drawing', () => {
    expect(brief(flow([{ n: 2 }, { n: 2 }], [200]).boundaries)).toEqual([[200, 110, 1]]);
    expect(flow([{ n: 2 }, { n: 2 }], [100]).boundaries).toEqual([]);
  });

  it('writes the signature with the kind of each boundary', () => {
    const sig = flowSignature([
      { pos: 12, height: 40, pageIndex: 1 },
      { pos: 90, height: 22, pageIndex: 2, tableBreak: { tablePos: 80, rowPos: 90, rowIndex: 3, columnCount: 2 } },
    ]);
    expect(sig).toBe('12:40:block|90:22:row');
  });
});

describe('incremental reflow', () => {
  const blocks = layout([{ n: 8 }, { n: 8 }, { n: 8 }, { n: 8 }, { n: 8 }, { n: 8 }]);
  const full = computeBoundaries({ blocks, metrics: M });

  it('keeps the boundaries before the reflow start and carries their state', () => {
    expect(brief(full.boundaries)).toEqual([[202, 30, 1], [304, 30, 2], [406, 30, 3], [600, 30, 4]]);
    // Measured from block 4 on, coordinates without the kept spacers.
    const tail = blocks.slice(3);
    const again = computeBoundaries({ blocks: tail, metrics: M, previous: full.boundaries, reflowStart: 400, previousIsPageBreak: false });
    expect(again).toEqual(full);
  });

  it.each([
    ['after a page break', true, []],
    ['after ordinary content', false, [[100, 130, 1]]],
  ] as [string, boolean, number[][]][])('starts an empty or a filled page %s', (_name, previousIsPageBreak, expected) => {
    const [first] = layout([{ n: 2, pageBreakBefore: true }]);
    expect(brief(computeBoundaries({ blocks: [first], metrics: M, reflowStart: 100, previousIsPageBreak }).boundaries)).toEqual(expected);
  });

  it('takes a window of at most 8 cached boundaries and needs two', () => {
    const cached = Array.from({ length: 12 }, (_, i) => ({ pos: 10 * (i + 1), height: 5, pageIndex: i + 1 }));
    expect(reflowWindow(cached, 25)!.map((b) => b.pos)).toEqual([30, 40, 50, 60, 70, 80, 90, 100]);
    expect(reflowWindow(cached, 115)).toBeNull();
    // Boundaries between the reflow start and the end of the edit come on top.
    expect(reflowWindow(cached, 25, 62)!.map((b) => b.pos)).toEqual([30, 40, 50, 60, 70, 80, 90, 100, 110, 120]);
    expect(reflowWindow(cached, 25, 111)).toBeNull();
  });

  it('splices the cached tail once two consecutive boundaries match', () => {
    const b = (pos: number, height: number, pageIndex: number): FlowBoundary => ({ pos, height, pageIndex });
    const cached = [b(100, 10, 1), b(200, 12, 2), b(300, 8, 3), b(400, 9, 4), b(500, 7, 5)];
    // An edit on page 2 shifted its break; pages 3 and 4 start where they did.
    const fresh = { boundaries: [b(100, 10, 1), b(205, 7, 2), b(300, 8, 3), b(400, 9, 4)], pageCount: 5 };
    expect(convergedFlow(fresh, cached, 150)).toEqual({ boundaries: [b(100, 10, 1), b(205, 7, 2), b(300, 8, 3), b(400, 9, 4), b(500, 7, 5)], pageCount: 6 });
    // One matching boundary is not enough; a different height is no match.
    expect(convergedFlow({ boundaries: [b(100, 10, 1), b(205, 7, 2), b(300, 8, 3), b(401, 9, 4)], pageCount: 5 }, cached, 150)).toBeNull();
    expect(convergedFlow({ boundaries: [b(100, 10, 1), b(300, 9, 3), b(400, 9, 4)], pageCount: 5 }, cached, 150)).toBeNull();
  });

  it('converges only on boundaries after the edit', () => {
    const b = (pos: number, height: number, pageIndex: number): FlowBoundary => ({ pos, height, pageIndex });
    const cached = [b(100, 10, 1), b(200, 12, 2), b(300, 8, 3), b(400, 9, 4), b(500, 7, 5), b(600, 7, 6)];
    // Reflowed from 50, edited at 250: the breaks at 100 and 200 match by
    // themselves; the one at 300 moved, and 400 and 500 are where they were.
    const fresh = { boundaries: [b(100, 10, 1), b(200, 12, 2), b(290, 20, 3), b(400, 9, 4), b(500, 7, 5)], pageCount: 6 };
    expect(convergedFlow(fresh, cached, 50, 250)).toEqual({ boundaries: [...fresh.boundaries, b(600, 7, 6)], pageCount: 7 });
    expect(convergedFlow({ boundaries: [b(100, 10, 1), b(200, 12, 2), b(290, 20, 3), b(395, 9, 4)], pageCount: 5 }, cached, 50, 250)).toBeNull();
  });

  it('maps cached boundaries through an edit and finds the reflow start', () => {
    const shift = { map: (pos: number) => (pos >= 50 ? pos + 3 : pos) };
    const mapped = mapBoundaries(
      [
        { pos: 40, height: 5, pageIndex: 1 },
        { pos: 90, height: 6, pageIndex: 2, tableBreak: { tablePos: 60, rowPos: 90, rowIndex: 2, columnCount: 3, headerRowPositions: [61], headerHeight: 4 } },
      ],
      shift,
    );
    expect(mapped).toEqual([
      { pos: 40, height: 5, pageIndex: 1 },
      { pos: 93, height: 6, pageIndex: 2, tableBreak: { tablePos: 63, rowPos: 93, rowIndex: 2, columnCount: 3, headerRowPositions: [64], headerHeight: 4 } },
    ]);
    const starts = [0, 10, 25, 40, 70];
    expect([0, 12, 26, 45, 69, 200].map((p) => reflowStartFor(starts, p))).toEqual([0, 0, 0, 10, 10, 25]);
    expect(reflowStartFor([], 5)).toBe(0);
  });
});
