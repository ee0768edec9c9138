// OpenDocument text, spreadsheets and presentations (content.xml with its styles).
import type { ReadContext } from './context';
import { encrypted, malformed, missingPart } from './errors';
import { GridBuilder, heading, isBlank, mediaTypeFromName, rule, text, type Block, type Cell, type Inline, type InlineStyle, type MarkerKind } from './model';
import { openPackage, resolvePart, skippable, xmlPart } from './package';
import { attr, child, descendants, elements, type XElement, type XNode } from './xml';
import type { ZipPackage } from './zip';
import type { FormatId } from './model';

interface TextStyle {
  parent?: string;
  style: InlineStyle;
  kind?: 'code' | 'quote';
  outline?: number;
}

interface ListLevel {
  marker: MarkerKind;
  start: number;
}

const NUM_FORMATS: Record<string, MarkerKind> = { '1': 'decimal', a: 'lowerAlpha', A: 'upperAlpha', i: 'lowerRoman', I: 'upperRoman' };

class OdfReader {
  private styles = new Map<string, TextStyle>();
  private listStyles = new Map<string, Map<number, ListLevel>>();
  private listCounters = new Map<string, number>();
  private lastListStyle?: string;

  constructor(private readonly zip: ZipPackage, private readonly ctx: ReadContext) {}

  read(): void {
    const manifest = this.zip.readText('META-INF/manifest.xml');
    if (manifest && /<manifest:encryption-data\b/.test(manifest)) throw encrypted('the document is password-protected');
    if (!this.zip.has('content.xml')) throw missingPart('content.xml');
    if (this.zip.has('styles.xml')) skippable(this.ctx, 'styles.xml', 'skipping corrupt part', () => this.readStyles(xmlPart(this.zip, 'styles.xml', this.ctx)!));
    const root = xmlPart(this.zip, 'content.xml', this.ctx)!;
    this.readStyles(root);
    const body = descendants(root, 'body')[0];
    const text = body && child(body, 'text');
    const sheet = body && child(body, 'spreadsheet');
    const slides = body && child(body, 'presentation');
    if (text) this.ctx.doc.blocks.push(...this.blocks(elements(text)));
    else if (sheet) this.spreadsheet(sheet);
    else if (slides) this.presentation(slides);
    else throw malformed('content.xml', 'no recognized office body (text, spreadsheet, or presentation)');
  }

  private readStyles(root: XElement): void {
    for (const s of descendants(root, 'style')) {
      const name = attr(s, 'style:name');
      if (!name) continue;
      const props = child(s, 'text-properties');
      const style: InlineStyle = {};
      if (props) {
        if (/^(bold|[6-9]00)$/.test(attr(props, 'fo:font-weight') ?? '')) style.bold = true;
        if (/^(italic|oblique)$/.test(attr(props, 'fo:font-style') ?? '')) style.italic = true;
        const strike = attr(props, 'style:text-line-through-style');
        if (strike && strike !== 'none') style.strike = true;
      }
      const display = (attr(s, 'style:display-name') ?? name).toLowerCase().replace(/_20_/g, ' ');
      const kind = /preformatted|source text|^code/.test(display) ? 'code' : /^quotations?$/.test(display) ? 'quote' : undefined;
      const outline = Number(attr(s, 'style:default-outline-level') ?? 0) || undefined;
      this.styles.set(name, { parent: attr(s, 'style:parent-style-name'), style, kind, outline });
    }
    for (const ls of descendants(root, 'list-style')) {
      const name = attr(ls, 'style:name');
      if (!name) continue;
      const levels = new Map<number, ListLevel>();
      for (const lvl of elements(ls)) {
        const level = Number(attr(lvl, 'text:level') ?? 1) - 1;
        if (lvl.name === 'list-level-style-number') {
          const fmt = attr(lvl, 'style:num-format') ?? '1';
          levels.set(level, { marker: fmt === '' ? 'bullet' : NUM_FORMATS[fmt] ?? 'decimal', start: Number(attr(lvl, 'text:start-value') ?? 1) || 1 });
        } else levels.set(level, { marker: 'bullet', start: 1 });
      }
      this.listStyles.set(name, levels);
    }
  }

  private styleChain(name: string | undefined): TextStyle[] {
    const out: TextStyle[] = [];
    const seen = new Set<string>();
    while (name && !seen.has(name) && out.length < 32) {
      seen.add(name);
      const s = this.styles.get(name);
      if (!s) break;
      out.push(s);
      name = s.parent;
    }
    return out;
  }

  private inlineStyle(name: string | undefined, base: InlineStyle): InlineStyle {
    const merged = { ...base };
    for (const s of this.styleChain(name).reverse()) Object.assign(merged, s.style);
    return merged;
  }

