// Word documents (WordprocessingML packages).
import type { ReadContext } from '../context';
import { malformed, missingPart } from '../errors';
import { ListAssembler, type ListPlacement } from '../lists';
import { GridBuilder, isBlank, type Block, type Cell, type Inline, type InlineStyle, type MarkerKind } from '../model';
import { findRel, openPackage, relationships, skippable, xmlPart, type Relationship } from '../package';
import { attr, child, descendants, elements, textOf, type XElement } from '../xml';
import type { ZipPackage } from '../zip';
import { graphicBlocks, pictureInline } from './drawing';

interface StyleInfo {
  name: string;
  basedOn?: string;
  outline?: number;
  style: InlineStyle;
  numPr?: XElement;
}

interface LevelDef {
  marker: MarkerKind;
  start: number;
}

const NUM_FORMATS: Record<string, MarkerKind> = {
  bullet: 'bullet', decimal: 'decimal', decimalZero: 'decimal', lowerLetter: 'lowerAlpha', upperLetter: 'upperAlpha',
  lowerRoman: 'lowerRoman', upperRoman: 'upperRoman',
};

const on = (el: XElement | undefined) => {
  if (!el) return false;
  const v = attr(el, 'val');
  return v === undefined || !['0', 'false', 'off', 'none'].includes(v);
};

function runProperties(rPr: XElement | undefined): InlineStyle {
  const style: InlineStyle = {};
  if (!rPr) return style;
  if (on(child(rPr, 'b'))) style.bold = true;
  if (on(child(rPr, 'i'))) style.italic = true;
  if (on(child(rPr, 'strike')) || on(child(rPr, 'dstrike'))) style.strike = true;
  return style;
}

class DocxReader {
  private styles = new Map<string, StyleInfo>();
  private defaultParagraphStyle?: string;
  private numbering = new Map<string, { abstract: string; overrides: Map<number, number> }>();
  private abstracts = new Map<string, Map<number, LevelDef>>();
  private counters = new Map<string, number[]>();
  private rels = new Map<string, Relationship>();

  constructor(private readonly zip: ZipPackage, private readonly ctx: ReadContext) {}

  read(): void {
    const rootRels = relationships(this.zip, '', this.ctx);
    const main = findRel(rootRels, 'officeDocument')?.target ?? 'word/document.xml';
    if (!this.zip.has(main)) throw missingPart(main);
    this.rels = relationships(this.zip, main, this.ctx);
    const stylesPart = findRel(this.rels, 'styles')?.target;
    if (stylesPart) skippable(this.ctx, stylesPart, 'skipping corrupt part', () => this.readStyles(stylesPart));
    const numberingPart = findRel(this.rels, 'numbering')?.target;
    if (numberingPart) skippable(this.ctx, numberingPart, 'skipping corrupt part', () => this.readNumbering(numberingPart));
    for (const [suffix, kind] of [['footnotes', 'footnote'], ['endnotes', 'endnote']] as const) {
      const notesPart = findRel(this.rels, suffix)?.target;
      if (notesPart) skippable(this.ctx, notesPart, 'skipping corrupt part', () => this.readNotes(notesPart, kind));
    }
    const root = xmlPart(this.zip, main, this.ctx);
    const body = path2(root, 'document', 'body');
    if (!body) throw malformed(main, 'no document body');
    this.ctx.doc.blocks.push(...this.blockContainer(body));
  }

  private readStyles(part: string): void {
    const root = xmlPart(this.zip, part, this.ctx);
    const styles = root && elements(root, 'styles')[0];
    if (!styles) return;
    for (const s of elements(styles, 'style')) {
      const id = attr(s, 'styleId');
      if (!id) continue;
      const outline = attr(child(child(s, 'pPr'), 'outlineLvl'), 'val');
      this.styles.set(id, {
        name: (attr(child(s, 'name'), 'val') ?? id).toLowerCase(),
        basedOn: attr(child(s, 'basedOn'), 'val'),
        outline: outline === undefined ? undefined : Number(outline),
        style: attr(s, 'type') === 'character' ? runProperties(child(s, 'rPr')) : {},
      });
      const numPr = child(child(s, 'pPr'), 'numPr');
      if (numPr) this.styles.get(id)!.numPr = numPr;
      if (attr(s, 'type') === 'paragraph' && ['1', 'true', 'on'].includes(attr(s, 'default') ?? '')) this.defaultParagraphStyle = id;
    }
  }

