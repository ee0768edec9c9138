// Excel workbooks (SpreadsheetML packages): each sheet becomes a heading and a table.
import { formulaFromWorkbook } from '../../../spreadsheet/excelFormulas';
import type { ReadContext } from '../context';
import { malformed, missingPart, unsupported } from '../errors';
import { GridBuilder, heading, text, type Block } from '../model';
import { findRel, openPackage, relationships, skippable, xmlPart, type Relationship } from '../package';
import { attr, child, descendants, elements, textOf, type XElement } from '../xml';
import type { ZipPackage } from '../zip';

const MAX_COLUMNS = 16384;
const MAX_ROWS = 1048576;

export function cellRef(ref: string): { row: number; col: number } | undefined {
  const m = /^\$?([A-Z]{1,3})\$?(\d{1,7})$/i.exec(ref.trim());
  if (!m) return undefined;
  let col = 0;
  for (const ch of m[1].toUpperCase()) col = col * 26 + (ch.charCodeAt(0) - 64);
  const row = Number(m[2]);
  if (col > MAX_COLUMNS || row < 1 || row > MAX_ROWS) return undefined;
  return { row: row - 1, col: col - 1 };
}

const BUILTIN_DATE_FORMATS = new Set([14, 15, 16, 17, 18, 19, 20, 21, 22, 45, 46, 47]);

