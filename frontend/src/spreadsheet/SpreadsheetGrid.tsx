// The virtualised grid: headers, the visible cells (elements, or one canvas
// for large sheets) and the floating cell input.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { columnIndexToLabel, normalizeSelection, pointToAddress } from './addresses';
import type { FormulaReference } from './cellEditing';
import { borderLineWidth, canvasPalettes, defaultBorderColor, paintGridCanvas, type CanvasCell } from './gridCanvas';
import type { GridLayout, Viewport, VisibleRange } from './gridGeometry';
import type { SpreadsheetBorderLine, SpreadsheetCellStyle, SpreadsheetPoint, SpreadsheetResolvedBorders, SpreadsheetSelection } from './workbookTypes';

export interface GridCellView {
  text: string;
  style: SpreadsheetCellStyle;
  borders: SpreadsheetResolvedBorders;
}

export interface SpreadsheetGridProps {
  layout: GridLayout;
  view: Viewport;
  range: VisibleRange;
  renderer: 'dom' | 'canvas';
  theme: 'light' | 'dark';
  selection: SpreadsheetSelection;
  references: FormulaReference[];
  activeReference?: { from: number; to: number };
  editing: boolean;
  cellView(point: SpreadsheetPoint): GridCellView;
  cellInput?: ReactNode;
  editOrigin?: SpreadsheetPoint;
  onSelectColumn(column: number): void;
  onSelectRow(row: number): void;
  onSelectAll(): void;
}

function borderCss(line: SpreadsheetBorderLine | undefined): string | undefined {
  if (!line) return undefined;
  if (line.style === 'none') return '1px solid transparent';
  const kind = line.style === 'dashed' ? 'dashed' : line.style === 'double' ? 'double' : 'solid';
  return `${borderLineWidth(line)}px ${kind} ${line.color ?? defaultBorderColor}`;
}

function cellStyle(base: CSSProperties, cell: GridCellView): CSSProperties {
  const { style, borders } = cell;
  return {
    ...base,
    background: style.fillColor,
    color: style.textColor,
    fontWeight: style.bold ? 700 : undefined,
    fontStyle: style.italic ? 'italic' : undefined,
    textDecoration: style.underline ? 'underline' : undefined,
    textAlign: style.align,
    borderTop: borderCss(borders.top),
    borderRight: borderCss(borders.right),
    borderBottom: borderCss(borders.bottom),
    borderLeft: borderCss(borders.left),
  };
}

