// Paints the visible cells of a large sheet on one canvas instead of one
// element per cell.
import type { GridLayout, Viewport, VisibleRange } from './gridGeometry';
import type { SpreadsheetBorderLine, SpreadsheetCellStyle, SpreadsheetPoint, SpreadsheetResolvedBorders } from './workbookTypes';

export interface CanvasPalette {
  background: string;
  text: string;
  grid: string;
  selected: string;
  active: string;
}

export const canvasPalettes: Record<'light' | 'dark', CanvasPalette> = {
  light: { background: '#ffffff', text: '#202124', grid: '#dde1e7', selected: '#edf4ff', active: '#3b82f6' },
  dark: { background: '#17191d', text: '#f3f4f6', grid: '#30343b', selected: '#1d2b40', active: '#3b82f6' },
};

export const defaultBorderColor = '#5f6368';

export function borderLineWidth(line: SpreadsheetBorderLine | undefined): number {
  switch (line?.style) {
    case 'medium':
      return 2;
    case 'thick':
    case 'double':
      return 3;
    default:
      return 1;
  }
}

export interface CanvasCell {
  text: string;
  style: SpreadsheetCellStyle;
  borders: SpreadsheetResolvedBorders;
  selected: boolean;
}

export interface CanvasPaintInput {
  layout: GridLayout;
  view: Viewport;
  range: VisibleRange;
  palette: CanvasPalette;
  active: SpreadsheetPoint;
  cellAt(point: SpreadsheetPoint): CanvasCell;
}

function strokeLine(ctx: CanvasRenderingContext2D, line: SpreadsheetBorderLine, fill: string, x1: number, y1: number, x2: number, y2: number) {
  ctx.save();
  const horizontal = y1 === y2;
  if (line.style === 'none') {
    ctx.strokeStyle = fill;
    ctx.lineWidth = 2;
  } else {
    ctx.strokeStyle = line.color ?? defaultBorderColor;
    ctx.lineWidth = line.style === 'double' ? 1 : borderLineWidth(line);
    if (line.style === 'dashed') ctx.setLineDash([3, 2]);
  }
  const offsets = line.style === 'double' ? [-1, 1] : [0];
  for (const offset of offsets) {
    ctx.beginPath();
    ctx.moveTo(x1 + (horizontal ? 0 : offset), y1 + (horizontal ? offset : 0));
    ctx.lineTo(x2 + (horizontal ? 0 : offset), y2 + (horizontal ? offset : 0));
    ctx.stroke();
  }
  ctx.restore();
}

export function paintGridCanvas(ctx: CanvasRenderingContext2D, input: CanvasPaintInput): void {
  const { layout, view, range, palette } = input;
  const { rowHeight, headerWidth } = layout;
  ctx.fillStyle = palette.background;
  ctx.fillRect(0, 0, view.width, view.height);
  const fontSize = Math.max(10, rowHeight * 0.4);
  for (let row = range.startRow; row <= range.endRow; row++) {
    const y = (row + 1) * rowHeight - view.scrollTop;
    for (let column = range.startColumn; column <= range.endColumn; column++) {
      const x = headerWidth + layout.offsets[column] - view.scrollLeft;
      const width = layout.widths[column];
      const cell = input.cellAt({ row, column });
      const fill = cell.style.fillColor ?? (cell.selected ? palette.selected : palette.background);
      ctx.fillStyle = fill;
      ctx.fillRect(x, y, width, rowHeight);
      ctx.strokeStyle = palette.grid;
      ctx.lineWidth = 1;
      ctx.strokeRect(x + 0.5, y + 0.5, width, rowHeight);
      if (cell.text) {
        ctx.save();
        ctx.beginPath();
        ctx.rect(x, y, width, rowHeight);
        ctx.clip();
        ctx.fillStyle = cell.style.textColor ?? palette.text;
        ctx.font = `${cell.style.italic ? 'italic ' : ''}${cell.style.bold ? '700 ' : ''}${fontSize}px "Nunito Sans", sans-serif`;
        ctx.textBaseline = 'middle';
        const align = cell.style.align ?? 'left';
        ctx.textAlign = align;
        const textX = align === 'center' ? x + width / 2 : align === 'right' ? x + width - 7 : x + 7;
        ctx.fillText(cell.text, textX, y + rowHeight / 2);
        if (cell.style.underline) {
          const measured = ctx.measureText(cell.text).width;
          const startX = align === 'center' ? textX - measured / 2 : align === 'right' ? textX - measured : textX;
          ctx.fillRect(startX, y + rowHeight * 0.72, measured, 1);
        }
        ctx.restore();
      }
      const { top, right, bottom, left } = cell.borders;
      if (top) strokeLine(ctx, top, fill, x, y, x + width, y);
      if (bottom) strokeLine(ctx, bottom, fill, x, y + rowHeight, x + width, y + rowHeight);
      if (left) strokeLine(ctx, left, fill, x, y, x, y + rowHeight);
      if (right) strokeLine(ctx, right, fill, x + width, y, x + width, y + rowHeight);
    }
  }
  const { row, column } = input.active;
  if (row >= range.startRow && row <= range.endRow && column >= range.startColumn && column <= range.endColumn) {
    ctx.strokeStyle = palette.active;
    ctx.lineWidth = 2;
    ctx.strokeRect(headerWidth + layout.offsets[column] - view.scrollLeft + 1, (row + 1) * rowHeight - view.scrollTop + 1, layout.widths[column] - 2, rowHeight - 2);
  }
}
