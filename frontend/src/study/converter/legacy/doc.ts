// Word 97-2003 binary documents: our own reader of the WordDocument stream. The file
// information block and piece table locate the text; paragraph and character property
// pages give styles, headings, lists, tables and emphasis. Pictures are not carried.
import { CompoundFile, isCompound } from '../compound';
import type { ReadContext } from '../context';
import { encrypted, malformed, missingPart, unsupported } from '../errors';
import { ListAssembler, type ListPlacement } from '../lists';
import { GridBuilder, isBlank, maxOf, type Block, type Cell, type Inline, type InlineStyle, type MarkerKind } from '../model';

const NFC: Record<number, MarkerKind> = { 0: 'decimal', 1: 'upperRoman', 2: 'lowerRoman', 3: 'upperAlpha', 4: 'lowerAlpha', 23: 'bullet', 255: 'bullet' };

class Bytes {
  constructor(readonly b: Uint8Array, readonly name: string) {}
  private check(o: number, n: number) {
    if (o < 0 || o + n > this.b.length) throw malformed(this.name, `read past the end at ${o}`);
  }
  u8(o: number) { this.check(o, 1); return this.b[o]; }
  u16(o: number) { this.check(o, 2); return this.b[o] | (this.b[o + 1] << 8); }
  i16(o: number) { const v = this.u16(o); return v >= 0x8000 ? v - 0x10000 : v; }
  u32(o: number) { this.check(o, 4); return (this.b[o] | (this.b[o + 1] << 8) | (this.b[o + 2] << 16)) + this.b[o + 3] * 0x1000000; }
  slice(o: number, n: number) { this.check(o, n); return this.b.subarray(o, o + n); }
}

interface Piece { cp: number; cpEnd: number; fc: number; compressed: boolean }
interface ParaProps { istd: number; outline: number; ilfo: number; ilvl: number; inTable: boolean; ttp: boolean }
interface Run { fc: number; fcEnd: number; style: InlineStyle; hidden: boolean }

// Walks a property list, calling back with each operation code and its operand offset.
function sprms(data: Bytes, start: number, end: number, each: (sprm: number, at: number) => void): void {
  let p = start;
  while (p + 2 <= end) {
    const sprm = data.u16(p);
    p += 2;
    const spra = sprm >> 13;
    let size: number;
    if (spra === 0 || spra === 1) size = 1;
    else if (spra === 2 || spra === 4 || spra === 5) size = 2;
    else if (spra === 3) size = 4;
    else if (spra === 7) size = 3;
    else if (sprm === 0xd608 || sprm === 0xd606) size = p + 2 <= end ? data.u16(p) + 1 : 0;
    else size = p < end ? data.u8(p) + 1 : 0;
    if (p + size > end) return;
    each(sprm, spra === 6 ? p + (sprm === 0xd608 || sprm === 0xd606 ? 2 : 1) : p);
    p += size;
  }
}

class DocReader {
  private readonly word: Bytes;
  private table!: Bytes;
  private pieces: Piece[] = [];
  private text = '';
  private papx: { fc: number; fcEnd: number; props: ParaProps }[] = [];
  private chpx: Run[] = [];
  private styles = new Map<number, { sti: number; name: string }>();
  private lists: { lsid: number; levels: MarkerKind[] }[] = [];
  private lfos: number[] = [];
  private footnoteRefs = new Map<number, string>();
  private ccpText = 0;

  constructor(private readonly file: CompoundFile, private readonly ctx: ReadContext) {
    const stream = file.stream('WordDocument');
    if (!stream) throw missingPart('WordDocument');
    this.word = new Bytes(stream, 'WordDocument');
  }

