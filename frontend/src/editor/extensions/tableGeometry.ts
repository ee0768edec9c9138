// Column shares of a table and the arithmetic of dragging a column boundary.
export interface CellSpan {
  colspan?: number;
  colwidth?: (number | null)[] | null;
}

export function columnRatios(rows: CellSpan[][]): number[] {
  let count = 1;
  for (const row of rows) count = Math.max(count, row.reduce((s, c) => s + Math.max(1, c.colspan || 1), 0));
  const widths: (number | null)[] = Array.from({ length: count }, () => null);
  for (const row of rows) {
    let column = 0;
    for (const cell of row) {
      const span = Math.max(1, cell.colspan || 1);
      for (let k = 0; k < span; k++) {
        const w = cell.colwidth?.[k];
        if (widths[column + k] === null && typeof w === 'number' && w > 0) widths[column + k] = w;
      }
      column += span;
    }
  }
  const found = widths.filter((w): w is number => w !== null);
  const average = found.length ? found.reduce((a, b) => a + b, 0) / found.length : 1;
  const filled = widths.map((w) => w ?? average);
  const total = filled.reduce((a, b) => a + b, 0);
  return total > 0 ? filled.map((w) => w / total) : filled.map(() => 1 / count);
}

// New ratios after moving the boundary between column k and k+1 to offset x
// (pixels from the table's left edge, in rendered pixels).
export function dragColumnBoundary(ratios: number[], k: number, renderedWidth: number, x: number, minCellWidth: number, scale: number): number[] {
  const left = ratios.slice(0, k).reduce((a, b) => a + b, 0) * renderedWidth;
  const pair = (ratios[k] + ratios[k + 1]) * renderedWidth;
  const keep = Math.min(minCellWidth * scale, pair / 2);
  const boundary = Math.min(left + pair - keep, Math.max(left + keep, x));
  const next = ratios.slice();
  next[k] = (boundary - left) / renderedWidth;
  next[k + 1] = (left + pair - boundary) / renderedWidth;
  return next;
}

export function widthsFromRatios(ratios: number[], tableWidth: number): number[] {
  const width = tableWidth > 0 ? tableWidth : 640;
  return ratios.map((r) => Math.max(1, Math.round(r * width)));
}

export function displayScale(renderedWidth: number, layoutWidth: number): number {
  const scale = renderedWidth / layoutWidth;
  return Number.isFinite(scale) && scale > 0 ? scale : 1;
}