export function SpreadsheetGrid(props: SpreadsheetGridProps) {
  const { layout, view, range, selection, references, editing } = props;
  const bounds = normalizeSelection(selection);
  const active = selection.anchor;
  const canvas = useRef<HTMLCanvasElement>(null);
  const isSelected = (p: SpreadsheetPoint) =>
    p.row >= bounds.startRow && p.row <= bounds.endRow && p.column >= bounds.startColumn && p.column <= bounds.endColumn;

  // The canvas is painted once per render: a face of the typeface that arrives
  // after the paint (bold, italic, another script) needs another one.
  const [, setFontsLoaded] = useState(0);
  useEffect(() => {
    const fonts = props.renderer === 'canvas' ? document.fonts : undefined;
    if (!fonts) return;
    const repaint = () => setFontsLoaded((n) => n + 1);
    fonts.addEventListener('loadingdone', repaint);
    return () => fonts.removeEventListener('loadingdone', repaint);
  }, [props.renderer]);

  useLayoutEffect(() => {
    if (props.renderer !== 'canvas') return;
    const element = canvas.current;
    const ctx = element?.getContext('2d');
    if (!element || !ctx) return;
    const ratio = window.devicePixelRatio || 1;
    element.width = Math.round(view.width * ratio);
    element.height = Math.round(view.height * ratio);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    paintGridCanvas(ctx, {
      layout,
      view,
      range,
      palette: canvasPalettes[props.theme],
      active,
      cellAt: (point): CanvasCell => ({ ...props.cellView(point), selected: isSelected(point) }),
    });
  });

  const rows: number[] = [];
  for (let row = range.startRow; row <= range.endRow; row++) rows.push(row);
  const columns: number[] = [];
  for (let column = range.startColumn; column <= range.endColumn; column++) columns.push(column);
  const { rowHeight, headerWidth } = layout;

  const cells: ReactNode[] = [];
  if (props.renderer === 'dom') {
    for (const row of rows) {
      for (const column of columns) {
        const point = { row, column };
        const address = pointToAddress(point);
        const cell = props.cellView(point);
        const refIndex = references.findIndex(
          (ref) =>
            row >= Math.min(ref.start.row, ref.end.row) &&
            row <= Math.max(ref.start.row, ref.end.row) &&
            column >= Math.min(ref.start.column, ref.end.column) &&
            column <= Math.max(ref.start.column, ref.end.column),
        );
        const ref = refIndex >= 0 ? references[refIndex] : undefined;
        const edge = (value: boolean) => (ref ? String(value) : undefined);
        cells.push(
          <div
            key={address}
            className="nuvra-sheet__cell"
            data-cell-address={address}
            data-selected={String(isSelected(point))}
            data-active={String(row === active.row && column === active.column)}
            data-reference-color={ref ? String(ref.colorIndex) : undefined}
            data-reference-active={ref ? String(props.activeReference?.from === ref.from) : undefined}
            data-reference-top={edge(ref ? row === Math.min(ref.start.row, ref.end.row) : false)}
            data-reference-bottom={edge(ref ? row === Math.max(ref.start.row, ref.end.row) : false)}
            data-reference-left={edge(ref ? column === Math.min(ref.start.column, ref.end.column) : false)}
            data-reference-right={edge(ref ? column === Math.max(ref.start.column, ref.end.column) : false)}
            data-error={String(cell.text.startsWith('#'))}
            style={cellStyle(
              { left: headerWidth + layout.offsets[column], top: (row + 1) * rowHeight, width: layout.widths[column], height: rowHeight },
              cell,
            )}
          >
            {cell.text}
          </div>,
        );
      }
    }
  }

  const origin = props.editOrigin;
  return (
    <div className="nuvra-sheet__sizer" style={{ width: layout.totalWidth, height: layout.totalHeight }} data-grid-renderer={props.renderer}>
      {props.renderer === 'canvas' ? (
        <div className="nuvra-sheet__canvas-anchor">
          <canvas ref={canvas} style={{ width: view.width, height: view.height }} aria-hidden="true" />
        </div>
      ) : null}
      <div className="nuvra-sheet__column-headers" style={{ width: layout.totalWidth, height: rowHeight }}>
        <button
          type="button"
          className="nuvra-sheet__corner"
          aria-label="Seleccionar toda la hoja"
          title="Seleccionar toda la hoja"
          disabled={editing}
          style={{ width: headerWidth, height: rowHeight }}
          onClick={props.onSelectAll}
        />
        {columns.map((column) => (
          <button
            type="button"
            key={column}
            className="nuvra-sheet__header"
            data-selected={String(column >= bounds.startColumn && column <= bounds.endColumn)}
            disabled={editing}
            style={{ left: headerWidth + layout.offsets[column], width: layout.widths[column], height: rowHeight }}
            onClick={() => props.onSelectColumn(column)}
          >
            {columnIndexToLabel(column)}
          </button>
        ))}
      </div>
      <div className="nuvra-sheet__row-headers" style={{ width: headerWidth, height: layout.totalHeight - rowHeight }}>
        {rows.map((row) => (
          <button
            type="button"
            key={row}
            className="nuvra-sheet__header"
            data-selected={String(row >= bounds.startRow && row <= bounds.endRow)}
            disabled={editing}
            style={{ top: row * rowHeight, width: headerWidth, height: rowHeight }}
            onClick={() => props.onSelectRow(row)}
          >
            {row + 1}
          </button>
        ))}
      </div>
      {cells}
      {origin && props.cellInput ? (
        <div
          className="nuvra-sheet__cell-editor"
          style={{ left: headerWidth + (layout.offsets[origin.column] ?? 0), top: (origin.row + 1) * rowHeight, minWidth: layout.widths[origin.column], height: rowHeight }}
        >
          {props.cellInput}
        </div>
      ) : null}
    </div>
  );
}