  read(): void {
    const w = this.word;
    if (w.b.length < 64 || w.u16(0) !== 0xa5ec) throw malformed('WordDocument', 'invalid FIB magic');
    const flags = w.u16(0x0a);
    if (flags & 0x0100 || flags & 0x8000) throw encrypted('document is encrypted');
    const tableName = flags & 0x0200 ? '1Table' : '0Table';
    const tableStream = this.file.stream(tableName);
    if (!tableStream) throw missingPart(tableName);
    this.table = new Bytes(tableStream, tableName);
    const csw = w.u16(32);
    const rgLw = 34 + csw * 2 + 2;
    const cslw = w.u16(34 + csw * 2);
    this.ccpText = w.u32(rgLw + 12);
    const ccpFtn = w.u32(rgLw + 16);
    const fcLcb = rgLw + cslw * 4 + 2;
    const cbRgFcLcb = w.u16(rgLw + cslw * 4);
    const pair = (i: number) => (i < cbRgFcLcb ? { fc: w.u32(fcLcb + i * 8), lcb: w.u32(fcLcb + i * 8 + 4) } : { fc: 0, lcb: 0 });

    this.readPieces(pair(33));
    const total = this.pieces.length ? this.pieces[this.pieces.length - 1].cpEnd : 0;
    this.text = this.readText(0, Math.min(total, this.ccpText + ccpFtn + 1));
    this.optional(() => this.readStyles(pair(1)));
    this.optional(() => this.readLists(pair(73), pair(74)));
    this.optional(() => this.readPapx(pair(13)));
    this.optional(() => this.readChpx(pair(12)));
    const notes = this.optional(() => this.readFootnotes(pair(2), pair(3)));
    this.ctx.doc.blocks.push(...this.blocks(0, this.ccpText, true));
    if (notes) for (const note of notes) this.ctx.doc.notes.push(note);
  }

  private optional<T>(fn: () => T): T | undefined {
    try {
      return fn();
    } catch (error) {
      if ((error as { code?: string }).code === 'resourceLimit') throw error;
      this.ctx.warn(`skipping corrupt part: ${(error as Error).message}`);
      return undefined;
    }
  }

  private readPieces({ fc, lcb }: { fc: number; lcb: number }): void {
    const t = this.table;
    let p = fc;
    const end = Math.min(fc + lcb, t.b.length);
    while (p < end) {
      const kind = t.u8(p);
      if (kind === 1) {
        p += 3 + Math.max(0, t.i16(p + 1));
        continue;
      }
      if (kind !== 2) break;
      const size = t.u32(p + 1);
      const n = Math.floor((size - 4) / 12);
      if (n <= 0 || p + 5 + size > t.b.length) break;
      const cps = p + 5;
      const pcds = cps + (n + 1) * 4;
      for (let i = 0; i < n; i++) {
        const raw = t.u32(pcds + i * 8 + 2);
        const compressed = (raw & 0x40000000) !== 0;
        const cp = t.u32(cps + i * 4);
        const cpEnd = t.u32(cps + (i + 1) * 4);
        if (cpEnd < cp) throw malformed(t.name, 'piece table out of order');
        this.pieces.push({ cp, cpEnd, fc: compressed ? (raw & 0x3fffffff) / 2 : raw, compressed });
      }
      break;
    }
    if (!this.pieces.length) throw malformed(t.name, 'empty piece table');
  }

  private readText(from: number, to: number): string {
    const parts: string[] = [];
    const cp1252 = new TextDecoder('windows-1252');
    const utf16 = new TextDecoder('utf-16le');
    for (const piece of this.pieces) {
      const a = Math.max(from, piece.cp);
      const b = Math.min(to, piece.cpEnd);
      if (b <= a) continue;
      const start = piece.fc + (a - piece.cp) * (piece.compressed ? 1 : 2);
      const length = (b - a) * (piece.compressed ? 1 : 2);
      if (start + length > this.word.b.length) throw malformed('WordDocument', 'piece lies outside the stream');
      const bytes = this.word.slice(start, length);
      parts.push(piece.compressed ? cp1252.decode(bytes) : utf16.decode(bytes));
    }
    return parts.join('');
  }

