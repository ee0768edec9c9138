// XHTML chapters (EPUB) to blocks. Parsed in HTML mode: named character references
// come from the fixed HTML table; nothing a document declares is expanded.
import type { ReadContext } from './context';
import { ListAssembler } from './lists';
import { GridBuilder, isBlank, mediaTypeFromName, type Block, type Inline, type InlineStyle, type MarkerKind } from './model';
import { resolvePart, skippable } from './package';
import { attr, elements, textOf, type XElement, type XNode } from './xml';
import type { ZipPackage } from './zip';

const SKIP = new Set(['head', 'script', 'style', 'template', 'noscript', 'svg', 'math', 'iframe', 'object', 'embed', 'form', 'button', 'select', 'textarea', 'nav']);
const BLOCK = new Set(['p', 'div', 'section', 'article', 'header', 'footer', 'main', 'aside', 'figure', 'figcaption', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'ul', 'ol', 'li', 'table', 'blockquote', 'pre', 'hr', 'dl', 'dt', 'dd', 'body', 'html', 'address', 'center', 'details', 'summary']);
const OL_TYPES: Record<string, MarkerKind> = { '1': 'decimal', a: 'lowerAlpha', A: 'upperAlpha', i: 'lowerRoman', I: 'upperRoman' };

export class HtmlConverter {
  constructor(private readonly zip: ZipPackage, private readonly part: string, private readonly ctx: ReadContext) {}

  blocks(nodes: XNode[]): Block[] {
    const out: Block[] = [];
    let pending: XNode[] = [];
    const flush = () => {
      if (!pending.length) return;
      const extra: Block[] = [];
      const content = this.inlines(pending, {}, extra);
      pending = [];
      if (!isBlank(content) || content.some((i) => i.kind === 'image')) out.push({ kind: 'paragraph', level: 0, content });
      out.push(...extra);
    };
    for (const n of nodes) {
      if (typeof n === 'string' || !BLOCK.has(n.name)) {
        if (typeof n !== 'string' && SKIP.has(n.name)) continue;
        pending.push(n);
        continue;
      }
      flush();
      out.push(...this.block(n));
    }
    flush();
    return out;
  }

  private block(el: XElement): Block[] {
    const id = attr(el, 'id');
    switch (el.name) {
      case 'h1': case 'h2': case 'h3': case 'h4': case 'h5': case 'h6': {
        const extra: Block[] = [];
        const content = this.inlines(el.children, {}, extra);
        const block: Block = { kind: 'heading', level: Number(el.name[1]), content };
        if (id) block.anchor = id;
        return isBlank(content) ? extra : [block, ...extra];
      }
      case 'hr':
        return [{ kind: 'rule', level: 0, content: [] }];
      case 'pre': {
        const code = elements(el, 'code')[0];
        const lang = /(?:^|\s)language-([\w+-]+)/.exec(attr(code, 'class') ?? '')?.[1];
        const block: Block = { kind: 'codeBlock', level: 0, content: [], text: textOf(el).replace(/^\n/, '') };
        if (lang) block.lang = lang;
        return [block];
      }
      case 'blockquote':
        return this.blocks(el.children).map((b) => (b.kind === 'paragraph' ? { ...b, kind: 'blockQuote' } : b));
      case 'ul':
      case 'ol':
        return [this.list(el, 0)];
      case 'table':
        return this.table(el);
      default: {
        const inner = this.blocks(el.children);
        if (id && inner[0] && !inner[0].anchor) inner[0].anchor = id;
        return inner;
      }
    }
  }

  private list(el: XElement, level: number): Block {
    const ordered = el.name === 'ol';
    const marker: MarkerKind = ordered ? OL_TYPES[attr(el, 'type') ?? '1'] ?? 'decimal' : 'bullet';
    const start = ordered ? Number(attr(el, 'start') ?? 1) || 1 : 1;
    const items = elements(el, 'li').map((li) => {
      const box = elements(li, 'input').find((i) => (attr(i, 'type') ?? '').toLowerCase() === 'checkbox');
      const blocks: Block[] = [];
      const lists = new ListAssembler(blocks);
      for (const b of this.blocks(li.children.filter((c) => c !== box && !(typeof c !== 'string' && (c.name === 'ul' || c.name === 'ol'))))) lists.add(b);
      for (const nested of elements(li).filter((c) => c.name === 'ul' || c.name === 'ol')) blocks.push(this.list(nested, level + 1));
      return box ? { blocks, checked: attr(box, 'checked') !== undefined } : { blocks };
    });
    return { kind: 'list', level, content: [], list: { marker: { kind: marker }, start, items } };
  }