  blocks(nodes: XElement[], listStyle?: string, depth = 0): Block[] {
    const out: Block[] = [];
    for (const el of nodes) {
      switch (el.name) {
        case 'h': {
          const extra: Block[] = [];
          const content = this.inlines(el.children, this.inlineStyle(attr(el, 'text:style-name'), {}), extra);
          const level = Number(attr(el, 'text:outline-level') ?? 1) || 1;
          if (!isBlank(content)) out.push(withAnchor({ kind: 'heading', level, content }, el));
          out.push(...extra);
          break;
        }
        case 'p': {
          const extra: Block[] = [];
          const styleName = attr(el, 'text:style-name');
          const chain = this.styleChain(styleName);
          const content = this.inlines(el.children, this.inlineStyle(styleName, {}), extra);
          const kind = chain.find((s) => s.kind)?.kind;
          if (!isBlank(content) || content.some((i) => i.kind === 'image' || i.kind === 'noteRef')) {
            if (kind === 'code') {
              const last = out[out.length - 1];
              const line = plain(content);
              if (last?.kind === 'codeBlock') last.text += '\n' + line;
              else out.push({ kind: 'codeBlock', level: 0, content: [], text: line });
            } else out.push(withAnchor({ kind: kind === 'quote' ? 'blockQuote' : 'paragraph', level: 0, content }, el));
          }
          out.push(...extra);
          break;
        }
        case 'list':
          out.push(...this.list(el, listStyle, depth));
          break;
        case 'table':
          out.push(...this.table(el, false));
          break;
        case 'section':
        case 'index-body':
        case 'table-of-content':
        case 'illustration-index':
        case 'alphabetical-index':
        case 'user-index':
        case 'bibliography':
        case 'object-index':
        case 'table-index':
        case 'soft-page-break':
        case 'text-box':
          out.push(...this.blocks(elements(el), listStyle, depth));
          break;
        case 'frame':
        case 'a': {
          const extra: Block[] = [];
          const content = this.inlines([el], {}, extra);
          if (!isBlank(content) || content.some((i) => i.kind === 'image')) out.push({ kind: 'paragraph', level: 0, content });
          out.push(...extra);
          break;
        }
      }
    }
    return out;
  }

  private list(el: XElement, inherited: string | undefined, depth: number): Block[] {
    const styleName = attr(el, 'text:style-name') ?? inherited;
    const level = this.listStyles.get(styleName ?? '')?.get(Math.min(depth, 9)) ?? { marker: 'bullet' as MarkerKind, start: 1 };
    const continues = attr(el, 'text:continue-numbering') === 'true' || attr(el, 'text:continue-list') !== undefined;
    const key = `${styleName ?? ''}:${depth}`;
    let next = continues && depth === 0 && this.lastListStyle === styleName ? (this.listCounters.get(key) ?? level.start - 1) + 1 : level.start;
    const start = Number(attr(elements(el, 'list-item')[0], 'text:start-value') ?? next) || next;
    next = start;
    const items = [];
    for (const item of elements(el)) {
      if (item.name !== 'list-item' && item.name !== 'list-header') continue;
      const restart = attr(item, 'text:start-value');
      if (restart !== undefined && item !== elements(el, 'list-item')[0]) next = Number(restart) || next;
      const blocks = this.blocks(elements(item), styleName, depth + 1);
      if (!blocks.length) continue;
      items.push({ blocks });
      if (item.name === 'list-item') next++;
    }
    if (depth === 0) {
      this.listCounters.set(key, next - 1);
      this.lastListStyle = styleName;
    }
    if (!items.length) return [];
    return [{ kind: 'list', level: depth, content: [], list: { marker: { kind: level.marker }, start, items } }];
  }

