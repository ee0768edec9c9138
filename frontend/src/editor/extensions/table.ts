// Tables: row attributes, cell widths, and a view that draws proportional
// columns and lets the user drag column boundaries and row heights.
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorView, NodeView, ViewMutationRecord } from '@tiptap/pm/view';
import { columnRatios, displayScale, dragColumnBoundary, widthsFromRatios, type CellSpan } from './tableGeometry';

const HIT = 5;
const MIN_ROW = 28;

function rowsOf(node: PMNode): CellSpan[][] {
  const rows: CellSpan[][] = [];
  node.forEach((row) => {
    const cells: CellSpan[] = [];
    row.forEach((cell) => cells.push({ colspan: cell.attrs.colspan as number, colwidth: cell.attrs.colwidth as (number | null)[] | null }));
    rows.push(cells);
  });
  return rows;
}

export class NuvraTableView implements NodeView {
  dom: HTMLDivElement;
  contentDOM: HTMLTableSectionElement;
  private table: HTMLTableElement;
  private colgroup: HTMLTableColElement;
  private guide: HTMLDivElement;
  private ratios: number[] = [];
  private readonly minWidth: number;
  private drag: { axis: 'column' | 'row'; index: number; start: number; value: number; startHeight?: number } | null = null;

  constructor(
    private node: PMNode,
    cellMinWidth: number,
    private view: EditorView,
    private getPos?: () => number | undefined,
  ) {
    this.minWidth = Math.max(16, cellMinWidth, 64);
    this.dom = document.createElement('div');
    this.dom.className = 'nuvra-table-wrapper';
    this.table = document.createElement('table');
    this.table.className = 'nuvra-table';
    this.colgroup = document.createElement('colgroup');
    this.contentDOM = document.createElement('tbody');
    this.table.append(this.colgroup, this.contentDOM);
    this.guide = document.createElement('div');
    this.guide.className = 'nuvra-table-guide';
    this.guide.contentEditable = 'false';
    this.guide.setAttribute('aria-hidden', 'true');
    this.dom.append(this.table, this.guide);
    this.render();
    this.dom.addEventListener('mousemove', this.onHover);
    this.dom.addEventListener('mousedown', this.onDown);
  }