  private table(el: XElement): Block[] {
    const rows: { header: boolean; row: XElement }[] = [];
    const collect = (node: XElement, header: boolean) => {
      for (const c of elements(node)) {
        if (c.name === 'tr') rows.push({ header, row: c });
        else if (c.name === 'thead') collect(c, true);
        else if (c.name === 'tbody' || c.name === 'tfoot') collect(c, false);
      }
    };
    collect(el, false);
    const builder = new GridBuilder();
    let headerRows = 0;
    let headerOpen = true;
    rows.forEach(({ header, row }, r) => {
      const cells = elements(row).filter((c) => c.name === 'td' || c.name === 'th');
      const allTh = cells.length > 0 && cells.every((c) => c.name === 'th');
      if (headerOpen && (header || allTh)) headerRows++;
      else headerOpen = false;
      let col = 0;
      for (const c of cells) {
        col = builder.freeColumn(r, col);
        const colSpan = Math.max(1, Math.min(Number(attr(c, 'colspan') ?? 1) || 1, 1000));
        const rowSpan = Math.max(1, Math.min(Number(attr(c, 'rowspan') ?? 1) || 1, 65534));
        this.ctx.budget.chargeCells(colSpan * rowSpan, 'span');
        builder.place(r, col, { colSpan, rowSpan, blocks: this.blocks(c.children) });
        col += colSpan;
      }
    });
    const grid = builder.finish();
    if (!grid.length) return [];
    return [{ kind: 'table', level: 0, content: [], table: { kind: grid[0].length > 1 ? 'data' : 'layout', grid, headerRows } }];
  }

  inlines(nodes: XNode[], style: InlineStyle, extra: Block[]): Inline[] {
    const out: Inline[] = [];
    for (const n of nodes) {
      if (typeof n === 'string') {
        const value = n.replace(/[ \t\r\n\f]+/g, ' ');
        if (value) out.push({ kind: 'text', text: value, style });
        continue;
      }
      if (SKIP.has(n.name)) continue;
      switch (n.name) {
        case 'b': case 'strong':
          out.push(...this.inlines(n.children, { ...style, bold: true }, extra));
          break;
        case 'i': case 'em': case 'cite': case 'dfn':
          out.push(...this.inlines(n.children, { ...style, italic: true }, extra));
          break;
        case 's': case 'del': case 'strike':
          out.push(...this.inlines(n.children, { ...style, strike: true }, extra));
          break;
        case 'code': case 'kbd': case 'samp': case 'tt':
          out.push({ kind: 'text', text: textOf(n), style: { ...style, code: true } });
          break;
        case 'br':
          out.push({ kind: 'lineBreak', style: {} });
          break;
        case 'a': {
          const href = attr(n, 'href');
          const content = this.inlines(n.children, style, extra);
          if (href) out.push({ kind: 'link', target: { kind: /^[a-z][a-z0-9+.-]*:/i.test(href) ? 'external' : 'relative', value: href }, content, style: {} });
          else out.push(...content);
          break;
        }
        case 'img': {
          const src = attr(n, 'src') ?? '';
          const alt = attr(n, 'alt') ?? '';
          if (!src || /^[a-z][a-z0-9+.-]*:/i.test(src)) {
            out.push({ kind: 'image', alt, source: { kind: 'unavailable', url: src || undefined }, style: {} });
            break;
          }
          const target = resolvePart(this.part, src);
          const bytes = skippable(this.ctx, target, 'skipping corrupt part', () => this.zip.read(target));
          const image = this.ctx.image(bytes, mediaTypeFromName(target), target, alt);
          if (image) out.push(image);
          else if (alt) out.push({ kind: 'text', text: alt, style });
          break;
        }
        default:
          if (BLOCK.has(n.name)) extra.push(...this.block(n));
          else out.push(...this.inlines(n.children, style, extra));
      }
    }
    return out;
  }
}