function isDateFormat(code: string): boolean {
  const bare = code.replace(/"[^"]*"|\[[^\]]*\]|\\./g, '');
  return /[dmyhs]/i.test(bare) && !/^(general|0|#)/i.test(bare);
}

function serialDate(serial: number, withTime: boolean): string {
  const ms = Math.round((serial - 25569) * 86400000);
  const iso = new Date(ms).toISOString();
  return withTime && serial % 1 !== 0 ? iso.slice(0, 16).replace('T', ' ') : iso.slice(0, 10);
}

class XlsxReader {
  private shared: string[] = [];
  private dateStyles: boolean[] = [];

  constructor(private readonly zip: ZipPackage, private readonly ctx: ReadContext) {}

  read(): void {
    const main = findRel(relationships(this.zip, '', this.ctx), 'officeDocument')?.target ?? 'xl/workbook.xml';
    if (main.endsWith('.bin') || (!this.zip.has(main) && this.zip.has('xl/workbook.bin'))) {
      throw unsupported('binary workbooks (.xlsb) are not supported');
    }
    if (!this.zip.has(main)) throw missingPart(main);
    const root = xmlPart(this.zip, main, this.ctx);
    const rels = relationships(this.zip, main, this.ctx);
    const sst = findRel(rels, 'sharedStrings')?.target;
    if (sst) skippable(this.ctx, sst, 'skipping corrupt part', () => this.readShared(sst));
    const styles = findRel(rels, 'styles')?.target;
    if (styles) skippable(this.ctx, styles, 'skipping corrupt part', () => this.readStyles(styles));
    const sheets = root ? descendants(root, 'sheet') : [];
    let read = 0;
    let tried = 0;
    for (const sheet of sheets) {
      const rel = rels.get(attr(sheet, 'r:id') ?? '');
      if (!rel || rel.external || !rel.type.endsWith('/worksheet')) continue;
      tried++;
      const blocks = skippable(this.ctx, rel.target, 'skipping unreadable sheet', () => this.sheet(rel, attr(sheet, 'name') ?? ''));
      if (!blocks) continue;
      read++;
      this.ctx.doc.blocks.push(...blocks);
    }
    if (tried && !read) throw malformed(main, 'no sheet in the workbook could be read');
  }

  private readShared(part: string): void {
    const root = xmlPart(this.zip, part, this.ctx);
    for (const si of root ? descendants(root, 'si') : []) {
      // Phonetic runs (rPh) are reading aids, not cell text.
      this.shared.push(elements(si).filter((e) => e.name !== 'rPh' && e.name !== 'phoneticPr').map(textOf).join(''));
    }
  }

  private readStyles(part: string): void {
    const root = xmlPart(this.zip, part, this.ctx);
    if (!root) return;
    const custom = new Map<number, string>();
    for (const f of descendants(root, 'numFmt')) custom.set(Number(attr(f, 'numFmtId')), attr(f, 'formatCode') ?? '');
    const xfs = descendants(root, 'cellXfs')[0];
    for (const xf of xfs ? elements(xfs, 'xf') : []) {
      const id = Number(attr(xf, 'numFmtId') ?? 0);
      this.dateStyles.push(BUILTIN_DATE_FORMATS.has(id) || (custom.has(id) && isDateFormat(custom.get(id)!)));
    }
  }

  private value(c: XElement): string {
    const type = attr(c, 't') ?? 'n';
    const v = child(c, 'v');
    const raw = v ? textOf(v) : '';
    // A formula saved without its result shows the formula itself, in the
    // function names the sheet shows.
    const f = child(c, 'f');
    if (raw === '' && f && textOf(f).trim()) return formulaFromWorkbook(`=${textOf(f).trim()}`);
    switch (type) {
      case 's':
        return this.shared[Number(raw)] ?? '';
      case 'inlineStr': {
        const is = child(c, 'is');
        return is ? elements(is).filter((e) => e.name !== 'rPh').map(textOf).join('') : '';
      }
      case 'b':
        return raw === '1' || raw.toLowerCase() === 'true' ? 'TRUE' : raw === '' ? '' : 'FALSE';
      case 'str':
      case 'e':
        return raw;
      default: {
        if (raw === '') return '';
        const styled = this.dateStyles[Number(attr(c, 's') ?? 0)];
        const n = Number(raw);
        if (styled && Number.isFinite(n) && n > 0 && n < 2958466) return serialDate(n, true);
        return raw;
      }
    }
  }

  private sheet(rel: Relationship, name: string): Block[] {
    const root = xmlPart(this.zip, rel.target, this.ctx);
    const data = root && descendants(root, 'sheetData')[0];
    if (!root || !data) throw malformed(rel.target, 'sheet has no data');
    const builder = new GridBuilder();
    // Rows and columns that hold nothing are left out, so a cell far away adds one row and one column.
    const rows = new Map<number, Map<number, string>>();
    const usedCols = new Set<number>();
    let nextRow = 0;
    for (const row of elements(data, 'row')) {
      const r = Number(attr(row, 'r') ?? nextRow + 1) - 1;
      if (!(r >= 0 && r < MAX_ROWS)) continue;
      nextRow = r + 1;
      let nextCol = 0;
      for (const c of elements(row, 'c')) {
        const ref = cellRef(attr(c, 'r') ?? '');
        const col = ref ? ref.col : nextCol;
        nextCol = col + 1;
        const value = this.value(c);
        if (value === '') continue;
        let cells = rows.get(r);
        if (!cells) rows.set(r, (cells = new Map()));
        cells.set(col, value);
        usedCols.add(col);
      }
    }
    if (!rows.size) return [];
    const rowOrder = [...rows.keys()].sort((a, b) => a - b);
    const colOrder = [...usedCols].sort((a, b) => a - b);
    const rowIndex = new Map(rowOrder.map((r, i) => [r, i]));
    const colIndex = new Map(colOrder.map((c, i) => [c, i]));
    this.ctx.budget.chargeCells(rowOrder.length * colOrder.length, 'span');
    // Merged ranges span the kept rows and columns they cover.
    const merges: { r0: number; c0: number; r1: number; c1: number }[] = [];
    for (const m of descendants(root, 'mergeCell')) {
      const [a, b] = (attr(m, 'ref') ?? '').split(':');
      const from = cellRef(a ?? '');
      const to = cellRef(b ?? a ?? '');
      if (!from || !to) continue;
      const r0 = rowIndex.get(from.row);
      const c0 = colIndex.get(from.col);
      if (r0 === undefined || c0 === undefined) continue;
      const r1 = Math.max(r0, lastAtOrBelow(rowOrder, to.row));
      const c1 = Math.max(c0, lastAtOrBelow(colOrder, to.col));
      if (r1 > r0 || c1 > c0) merges.push({ r0, c0, r1, c1 });
    }
    // Overlapping ranges in a damaged file: the first one wins.
    for (const m of merges) {
      if (builder.grid[m.r0]?.[m.c0]) continue;
      builder.place(m.r0, m.c0, { colSpan: m.c1 - m.c0 + 1, rowSpan: m.r1 - m.r0 + 1, blocks: [para(rows.get(rowOrder[m.r0])?.get(colOrder[m.c0]) ?? '')] });
    }
    for (const [r, cells] of rows) {
      for (const [c, value] of cells) {
        const ri = rowIndex.get(r)!;
        const ci = colIndex.get(c)!;
        if (builder.grid[ri]?.[ci]) continue;
        builder.place(ri, ci, { colSpan: 1, rowSpan: 1, blocks: [para(value)] });
      }
    }
    // Fill every slot so the grid is complete.
    for (let ri = 0; ri < rowOrder.length; ri++) {
      for (let ci = 0; ci < colOrder.length; ci++) if (!builder.grid[ri]?.[ci]) builder.place(ri, ci, { colSpan: 1, rowSpan: 1, blocks: [] });
    }
    return [heading(2, [text(name)]), { kind: 'table', level: 0, content: [], table: { kind: 'data', grid: builder.finish(), headerRows: 1 } }];
  }
}

// Index of the last sorted value not above the limit (-1 when none).
function lastAtOrBelow(sorted: number[], limit: number): number {
  let lo = 0;
  let hi = sorted.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (sorted[mid] <= limit) { found = mid; lo = mid + 1; } else hi = mid - 1;
  }
  return found;
}

const para = (value: string): Block => ({ kind: 'paragraph', level: 0, content: value === '' ? [] : [text(value)] });

export function readXlsx(bytes: Uint8Array, ctx: ReadContext): void {
  new XlsxReader(openPackage(bytes, ctx), ctx).read();
}