  private readNumbering(part: string): void {
    const root = xmlPart(this.zip, part, this.ctx);
    const numbering = root && elements(root, 'numbering')[0];
    if (!numbering) return;
    for (const a of elements(numbering, 'abstractNum')) {
      const levels = new Map<number, LevelDef>();
      for (const lvl of elements(a, 'lvl')) {
        const fmt = attr(child(lvl, 'numFmt'), 'val') ?? 'decimal';
        levels.set(Number(attr(lvl, 'ilvl') ?? 0), {
          marker: NUM_FORMATS[fmt] ?? (fmt === 'none' ? 'bullet' : 'decimal'),
          start: Number(attr(child(lvl, 'start'), 'val') ?? 1) || 1,
        });
      }
      this.abstracts.set(attr(a, 'abstractNumId') ?? '', levels);
    }
    for (const n of elements(numbering, 'num')) {
      const overrides = new Map<number, number>();
      for (const o of elements(n, 'lvlOverride')) {
        const start = attr(child(o, 'startOverride'), 'val');
        if (start !== undefined) overrides.set(Number(attr(o, 'ilvl') ?? 0), Number(start));
      }
      this.numbering.set(attr(n, 'numId') ?? '', { abstract: attr(child(n, 'abstractNumId'), 'val') ?? '', overrides });
    }
  }

  private readNotes(part: string, kind: 'footnote' | 'endnote'): void {
    const root = xmlPart(this.zip, part, this.ctx);
    const container = root && elements(root, kind === 'footnote' ? 'footnotes' : 'endnotes')[0];
    if (!container) return;
    const saved = this.rels;
    this.rels = relationships(this.zip, part, this.ctx);
    for (const note of elements(container, kind)) {
      const type = attr(note, 'type');
      if (type && type !== 'normal') continue;
      this.ctx.doc.notes.push({ id: `${kind[0]}${attr(note, 'id') ?? ''}`, kind, blocks: this.blockContainer(note) });
    }
    this.rels = saved;
  }

  private styleChain(id: string | undefined): StyleInfo[] {
    const out: StyleInfo[] = [];
    const seen = new Set<string>();
    let cur = id ?? this.defaultParagraphStyle;
    while (cur && !seen.has(cur) && out.length < 32) {
      seen.add(cur);
      const s = this.styles.get(cur);
      if (!s) break;
      out.push(s);
      cur = s.basedOn;
    }
    return out;
  }

  private headingLevel(pPr: XElement | undefined): number {
    const direct = attr(child(pPr, 'outlineLvl'), 'val');
    if (direct !== undefined && Number(direct) < 9) return Number(direct) + 1;
    const styleId = attr(child(pPr, 'pStyle'), 'val');
    for (const s of this.styleChain(styleId)) {
      const m = /^heading\s*(\d)$/.exec(s.name);
      if (m) return Number(m[1]);
      if (s.name === 'title') return 1;
      if (s.outline !== undefined && s.outline < 9) return s.outline + 1;
    }
    return 0;
  }

  private paragraphKind(pPr: XElement | undefined): 'code' | 'quote' | undefined {
    const styleId = attr(child(pPr, 'pStyle'), 'val');
    for (const s of this.styleChain(styleId)) {
      if (/preformatted|^code|source code|verbatim|html code/.test(s.name)) return 'code';
      if (/^(quote|intense quote|block text|quotations)$/.test(s.name)) return 'quote';
    }
    return undefined;
  }

