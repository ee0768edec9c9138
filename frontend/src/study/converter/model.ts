// The intermediate document every reader produces and the Markdown writer consumes.

export const FORMAT_IDS = ['doc', 'docx', 'odt', 'pdf', 'ppt', 'pptx', 'rtf', 'epub', 'xlsx', 'ods', 'odp', 'csv'] as const;
export type FormatId = (typeof FORMAT_IDS)[number];

export interface InlineStyle {
  bold?: boolean;
  italic?: boolean;
  strike?: boolean;
  code?: boolean;
}

export interface LinkTarget {
  kind: 'external' | 'relative';
  value: string;
}

export type ImageSource = { kind: 'asset'; assetId: string } | { kind: 'unavailable'; url?: string };

export type Inline =
  | { kind: 'text'; text: string; style: InlineStyle }
  | { kind: 'link'; target: LinkTarget; content: Inline[]; style: InlineStyle }
  | { kind: 'image'; alt: string; source: ImageSource; style: InlineStyle }
  | { kind: 'noteRef'; noteId: string; style: InlineStyle }
  | { kind: 'lineBreak'; style: InlineStyle };

export type BlockKind = 'heading' | 'paragraph' | 'blockQuote' | 'codeBlock' | 'rule' | 'list' | 'table';

export interface Block {
  kind: BlockKind;
  level: number;
  anchor?: string;
  content: Inline[];
  list?: List;
  table?: Table;
  lang?: string;
  text?: string;
}

export type MarkerKind = 'bullet' | 'decimal' | 'lowerAlpha' | 'upperAlpha' | 'lowerRoman' | 'upperRoman';

export interface ListItem {
  checked?: boolean;
  markerLabel?: string;
  blocks: Block[];
}

export interface List {
  marker: { kind: MarkerKind };
  start: number;
  items: ListItem[];
}

export interface Cell {
  colSpan: number;
  rowSpan: number;
  blocks: Block[];
}

export type CellSlot = { kind: 'origin'; cell: Cell } | { kind: 'covered'; originRow: number; originCol: number };

export interface Table {
  kind: 'data' | 'layout';
  grid: CellSlot[][];
  headerRows: number;
}

export interface Note {
  id: string;
  kind: 'footnote' | 'endnote';
  blocks: Block[];
}

export interface Asset {
  id: string;
  mediaType: string;
  originPart: string;
  bytes: Uint8Array;
}

export interface ConvertedDocument {
  blocks: Block[];
  notes: Note[];
  assets: Asset[];
  // Parts that were skipped or recovered, in the order met.
  warnings: string[];
}

export const text = (value: string, style: InlineStyle = {}): Inline => ({ kind: 'text', text: value, style });
export const paragraph = (content: Inline[], level = 0): Block => ({ kind: 'paragraph', level, content });
export const heading = (level: number, content: Inline[], anchor?: string): Block =>
  anchor ? { kind: 'heading', level, content, anchor } : { kind: 'heading', level, content };
export const rule = (): Block => ({ kind: 'rule', level: 0, content: [] });

export function inlineText(content: Inline[]): string {
  let out = '';
  for (const item of content) {
    if (item.kind === 'text') out += item.text;
    else if (item.kind === 'link') out += inlineText(item.content);
    else if (item.kind === 'lineBreak') out += '\n';
  }
  return out;
}

export function blocksText(blocks: Block[]): string {
  return blocks
    .map((b) => {
      if (b.kind === 'list') return (b.list?.items ?? []).map((i) => blocksText(i.blocks)).join('\n');
      if (b.kind === 'table') {
        return (b.table?.grid ?? [])
          .map((row) => row.map((s) => (s.kind === 'origin' ? blocksText(s.cell.blocks) : '')).join('\t'))
          .join('\n');
      }
      if (b.kind === 'codeBlock') return b.text ?? '';
      return inlineText(b.content);
    })
    .join('\n');
}

export const isBlank = (content: Inline[]) =>
  content.every((i) => (i.kind === 'text' && i.text.trim() === '') || i.kind === 'lineBreak');

export function emptyDocument(): ConvertedDocument {
  return { blocks: [], notes: [], assets: [], warnings: [] };
}

// Builds a table grid from rows of cells with spans, marking covered slots.
export class GridBuilder {
  readonly grid: (CellSlot | undefined)[][] = [];

  place(row: number, col: number, cell: Cell): void {
    for (let r = row; r < row + cell.rowSpan; r++) {
      const line = (this.grid[r] ??= []);
      for (let c = col; c < col + cell.colSpan; c++) {
        line[c] = r === row && c === col ? { kind: 'origin', cell } : { kind: 'covered', originRow: row, originCol: col };
      }
    }
  }

  // The first column at or after `col` not yet taken in `row`.
  freeColumn(row: number, col: number): number {
    const line = this.grid[row] ?? [];
    while (line[col]) col++;
    return col;
  }

  finish(): CellSlot[][] {
    const width = maxOf(this.grid, (line) => line?.length ?? 0, 0);
    const rows: CellSlot[][] = [];
    for (let r = 0; r < this.grid.length; r++) {
      const line = this.grid[r] ?? [];
      const out: CellSlot[] = [];
      for (let c = 0; c < width; c++) out.push(line[c] ?? { kind: 'origin', cell: { colSpan: 1, rowSpan: 1, blocks: [] } });
      rows.push(out);
    }
    return rows;
  }
}

export const MARKDOWN_IMAGE_TYPES = new Set(['image/jpeg', 'image/png', 'image/emf', 'image/x-emf', 'image/wmf', 'image/x-wmf']);

export function mediaTypeFromName(name: string): string | undefined {
  const ext = name.toLowerCase().split('.').pop() ?? '';
  return (
    { jpg: 'image/jpeg', jpeg: 'image/jpeg', jpe: 'image/jpeg', png: 'image/png', emf: 'image/emf', wmf: 'image/wmf', gif: 'image/gif', svg: 'image/svg+xml', tif: 'image/tiff', tiff: 'image/tiff', bmp: 'image/bmp', webp: 'image/webp' } as Record<string, string>
  )[ext];
}

// Largest value of a list that may be too long to spread into Math.max.
export function maxOf<T>(items: readonly T[], value: (item: T) => number, floor = -Infinity): number {
  let best = floor;
  for (const item of items) {
    const v = value(item);
    if (v > best) best = v;
  }
  return best;
}