  private render() {
    this.ratios = columnRatios(rowsOf(this.node));
    this.colgroup.replaceChildren(
      ...this.ratios.map((r) => {
        const col = document.createElement('col');
        col.style.width = `${(r * 100).toFixed(4)}%`;
        return col;
      }),
    );
  }

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    this.node = node;
    this.render();
    return true;
  }

  ignoreMutation(mutation: ViewMutationRecord): boolean {
    if (mutation.type === 'selection') return false;
    const target = mutation.target as Node;
    if (mutation.type === 'attributes' && (target as HTMLElement).tagName === 'TR') return true;
    return !this.contentDOM.contains(target) || target === this.colgroup || this.colgroup.contains(target);
  }

  private scale(): number {
    return displayScale(this.table.getBoundingClientRect().width, this.table.offsetWidth);
  }

  private hit(event: MouseEvent): { axis: 'column' | 'row'; index: number } | null {
    const rect = this.table.getBoundingClientRect();
    const x = event.clientX - rect.left;
    const y = event.clientY - rect.top;
    if (y >= 0 && y <= rect.height && x >= -HIT && x <= rect.width + HIT) {
      let edge = 0;
      for (let k = 0; k < this.ratios.length - 1; k++) {
        edge += this.ratios[k] * rect.width;
        if (Math.abs(x - edge) <= HIT) return { axis: 'column', index: k };
      }
    }
    const rows = Array.from(this.contentDOM.children).filter((r) => !(r as HTMLElement).dataset.pageFlowArtifact);
    for (let i = 0; i < rows.length; i++) {
      const bottom = rows[i].getBoundingClientRect().bottom;
      if (Math.abs(event.clientY - bottom) <= HIT && x >= 0 && x <= rect.width) return { axis: 'row', index: i };
    }
    return null;
  }

  private onHover = (event: MouseEvent) => {
    if (this.drag) return;
    const hit = this.hit(event);
    this.dom.classList.toggle('nuvra-table-column-resize-cursor', hit?.axis === 'column');
    this.dom.classList.toggle('nuvra-table-row-resize-cursor', hit?.axis === 'row');
  };

  private showGuide(axis: 'column' | 'row', offset: number) {
    this.guide.dataset.axis = axis;
    const s = this.guide.style;
    s.position = 'absolute';
    s.background = 'var(--nuvra-accent, #2b5c9a)';
    s.pointerEvents = 'none';
    if (axis === 'column') Object.assign(s, { left: `${offset - 1}px`, top: '0', width: '2px', height: `${this.table.offsetHeight}px` });
    else Object.assign(s, { left: '0', top: `${offset - 1}px`, height: '2px', width: `${this.table.offsetWidth}px` });
  }

  private hideGuide() {
    delete this.guide.dataset.axis;
  }

  private onDown = (event: MouseEvent) => {
    if (event.button !== 0 || !this.view.editable) return;
    const hit = this.hit(event);
    if (!hit) return;
    event.preventDefault();
    const rect = this.table.getBoundingClientRect();
    if (hit.axis === 'column') {
      this.drag = { axis: 'column', index: hit.index, start: event.clientX, value: NaN };
    } else {
      const row = this.contentDOM.children[hit.index] as HTMLElement;
      const height = row.getBoundingClientRect().height;
      this.drag = { axis: 'row', index: hit.index, start: event.clientY, value: height / this.scale(), startHeight: height / this.scale() };
    }
    const move = (e: MouseEvent) => {
      if (!this.drag) return;
      if (this.drag.axis === 'column') {
        const next = dragColumnBoundary(this.ratios, this.drag.index, rect.width, e.clientX - rect.left, this.minWidth, this.scale());
        this.drag.value = next.slice(0, this.drag.index + 1).reduce((a, b) => a + b, 0) * rect.width;
        this.showGuide('column', this.drag.value);
      } else {
        const rowRect = (this.contentDOM.children[this.drag.index] as HTMLElement).getBoundingClientRect();
        this.drag.value = Math.max(MIN_ROW, Math.round((e.clientY - rowRect.top) / this.scale()));
        this.showGuide('row', rowRect.top - rect.top + this.drag.value * this.scale());
      }
    };
    const finish = (commit: boolean) => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      window.removeEventListener('keydown', key);
      const drag = this.drag;
      this.drag = null;
      this.hideGuide();
      if (commit && drag) this.commit(drag, rect.width);
    };
    const up = () => finish(true);
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') finish(false);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
    window.addEventListener('keydown', key);
  };

  private commit(drag: NonNullable<NuvraTableView['drag']>, renderedWidth: number) {
    const pos = this.getPos?.();
    if (pos === undefined || !Number.isFinite(drag.value)) return;
    const tr = this.view.state.tr;
    if (drag.axis === 'column') {
      const next = dragColumnBoundary(this.ratios, drag.index, renderedWidth, drag.value, this.minWidth, this.scale());
      if (next[drag.index] === this.ratios[drag.index]) return;
      const widths = widthsFromRatios(next, this.table.offsetWidth);
      this.node.forEach((row, rowOffset) => {
        let column = 0;
        row.forEach((cell, cellOffset) => {
          const span = Math.max(1, (cell.attrs.colspan as number) || 1);
          const cellPos = pos + 1 + rowOffset + 1 + cellOffset;
          tr.setNodeAttribute(cellPos, 'colwidth', widths.slice(column, column + span));
          column += span;
        });
      });
    } else {
      if (Math.abs(drag.value - (drag.startHeight ?? 0)) < 1) return;
      let rowPos = -1;
      this.node.forEach((_row, offset, index) => {
        if (index === drag.index) rowPos = pos + 1 + offset;
      });
      if (rowPos < 0) return;
      tr.setNodeAttribute(rowPos, 'rowheight', drag.value);
    }
    this.view.dispatch(tr);
  }

  destroy() {
    this.dom.removeEventListener('mousemove', this.onHover);
    this.dom.removeEventListener('mousedown', this.onDown);
  }
}

export const NuvraTable = Table.extend({
  addNodeView() {
    return ({ node, view, getPos }) => new NuvraTableView(node, this.options.cellMinWidth, view, getPos as () => number | undefined);
  },
}).configure({ resizable: false, cellMinWidth: 64, allowTableNodeSelection: false });

export const NuvraTableRow = TableRow.extend({
  addAttributes() {
    return {
      ...this.parent?.(),
      rowheight: {
        default: null,
        parseHTML: (el: HTMLElement) => {
          const n = parseFloat(el.getAttribute('data-row-height') ?? el.style.height ?? '');
          return n > 0 ? Math.round(n) : null;
        },
        renderHTML: (attrs: Record<string, unknown>) =>
          typeof attrs.rowheight === 'number' && attrs.rowheight > 0
            ? { 'data-row-height': String(attrs.rowheight), style: `height: ${attrs.rowheight}px` }
            : {},
      },
      allowBreakAcrossPages: {
        default: true,
        parseHTML: (el: HTMLElement) => el.getAttribute('data-allow-break-across-pages') !== 'false',
        renderHTML: (attrs: Record<string, unknown>) => (attrs.allowBreakAcrossPages === false ? { 'data-allow-break-across-pages': 'false' } : {}),
      },
      repeatHeader: {
        default: false,
        parseHTML: (el: HTMLElement) => el.getAttribute('data-repeat-header') === 'true' || Array.from(el.children).some((c) => c.tagName === 'TH'),
        renderHTML: (attrs: Record<string, unknown>) => (attrs.repeatHeader === true ? { 'data-repeat-header': 'true' } : {}),
      },
    };
  },
});

export { TableCell as NuvraTableCell, TableHeader as NuvraTableHeader };