  private inlines(nodes: XNode[], style: InlineStyle, extra: Block[]): Inline[] {
    const out: Inline[] = [];
    for (const n of nodes) {
      if (typeof n === 'string') {
        const value = n.replace(/[ \t\r\n]+/g, ' ');
        if (value) out.push({ kind: 'text', text: value, style });
        continue;
      }
      switch (n.name) {
        case 'span':
          out.push(...this.inlines(n.children, this.inlineStyle(attr(n, 'text:style-name'), style), extra));
          break;
        case 'a': {
          const href = attr(n, 'xlink:href') ?? '';
          const content = this.inlines(n.children, style, extra);
          if (href) out.push({ kind: 'link', target: { kind: /^[a-z][a-z0-9+.-]*:/i.test(href) ? 'external' : 'relative', value: href }, content, style: {} });
          else out.push(...content);
          break;
        }
        case 's':
          out.push({ kind: 'text', text: ' '.repeat(Math.max(1, Math.min(Number(attr(n, 'text:c') ?? 1) || 1, 8))), style });
          break;
        case 'tab':
          out.push({ kind: 'text', text: '\t', style });
          break;
        case 'line-break':
          out.push({ kind: 'lineBreak', style: {} });
          break;
        case 'note': {
          const id = attr(n, 'text:id') ?? `n${this.ctx.doc.notes.length + 1}`;
          const body = child(n, 'note-body');
          const kind = attr(n, 'text:note-class') === 'endnote' ? 'endnote' : 'footnote';
          this.ctx.doc.notes.push({ id, kind, blocks: body ? this.blocks(elements(body)) : [] });
          out.push({ kind: 'noteRef', noteId: id, style: {} });
          break;
        }
        case 'frame': {
          // A table or text box may carry a preview picture beside it; the content is what counts.
          const image = child(n, 'table') || child(n, 'object') ? undefined : child(n, 'image');
          const href = attr(image, 'xlink:href');
          if (href) {
            const alt = [child(n, 'title'), child(n, 'desc')].filter((e): e is XElement => !!e).map((e) => plain(this.inlines(e.children, {}, []))).join(' ').trim();
            if (/^[a-z][a-z0-9+.-]*:/i.test(href)) out.push({ kind: 'image', alt, source: { kind: 'unavailable', url: href }, style: {} });
            else {
              const part = resolvePart('', href);
              const bytes = skippable(this.ctx, part, 'skipping corrupt part', () => this.zip.read(part));
              const inline = this.ctx.image(bytes, attr(image, 'draw:mime-type') ?? mediaTypeFromName(part), part, alt);
              if (inline) out.push(inline);
            }
          }
          const box = child(n, 'text-box');
          if (box) extra.push(...this.blocks(elements(box)));
          const table = child(n, 'table');
          if (table) extra.push(...this.table(table, false));
          break;
        }
        case 'custom-shape':
        case 'rect':
        case 'g':
          extra.push(...this.blocks(elements(n)));
          break;
        case 'annotation':
        case 'note-citation':
        case 'tracked-changes':
        case 'change':
        case 'bookmark':
        case 'bookmark-start':
        case 'bookmark-end':
        case 'soft-page-break':
        case 'reference-mark':
        case 'ruby-text':
          break;
        default:
          out.push(...this.inlines(n.children, style, extra));
      }
    }
    return out;
  }

  // Rows and columns repeated by the file are expanded within the expansion budgets; empty
  // repeated rows and trailing empty cells (how spreadsheets pad to the sheet's edge) are dropped first.
  table(tbl: XElement, spreadsheet: boolean): Block[] {
    type RawCell = { covered: boolean; repeat: number; colSpan: number; rowSpan: number; blocks: Block[]; textBytes: number };
    const rows: { repeat: number; cells: RawCell[]; header: boolean }[] = [];
    const collect = (el: XElement, header: boolean) => {
      for (const r of elements(el)) {
        if (r.name === 'table-header-rows') collect(r, true);
        else if (r.name === 'table-rows' || r.name === 'table-row-group') collect(r, header);
        else if (r.name === 'table-row') {
          const cells: RawCell[] = [];
          for (const c of elements(r)) {
            if (c.name !== 'table-cell' && c.name !== 'covered-table-cell') continue;
            const blocks = c.name === 'table-cell' ? this.cellBlocks(c) : [];
            cells.push({
              covered: c.name === 'covered-table-cell',
              repeat: clampInt(attr(c, 'table:number-columns-repeated'), 1, 16384),
              colSpan: clampInt(attr(c, 'table:number-columns-spanned'), 1, 16384),
              rowSpan: clampInt(attr(c, 'table:number-rows-spanned'), 1, 1048576),
              blocks,
              textBytes: blocks.length ? new TextEncoder().encode(blocksPlain(blocks)).length : 0,
            });
          }
          while (cells.length && !cells[cells.length - 1].covered && !cells[cells.length - 1].blocks.length) cells.pop();
          rows.push({ repeat: clampInt(attr(r, 'table:number-rows-repeated'), 1, 1048576), cells, header });
        }
      }
    };
    collect(tbl, false);
    while (rows.length && !rows[rows.length - 1].cells.length) rows.pop();
    const builder = new GridBuilder();
    let r = 0;
    let headerRows = 0;
    for (const row of rows) {
      const empty = !row.cells.length;
      const times = empty && row.repeat > 1 ? (spreadsheet ? 0 : 1) : row.repeat;
      // Charge the whole expansion before producing any of it.
      if (times && (row.repeat > 1 || row.cells.some((c) => c.repeat > 1))) {
        const width = row.cells.reduce((n, c) => n + c.repeat, 0);
        this.ctx.budget.chargeCells(width * times, 'repeat');
        const once = row.cells.reduce((n, c) => n + c.textBytes, 0);
        const all = row.cells.reduce((n, c) => n + c.textBytes * c.repeat, 0) * times;
        this.ctx.budget.chargeRepeatedText(all - once);
      }
      for (let k = 0; k < times; k++) {
        let col = 0;
        for (const cell of row.cells) {
          for (let j = 0; j < cell.repeat; j++, col++) {
            if (cell.covered) {
              if (builder.grid[r]?.[col]?.kind !== 'covered') throw malformed('content.xml', 'covered table cell without a spanning origin');
              continue;
            }
            if (builder.grid[r]?.[col]) continue;
            if (cell.colSpan > 1 || cell.rowSpan > 1) this.ctx.budget.chargeCells(cell.colSpan * cell.rowSpan - 1, 'span');
            const placed: Cell = { colSpan: cell.colSpan, rowSpan: cell.rowSpan, blocks: cell.blocks };
            builder.place(r, col, placed);
          }
        }
        if (row.header) headerRows++;
        r++;
      }
    }
    const grid = builder.finish();
    if (!grid.length) return [];
    const name = attr(tbl, 'table:name');
    const out: Block[] = spreadsheet && name ? [heading(2, [text(name)])] : [];
    const kind = !spreadsheet && grid[0].length <= 1 ? 'layout' : 'data';
    out.push({ kind: 'table', level: 0, content: [], table: { kind, grid, headerRows: spreadsheet ? Math.max(headerRows, 1) : headerRows } });
    return out;
  }