  private listPlacement(pPr: XElement | undefined): ListPlacement | undefined {
    // Numbering may come from the paragraph or from its style.
    const direct = child(pPr, 'numPr');
    const fromStyle = this.styleChain(attr(child(pPr, 'pStyle'), 'val')).find((s) => s.numPr)?.numPr;
    const numId = attr(child(direct, 'numId'), 'val') ?? attr(child(fromStyle, 'numId'), 'val');
    if (!numId || numId === '0') return undefined;
    const num = this.numbering.get(numId);
    const level = Number(attr(child(direct, 'ilvl'), 'val') ?? attr(child(fromStyle, 'ilvl'), 'val') ?? 0) || 0;
    const def = num ? this.abstracts.get(num.abstract)?.get(level) : undefined;
    const marker = def?.marker ?? 'bullet';
    const key = num?.abstract ?? numId;
    const counters = this.counters.get(numId) ?? [];
    const first = num?.overrides.get(level) ?? def?.start ?? 1;
    const value = counters[level] === undefined ? first : counters[level] + 1;
    counters[level] = value;
    counters.length = level + 1;
    this.counters.set(numId, counters);
    return { key: `${key}:${numId}`, level, marker, start: value };
  }

  private blockContainer(container: XElement): Block[] {
    const out: Block[] = [];
    const lists = new ListAssembler(out);
    const visit = (nodes: XElement[]) => {
      for (const el of nodes) {
        switch (el.name) {
          case 'p':
            this.paragraph(el, lists);
            break;
          case 'tbl': {
            const table = this.table(el);
            if (table) lists.add(table);
            break;
          }
          case 'sdt':
            visit(elements(child(el, 'sdtContent') ?? el));
            break;
          case 'customXml':
          case 'smartTag':
          case 'ins':
          case 'moveTo':
            visit(elements(el));
            break;
          case 'AlternateContent':
            visit(elements(child(el, 'Choice') ?? child(el, 'Fallback') ?? el));
            break;
        }
      }
    };
    visit(elements(container));
    return mergeCode(out);
  }

  private paragraph(p: XElement, lists: ListAssembler): void {
    const pPr = child(p, 'pPr');
    const extra: Block[] = [];
    const content = this.inlines(p, extra);
    const anchor = descendants(p, 'bookmarkStart').map((b) => attr(b, 'name')).find((n) => n && !n.startsWith('_'));
    const level = this.headingLevel(pPr);
    const kind = this.paragraphKind(pPr);
    if (!isBlank(content) || content.some((i) => i.kind === 'image' || i.kind === 'noteRef')) {
      let block: Block;
      if (level > 0) block = { kind: 'heading', level, content };
      else if (kind === 'code') block = { kind: 'codeBlock', level: 0, content: [], text: plain(content) };
      else if (kind === 'quote') block = { kind: 'blockQuote', level: 0, content };
      else block = { kind: 'paragraph', level: 0, content };
      if (anchor) block.anchor = anchor;
      lists.add(block, level > 0 ? undefined : this.listPlacement(pPr));
    }
    for (const b of extra) lists.add(b);
  }

