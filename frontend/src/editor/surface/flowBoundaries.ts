// Page-break decisions from measured line boxes: page breaks, keep rules,
// widows and orphans, table rows, and the incremental reflow window with
// its convergence test. No DOM here; measurements come in as numbers.
import type { FlowBoundary, TableBreak } from '../extensions/pageFlow';

export const FLOW_TOLERANCE = 0.5;
export const REFLOW_WINDOW = 8;

export interface FlowLine {
  pos: number;
  top: number;
  bottom: number;
  tableBreak?: TableBreak;
}

// One top-level block in the editor's coordinates (y = 0 at page 0's
// content top, spacers before the measured range taken out).
export interface FlowBlock {
  pos: number;
  // Position right after the block.
  end: number;
  type: string;
  textBlock: boolean;
  top: number;
  bottom: number;
  lines: FlowLine[];
  keepTogether?: boolean;
  keepWithNext?: boolean;
  pageBreakBefore?: boolean;
}

export interface PageMetrics {
  pageHeight: number;
  contentHeight: number;
  gap: number;
}

export interface BoundaryInput {
  blocks: FlowBlock[];
  metrics: PageMetrics;
  previous?: FlowBoundary[];
  // Start of the first measured block; boundaries before it are kept.
  reflowStart?: number;
  // Whether the block right before the first measured one is a page break
  // (null when there is none).
  previousIsPageBreak?: boolean | null;
  forcedBreaks?: ReadonlySet<number>;
}

export interface BoundaryResult {
  boundaries: FlowBoundary[];
  pageCount: number;
}

export function computeBoundaries(input: BoundaryInput): BoundaryResult {
  const { blocks, metrics } = input;
  const pitch = metrics.pageHeight + metrics.gap;
  const C = metrics.contentHeight;
  const reflowStart = input.reflowStart ?? 0;
  const kept = (input.previous ?? []).filter((b) => b.pos < reflowStart);
  const boundaries: FlowBoundary[] = [...kept];
  let page = kept.length ? kept[kept.length - 1].pageIndex : 0;
  let inserted = kept.reduce((sum, b) => sum + b.height, 0);
  let hasContent =
    input.previousIsPageBreak === undefined || input.previousIsPageBreak === null
      ? kept.length > 0 && reflowStart > kept[kept.length - 1].pos
      : !input.previousIsPageBreak;
  const forced = input.forcedBreaks ?? new Set<number>();
  const usableBottom = () => page * pitch + C;
  const passes = (bottom: number) => bottom + inserted > usableBottom() + FLOW_TOLERANCE;

  const breakAt = (pos: number, top: number, tableBreak?: TableBreak) => {
    const n = page + 1;
    const space = Math.max(0, Math.ceil(n * pitch - (top + inserted))) + (tableBreak?.headerHeight ?? 0);
    if (space > 0) {
      boundaries.push(tableBreak ? { pos, height: space, pageIndex: n, tableBreak } : { pos, height: space, pageIndex: n });
      inserted += space;
    }
    page = n;
  };

  for (let i = 0; i < blocks.length; i++) {
    const block = blocks[i];
    if (block.type === 'pageBreak') {
      const next = blocks.slice(i + 1).find((b) => b.type !== 'pageBreak');
      const top = next ? next.top : i > 0 ? blocks[i - 1].bottom : block.top;
      breakAt(block.end, top);
      hasContent = false;
      continue;
    }
    if ((block.pageBreakBefore || forced.has(block.pos)) && hasContent) {
      breakAt(block.pos, block.top);
      hasContent = false;
    }
    if (block.keepTogether && hasContent && block.bottom - block.top <= C && passes(block.bottom)) {
      breakAt(block.pos, block.top);
      hasContent = false;
    }
    if ((block.type === 'heading' || block.keepWithNext) && hasContent && passes(keepWithNextBottom(blocks, i))) {
      breakAt(block.pos, block.top);
      hasContent = false;
    }
    const lines = block.lines;
    let b = 0;
    while (b < lines.length) {
      let v = b - 1;
      while (v + 1 < lines.length && !passes(lines[v + 1].bottom)) v++;
      if (v === lines.length - 1) {
        hasContent = true;
        break;
      }
      let w = v + 1;
      const fitting = v - b + 1;
      const remaining = lines.length - w;
      if (fitting === 0) {
        if (!hasContent) {
          // A line taller than a page: it overflows where it is.
          hasContent = true;
          break;
        }
        w = b;
      }
      if (block.textBlock) {
        if (fitting < 2 && hasContent) w = b;
        else if (remaining === 1 && fitting > 2) w -= 1;
      }
      if (w === 0) breakAt(block.pos, block.top);
      else breakAt(lines[w].pos, lines[w].top, lines[w].tableBreak);
      hasContent = false;
      b = w;
    }
  }
  return { boundaries, pageCount: Math.max(1, page + 1) };
}