  private fcOf(cp: number): { fc: number; compressed: boolean } | undefined {
    let lo = 0;
    let hi = this.pieces.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const p = this.pieces[mid];
      if (cp < p.cp) hi = mid - 1;
      else if (cp >= p.cpEnd) lo = mid + 1;
      else return { fc: p.fc + (cp - p.cp) * (p.compressed ? 1 : 2), compressed: p.compressed };
    }
    return undefined;
  }

  private readStyles({ fc, lcb }: { fc: number; lcb: number }): void {
    if (!lcb) return;
    const t = this.table;
    const cbStshi = t.u16(fc);
    const cstd = t.u16(fc + 2);
    const cbBase = t.u16(fc + 4);
    let p = fc + 2 + cbStshi;
    for (let istd = 0; istd < cstd && p + 2 <= fc + lcb; istd++) {
      const cb = t.u16(p);
      if (cb) {
        const sti = t.u16(p + 2) & 0x0fff;
        const nameAt = p + 2 + cbBase;
        const cch = t.u16(nameAt);
        const name = nameAt + 2 + cch * 2 <= p + 2 + cb ? new TextDecoder('utf-16le').decode(t.slice(nameAt + 2, cch * 2)) : '';
        this.styles.set(istd, { sti, name: name.toLowerCase() });
      }
      p += 2 + cb;
    }
  }

  private readLists(lst: { fc: number; lcb: number }, lfo: { fc: number; lcb: number }): void {
    const t = this.table;
    if (lst.lcb) {
      const count = t.u16(lst.fc);
      let p = lst.fc + 2 + count * 28;
      for (let i = 0; i < count; i++) {
        const f = lst.fc + 2 + i * 28;
        const lsid = t.u32(f);
        const simple = (t.u8(f + 26) & 1) !== 0;
        const levels: MarkerKind[] = [];
        for (let l = 0; l < (simple ? 1 : 9); l++) {
          levels.push(NFC[t.u8(p + 4)] ?? 'decimal');
          const cbChpx = t.u8(p + 24);
          const cbPapx = t.u8(p + 25);
          p += 28 + cbPapx + cbChpx;
          const cch = t.u16(p);
          p += 2 + cch * 2;
        }
        this.lists.push({ lsid, levels });
      }
    }
    if (lfo.lcb) {
      const count = t.u32(lfo.fc);
      for (let i = 0; i < count && lfo.fc + 4 + (i + 1) * 16 <= t.b.length; i++) this.lfos.push(t.u32(lfo.fc + 4 + i * 16));
    }
  }

  private bte({ fc, lcb }: { fc: number; lcb: number }): number[] {
    const n = Math.floor((lcb - 4) / 8);
    const pages: number[] = [];
    for (let i = 0; i < n; i++) pages.push(this.table.u32(fc + (n + 1) * 4 + i * 4) & 0x3fffff);
    return pages;
  }

  private readPapx(where: { fc: number; lcb: number }): void {
    const w = this.word;
    for (const pn of this.bte(where)) {
      const base = pn * 512;
      const crun = w.u8(base + 511);
      for (let i = 0; i < crun; i++) {
        const fc = w.u32(base + i * 4);
        const fcEnd = w.u32(base + (i + 1) * 4);
        const bOffset = w.u8(base + (crun + 1) * 4 + i * 13) * 2;
        const props: ParaProps = { istd: 0, outline: 9, ilfo: 0, ilvl: 0, inTable: false, ttp: false };
        if (bOffset) {
          let at = base + bOffset;
          let cb = w.u8(at);
          at++;
          let length: number;
          if (cb === 0) {
            cb = w.u8(at);
            at++;
            length = cb * 2;
          } else length = cb * 2 - 1;
          const end = Math.min(at + length, base + 511);
          if (at + 2 <= end) props.istd = w.u16(at);
          sprms(w, at + 2, end, (sprm, op) => {
            if (sprm === 0x2640) props.outline = w.u8(op);
            else if (sprm === 0x460b) props.ilfo = w.u16(op);
            else if (sprm === 0x260a) props.ilvl = w.u8(op);
            else if (sprm === 0x2416) props.inTable = w.u8(op) !== 0;
            else if (sprm === 0x2417 || sprm === 0x244c) props.ttp = props.ttp || w.u8(op) !== 0;
            else if (sprm === 0x6649) props.inTable = props.inTable || w.u32(op) > 0;
          });
        }
        this.papx.push({ fc, fcEnd, props });
      }
    }
    this.papx.sort((a, b) => a.fc - b.fc);
  }

  private readChpx(where: { fc: number; lcb: number }): void {
    const w = this.word;
    const toggle = (v: number) => v === 1 || v === 0x81;
    for (const pn of this.bte(where)) {
      const base = pn * 512;
      const crun = w.u8(base + 511);
      for (let i = 0; i < crun; i++) {
        const fc = w.u32(base + i * 4);
        const fcEnd = w.u32(base + (i + 1) * 4);
        const offset = w.u8(base + (crun + 1) * 4 + i) * 2;
        const run: Run = { fc, fcEnd, style: {}, hidden: false };
        if (offset) {
          const cb = w.u8(base + offset);
          sprms(w, base + offset + 1, Math.min(base + offset + 1 + cb, base + 511), (sprm, op) => {
            if (sprm === 0x0835 && toggle(w.u8(op))) run.style.bold = true;
            else if (sprm === 0x0836 && toggle(w.u8(op))) run.style.italic = true;
            else if ((sprm === 0x0837 || sprm === 0x2a53) && toggle(w.u8(op))) run.style.strike = true;
            else if (sprm === 0x083c && toggle(w.u8(op))) run.hidden = true;
          });
        }
        this.chpx.push(run);
      }
    }
    this.chpx.sort((a, b) => a.fc - b.fc);
  }

  private readFootnotes(refs: { fc: number; lcb: number }, texts: { fc: number; lcb: number }) {
    if (!refs.lcb || !texts.lcb) return [];
    const t = this.table;
    const n = Math.floor((refs.lcb - 4) / 6);
    const notes = [];
    for (let i = 0; i < n; i++) {
      const refCp = t.u32(refs.fc + i * 4);
      const from = t.u32(texts.fc + i * 4);
      const to = t.u32(texts.fc + (i + 1) * 4);
      const id = `f${i + 1}`;
      this.footnoteRefs.set(refCp, id);
      notes.push({ id, kind: 'footnote' as const, blocks: this.blocks(this.ccpText + from, this.ccpText + to, false) });
    }
    return notes;
  }

  private find<T extends { fc: number; fcEnd: number }>(list: T[], fc: number): T | undefined {
    let lo = 0;
    let hi = list.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (fc < list[mid].fc) hi = mid - 1;
      else if (fc >= list[mid].fcEnd) lo = mid + 1;
      else return list[mid];
    }
    return undefined;
  }

  private paraProps(cp: number): ParaProps {
    const at = this.fcOf(cp);
    const hit = at && this.find(this.papx, at.fc);
    return hit?.props ?? { istd: 0, outline: 9, ilfo: 0, ilvl: 0, inTable: false, ttp: false };
  }

  private headingLevel(props: ParaProps): number {
    const style = this.styles.get(props.istd);
    if (style && style.sti >= 1 && style.sti <= 9) return style.sti;
    const m = style && /^heading\s*(\d)$/.exec(style.name);
    if (m) return Number(m[1]);
    if (style?.name === 'title') return 1;
    if (props.outline < 9) return props.outline + 1;
    return 0;
  }

  private placement(props: ParaProps): ListPlacement | undefined {
    if (!props.ilfo || props.ilfo >= 0xf800) return undefined;
    const lsid = this.lfos[props.ilfo - 1];
    const list = this.lists.find((l) => l.lsid === lsid);
    return { key: `lfo${props.ilfo}`, level: props.ilvl, marker: list?.levels[props.ilvl] ?? list?.levels[0] ?? 'bullet', start: 1 };
  }

  private inlines(from: number, to: number): Inline[] {
    const out: Inline[] = [];
    const fields: { instr: string; result: boolean; sink: Inline[]; parent: Inline[] }[] = [];
    let sink = out;
    let run: Run | undefined;
    for (let cp = from; cp < to; cp++) {
      const ch = this.text[cp];
      if (ch === undefined) break;
      const at = this.fcOf(cp);
      if (at && (!run || at.fc < run.fc || at.fc >= run.fcEnd)) run = this.find(this.chpx, at.fc);
      const field = fields[fields.length - 1];
      const code = ch.charCodeAt(0);
      if (code === 0x13) { fields.push({ instr: '', result: false, sink: [], parent: sink }); continue; }
      if (code === 0x14 && field) { field.result = true; sink = field.sink; continue; }
      if (code === 0x15 && field) {
        fields.pop();
        sink = field.parent;
        const url = /HYPERLINK\s+"([^"]*)"/i.exec(field.instr)?.[1];
        if (url && field.sink.length) sink.push({ kind: 'link', target: { kind: 'external', value: url }, content: field.sink, style: {} });
        else sink.push(...field.sink);
        continue;
      }
      if (field && !field.result) { field.instr += ch; continue; }
      if (run?.hidden) continue;
      if (code === 0x02 && this.footnoteRefs.has(cp)) { sink.push({ kind: 'noteRef', noteId: this.footnoteRefs.get(cp)!, style: {} }); continue; }
      if (code === 0x0b) { sink.push({ kind: 'lineBreak', style: {} }); continue; }
      if (code === 0x1e) { sink.push({ kind: 'text', text: '-', style: run?.style ?? {} }); continue; }
      if (code === 0x09) { sink.push({ kind: 'text', text: '\t', style: {} }); continue; }
      if (code < 0x20 || code === 0x1f) continue;
      sink.push({ kind: 'text', text: ch, style: run?.style ?? {} });
    }
    while (fields.length) { const f = fields.pop()!; f.parent.push(...f.sink); }
    return out;
  }

  private blocks(from: number, to: number, main: boolean): Block[] {
    const out: Block[] = [];
    const lists = new ListAssembler(out);
    let rows: Block[][][] = [];
    let row: Block[][] = [];
    let cell: Block[] = [];
    const flushTable = () => {
      if (row.length) { rows.push(row); row = []; }
      if (!rows.length) return;
      const width = maxOf(rows, (r) => r.length, 0);
      this.ctx.budget.chargeCells(rows.length * width, 'span');
      const grid = new GridBuilder();
      rows.forEach((r, i) => r.forEach((blocks, c) => grid.place(i, c, { colSpan: 1, rowSpan: 1, blocks } as Cell)));
      const slots = grid.finish();
      lists.add({ kind: 'table', level: 0, content: [], table: { kind: width > 1 ? 'data' : 'layout', grid: slots, headerRows: 0 } });
      rows = [];
    };
    let start = from;
    for (let cp = from; cp < to; cp++) {
      const code = this.text.charCodeAt(cp);
      if (Number.isNaN(code)) break;
      if (code !== 0x0d && code !== 0x07 && code !== 0x0c) continue;
      const props = this.paraProps(cp);
      const content = this.inlines(start, cp);
      start = cp + 1;
      const level = this.headingLevel(props);
      const block: Block | undefined = isBlank(content) && !content.some((i) => i.kind === 'noteRef') ? undefined : level ? { kind: 'heading', level, content } : { kind: 'paragraph', level: 0, content };
      if (code === 0x07 && props.ttp) {
        rows.push(row);
        row = [];
        continue;
      }
      if (props.inTable || code === 0x07) {
        if (block) cell.push(block);
        if (code === 0x07) { row.push(cell); cell = []; }
        continue;
      }
      if (rows.length || row.length) flushTable();
      if (block) lists.add(block, level ? undefined : this.placement(props));
    }
    flushTable();
    void main;
    return out;
  }
}

export function readDoc(bytes: Uint8Array, ctx: ReadContext): void {
  if (!isCompound(bytes)) throw unsupported('not a Word 97-2003 document');
  const file = new CompoundFile(bytes);
  if (file.isEncryptedPackage()) throw encrypted('document is encrypted');
  new DocReader(file, ctx).read();
}