  private inlines(container: XElement, extra: Block[]): Inline[] {
    const out: Inline[] = [];
    // Complex fields: instruction text is hidden; a HYPERLINK field's result becomes a link.
    const fields: { instr: string; result: boolean; sink: Inline[]; parent: Inline[] }[] = [];
    let sink = out;
    const visit = (nodes: XElement[], linkStyle?: InlineStyle) => {
      for (const el of nodes) {
        switch (el.name) {
          case 'r':
            run(el);
            break;
          case 'hyperlink': {
            const rel = this.rels.get(attr(el, 'r:id') ?? '');
            const anchor = attr(el, 'anchor');
            const inner: Inline[] = [];
            const saved = sink;
            sink = inner;
            visit(elements(el), linkStyle);
            sink = saved;
            if (rel?.external) sink.push({ kind: 'link', target: { kind: 'external', value: rel.target }, content: inner, style: {} });
            else if (anchor) sink.push({ kind: 'link', target: { kind: 'relative', value: `#${anchor}` }, content: inner, style: {} });
            else sink.push(...inner);
            break;
          }
          case 'fldSimple':
          case 'smartTag':
          case 'customXml':
          case 'ins':
          case 'moveTo':
          case 'sdtContent':
            visit(elements(el));
            break;
          case 'sdt':
            visit(elements(child(el, 'sdtContent') ?? el));
            break;
          case 'AlternateContent':
            visit(elements(child(el, 'Choice') ?? child(el, 'Fallback') ?? el));
            break;
        }
      }
    };
    const run = (r: XElement) => {
      const style = { ...this.characterStyle(child(r, 'rPr')) };
      const hidden = on(child(child(r, 'rPr'), 'vanish'));
      for (const el of elements(r)) {
        const field = fields[fields.length - 1];
        switch (el.name) {
          case 'fldChar': {
            const type = attr(el, 'fldCharType');
            if (type === 'begin') fields.push({ instr: '', result: false, sink: [], parent: sink });
            else if (type === 'separate' && field) {
              field.result = true;
              sink = field.sink;
            } else if (type === 'end' && field) {
              fields.pop();
              sink = field.parent;
              const url = /^\s*HYPERLINK\s+(?:\\[a-z]\s+)*"([^"]*)"/i.exec(field.instr)?.[1];
              const anchor = /\\l\s+"([^"]*)"/.exec(field.instr)?.[1];
              if (url && field.sink.length) sink.push({ kind: 'link', target: { kind: 'external', value: url }, content: field.sink, style: {} });
              else if (anchor && field.sink.length) sink.push({ kind: 'link', target: { kind: 'relative', value: `#${anchor}` }, content: field.sink, style: {} });
              else sink.push(...field.sink);
            }
            break;
          }
          case 'instrText':
            if (field && !field.result) field.instr += textOf(el);
            break;
          case 't':
            if (field && !field.result) break;
            if (!hidden) sink.push({ kind: 'text', text: textOf(el), style });
            break;
          case 'tab':
            if (!(field && !field.result)) sink.push({ kind: 'text', text: '\t', style: {} });
            break;
          case 'br':
          case 'cr':
            if (attr(el, 'type') !== 'page' && attr(el, 'type') !== 'column') sink.push({ kind: 'lineBreak', style: {} });
            break;
          case 'noBreakHyphen':
            sink.push({ kind: 'text', text: '-', style });
            break;
          case 'sym': {
            const code = parseInt(attr(el, 'char') ?? '', 16);
            if (code >= 0x20 && code < 0xf000) sink.push({ kind: 'text', text: String.fromCodePoint(code), style });
            break;
          }
          case 'footnoteReference':
          case 'endnoteReference':
            sink.push({ kind: 'noteRef', noteId: `${el.name[0]}${attr(el, 'id') ?? ''}`, style: {} });
            break;
          case 'drawing':
          case 'pict':
          case 'object':
            this.drawing(el, sink, extra);
            break;
          case 'AlternateContent': {
            const choice = child(el, 'Choice') ?? child(el, 'Fallback');
            if (choice) this.drawing(choice, sink, extra);
            break;
          }
        }
      }
    };
    visit(elements(container));
    // A field left open keeps its result text.
    while (fields.length) {
      const field = fields.pop()!;
      field.parent.push(...field.sink);
    }
    return out;
  }

  private characterStyle(rPr: XElement | undefined): InlineStyle {
    const direct = runProperties(rPr);
    const styleId = attr(child(rPr, 'rStyle'), 'val');
    const chain = styleId ? this.styleChain(styleId) : [];
    const inherited: InlineStyle = {};
    for (const s of chain.reverse()) Object.assign(inherited, s.style);
    const merged: InlineStyle = { ...inherited };
    // Direct formatting may switch a style's emphasis off.
    for (const key of ['bold', 'italic', 'strike'] as const) {
      const tag = key === 'bold' ? 'b' : key === 'italic' ? 'i' : 'strike';
      const el = child(rPr, tag);
      if (el) merged[key] = on(el) || undefined;
      if (direct[key]) merged[key] = true;
      if (!merged[key]) delete merged[key];
    }
    if (chain.some((s) => /code|verbatim|source text/.test(s.name))) merged.code = true;
    return merged;
  }

  private drawing(el: XElement, sink: Inline[], extra: Block[]): void {
    for (const blip of descendants(el, 'blip')) {
      const rel = this.rels.get(attr(blip, 'r:embed') ?? attr(blip, 'r:link') ?? '');
      const docPr = descendants(el, 'docPr')[0];
      const alt = attr(docPr, 'descr') ?? attr(docPr, 'title') ?? '';
      const image = pictureInline(this.zip, rel, alt, this.ctx);
      if (image) sink.push(image);
    }
    for (const data of descendants(el, 'imagedata')) {
      const rel = this.rels.get(attr(data, 'r:id') ?? '');
      const image = pictureInline(this.zip, rel, attr(data, 'o:title') ?? '', this.ctx);
      if (image) sink.push(image);
    }
    for (const g of descendants(el, 'graphicData')) extra.push(...graphicBlocks(this.zip, g, this.rels, this.ctx));
    for (const box of descendants(el, 'txbxContent')) extra.push(...this.blockContainer(box));
  }

  private table(tbl: XElement): Block | undefined {
    const builder = new GridBuilder();
    let headerRows = 0;
    let headerOpen = true;
    const rows = elements(tbl, 'tr').concat(...elements(tbl, 'sdt').map((s) => elements(child(s, 'sdtContent') ?? s, 'tr')));
    rows.forEach((tr, r) => {
      const trPr = child(tr, 'trPr');
      if (headerOpen && trPr && on(child(trPr, 'tblHeader'))) headerRows++;
      else headerOpen = false;
      let col = Number(attr(child(trPr, 'gridBefore'), 'val') ?? 0) || 0;
      const cells = elements(tr, 'tc').concat(...elements(tr, 'sdt').map((s) => elements(child(s, 'sdtContent') ?? s, 'tc')));
      for (const tc of cells) {
        const tcPr = child(tc, 'tcPr');
        const colSpan = Math.max(1, Math.min(Number(attr(child(tcPr, 'gridSpan'), 'val') ?? 1) || 1, 1000));
        const vMerge = child(tcPr, 'vMerge');
        const mergeValue = vMerge ? attr(vMerge, 'val') ?? 'continue' : undefined;
        if (mergeValue === 'continue' && r > 0) {
          const above = builder.grid[r - 1]?.[col];
          const origin = above?.kind === 'covered' ? builder.grid[above.originRow]?.[above.originCol] : above;
          if (origin && origin.kind === 'origin') {
            const originRow = above!.kind === 'covered' ? above!.originRow : r - 1;
            const originCol = above!.kind === 'covered' ? above!.originCol : col;
            origin.cell.rowSpan++;
            this.ctx.budget.chargeCells(colSpan, 'span');
            for (let c = col; c < col + colSpan; c++) (builder.grid[r] ??= [])[c] = { kind: 'covered', originRow, originCol };
            col += colSpan;
            continue;
          }
        }
        const cell: Cell = { colSpan, rowSpan: 1, blocks: this.blockContainer(tc) };
        this.ctx.budget.chargeCells(colSpan, 'span');
        builder.place(r, col, cell);
        col += colSpan;
      }
    });
    const grid = builder.finish();
    if (!grid.length) return undefined;
    const width = grid[0].length;
    const kind = width <= 1 ? 'layout' : 'data';
    return { kind: 'table', level: 0, content: [], table: { kind, grid, headerRows } };
  }
}

function path2(root: XElement | undefined, ...names: string[]): XElement | undefined {
  let cur = root;
  for (const n of names) cur = cur && elements(cur, n)[0];
  return cur;
}

function mergeCode(blocks: Block[]): Block[] {
  const out: Block[] = [];
  for (const b of blocks) {
    const last = out[out.length - 1];
    if (b.kind === 'codeBlock' && last?.kind === 'codeBlock') last.text = `${last.text ?? ''}\n${b.text ?? ''}`;
    else out.push(b);
  }
  return out;
}

function plain(content: Inline[]): string {
  return content.map((i) => (i.kind === 'text' ? i.text : i.kind === 'lineBreak' ? '\n' : '')).join('');
}

export function readDocx(bytes: Uint8Array, ctx: ReadContext): void {
  new DocxReader(openPackage(bytes, ctx), ctx).read();
}