// The lowest bottom a heading or keep-with-next block must share a page
// with: its first line, the first two lines that follow, and itself.
function keepWithNextBottom(blocks: FlowBlock[], i: number): number {
  const block = blocks[i];
  let bottom = Math.max(block.bottom, block.lines[0]?.bottom ?? block.bottom);
  let taken = 0;
  for (let j = i + 1; j < blocks.length && taken < 2; j++) {
    if (blocks[j].type === 'pageBreak') break;
    for (const line of blocks[j].lines) {
      if (taken === 2) break;
      bottom = Math.max(bottom, line.bottom);
      taken++;
    }
  }
  return bottom;
}

export function flowSignature(boundaries: FlowBoundary[]): string {
  return boundaries.map((b) => `${b.pos}:${b.height}:${b.tableBreak ? 'row' : 'block'}`).join('|');
}

export interface PositionMapper {
  map(pos: number, assoc?: number): number;
}

// Cached boundaries follow an edit.
export function mapBoundaries(boundaries: FlowBoundary[], mapping: PositionMapper): FlowBoundary[] {
  return boundaries.map((b) => {
    const out: FlowBoundary = { pos: mapping.map(b.pos), height: b.height, pageIndex: b.pageIndex };
    const t = b.tableBreak;
    if (t) {
      out.tableBreak = {
        ...t,
        tablePos: mapping.map(t.tablePos),
        rowPos: mapping.map(t.rowPos),
        ...(t.headerRowPositions ? { headerRowPositions: t.headerRowPositions.map((p) => mapping.map(p)) } : {}),
      };
    }
    return out;
  });
}

// Start of the top-level block two before the one holding `changed`.
export function reflowStartFor(blockStarts: readonly number[], changed: number): number {
  if (!blockStarts.length) return 0;
  let lo = 0;
  let hi = blockStarts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (blockStarts[mid] <= changed) lo = mid;
    else hi = mid - 1;
  }
  return blockStarts[Math.max(0, lo - 2)];
}

// The cached boundaries whose blocks a windowed pass re-measures: those
// from the reflow start to the end of the edit and up to 8 after it, or null
// when fewer than two lie after the edit (nothing there to converge on).
export function reflowWindow(cached: FlowBoundary[], reflowStart: number, changedTo = reflowStart): FlowBoundary[] | null {
  const from = Math.max(reflowStart, changedTo);
  const before = cached.filter((b) => b.pos >= reflowStart && b.pos < from);
  const after = cached.filter((b) => b.pos >= from).slice(0, REFLOW_WINDOW);
  return after.length >= 2 ? [...before, ...after] : null;
}

const same = (a: FlowBoundary, b: FlowBoundary) =>
  a.pos === b.pos && a.height === b.height && a.pageIndex === b.pageIndex && a.tableBreak?.rowPos === b.tableBreak?.rowPos;

// Splices the unchanged tail of the cached flow once two consecutive new
// boundaries equal two consecutive cached ones; null when they never do.
// Only boundaries from `changedTo` (the end of the edit) on count: the ones
// between the reflow start and the edit match anyway and say nothing about
// the pages after it.
export function convergedFlow(fresh: BoundaryResult, cached: FlowBoundary[], reflowStart: number, changedTo = reflowStart): BoundaryResult | null {
  const newer = fresh.boundaries;
  const older = cached.filter((b) => b.pos >= reflowStart);
  const firstNew = newer.findIndex((b) => b.pos >= Math.max(reflowStart, changedTo));
  if (firstNew < 0) return null;
  for (let i = firstNew; i + 1 < newer.length; i++) {
    for (let j = 0; j + 1 < older.length; j++) {
      if (!same(newer[i], older[j]) || !same(newer[i + 1], older[j + 1])) continue;
      const tail = older.slice(j + 2);
      const last = tail.length ? tail[tail.length - 1] : older[j + 1];
      return { boundaries: [...newer.slice(0, i + 2), ...tail], pageCount: Math.max(fresh.pageCount, last.pageIndex + 1) };
    }
  }
  return null;
}