  private cellBlocks(cell: XElement): Block[] {
    if (attr(cell, 'office:value-type') === 'boolean') {
      const v = (attr(cell, 'office:boolean-value') ?? '').toLowerCase();
      return [{ kind: 'paragraph', level: 0, content: [text(v === 'true' || v === '1' ? 'TRUE' : 'FALSE')] }];
    }
    return this.blocks(elements(cell).filter((e) => e.name !== 'annotation'));
  }

  private spreadsheet(body: XElement): void {
    let tried = 0;
    let read = 0;
    for (const tbl of elements(body, 'table')) {
      tried++;
      const blocks = skippable(this.ctx, `content.xml#${attr(tbl, 'table:name') ?? tried}`, 'skipping unreadable sheet', () => this.table(tbl, true));
      if (!blocks) continue;
      read++;
      this.ctx.doc.blocks.push(...blocks);
    }
    if (tried && !read) throw malformed('content.xml', 'no sheet in the workbook could be read');
  }

  private presentation(body: XElement): void {
    let first = true;
    for (const page of elements(body, 'page')) {
      const blocks = skippable(this.ctx, `content.xml#${attr(page, 'draw:name') ?? ''}`, 'skipping unreadable slide', () => this.slide(page));
      if (!blocks) continue;
      if (!first) this.ctx.doc.blocks.push(rule());
      first = false;
      this.ctx.doc.blocks.push(...blocks);
    }
  }

  private slide(page: XElement): Block[] {
    const out: Block[] = [];
    for (const el of elements(page)) {
      if (el.name === 'notes') {
        for (const frame of descendants(el, 'frame')) {
          const cls = attr(frame, 'presentation:class');
          if (cls && cls !== 'notes') continue;
          for (const b of this.blocks(elements(child(frame, 'text-box') ?? frame))) out.push(b.kind === 'paragraph' ? { ...b, kind: 'blockQuote' } : b);
        }
        continue;
      }
      const cls = attr(el, 'presentation:class');
      if (cls === 'page-number' || cls === 'footer' || cls === 'date-time' || cls === 'header') continue;
      const inner = this.blocks([el]);
      if (cls === 'title' || cls === 'subtitle') {
        const content = inner.flatMap((b) => b.content);
        if (!isBlank(content)) out.push({ kind: cls === 'title' ? 'heading' : 'paragraph', level: cls === 'title' ? 2 : 0, content });
      } else out.push(...inner);
    }
    return out;
  }
}

function withAnchor(block: Block, el: XElement): Block {
  const mark = elements(el).find((e) => e.name === 'bookmark' || e.name === 'bookmark-start');
  const name = attr(mark, 'text:name');
  if (name) block.anchor = name;
  return block;
}

const clampInt = (raw: string | undefined, min: number, max: number) => Math.max(min, Math.min(max, Math.floor(Number(raw ?? min)) || min));

function plain(content: Inline[]): string {
  return content.map((i) => (i.kind === 'text' ? i.text : i.kind === 'lineBreak' ? '\n' : i.kind === 'link' ? plain(i.content) : '')).join('');
}

function blocksPlain(blocks: Block[]): string {
  return blocks.map((b) => (b.kind === 'list' ? (b.list?.items ?? []).map((i) => blocksPlain(i.blocks)).join(' ') : b.text ?? plain(b.content))).join(' ');
}

export function readOdf(bytes: Uint8Array, _format: FormatId, ctx: ReadContext): void {
  new OdfReader(openPackage(bytes, ctx), ctx).read();
}
