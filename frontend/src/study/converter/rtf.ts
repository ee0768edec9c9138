// Rich Text Format: our own reader. Groups are tracked on an explicit stack, so
// deep nesting costs memory rather than call depth, and unbalanced groups are recovered.
import { codepageForCharset, decoderFor } from './charset';
import type { ReadContext } from './context';
import { unsupported } from './errors';
import { ListAssembler, type ListPlacement } from './lists';
import { GridBuilder, isBlank, type Block, type Cell, type Inline, type InlineStyle, type MarkerKind } from './model';
import { isRtf } from './sniff';

type Destination = 'body' | 'skip' | 'fonttbl' | 'stylesheet' | 'fldinst' | 'pict' | 'listtable' | 'listoverride' | 'pn';

interface State {
  dest: Destination;
  bold: boolean;
  italic: boolean;
  strike: boolean;
  hidden: boolean;
  uc: number;
  codepage: number;
  style: number;
  outline: number;
  ls: number;
  ilvl: number;
  intbl: boolean;
  pn?: MarkerKind;
  sink: Sink;
  target?: Inline[];
}

interface Sink {
  blocks: Block[];
  lists: ListAssembler;
  inlines: Inline[];
}

interface Group {
  state: State;
  onClose?: () => void;
}

interface CellDef {
  x?: number;
  h?: 'first' | 'merged';
  v?: 'first' | 'merged';
}

const NFC: Record<number, MarkerKind> = { 0: 'decimal', 1: 'upperRoman', 2: 'lowerRoman', 3: 'upperAlpha', 4: 'lowerAlpha', 23: 'bullet', 255: 'bullet' };
const SYMBOLS: Record<string, string> = {
  tab: '\t', emdash: '\u2014', endash: '\u2013', bullet: '\u2022', lquote: '\u2018', rquote: '\u2019', ldblquote: '\u201c', rdblquote: '\u201d',
  emspace: '\u2003', enspace: '\u2002', qmspace: '\u2005', zwj: '\u200d', zwnj: '\u200c',
};
const SKIPPED = new Set([
  'info', 'colortbl', 'filetbl', 'revtbl', 'rsidtbl', 'generator', 'xmlnstbl', 'themedata', 'colorschememapping', 'datastore', 'latentstyles',
  'listtext', 'pntext', 'pntxta', 'pntxtb', 'nonshppict', 'object', 'objdata', 'fldtype', 'bkmkstart', 'bkmkend', 'annotation', 'atnid', 'atnauthor',
  'mmathPr', 'defchp', 'defpap', 'pgdsctbl', 'template', 'userprops', 'docvar', 'shpinst', 'sp', 'sn', 'sv', 'wgrffmtfilter', 'protusertbl', 'passwordhash',
  'header', 'headerl', 'headerr', 'headerf', 'footer', 'footerl', 'footerr', 'footerf', 'ftnsep', 'ftnsepc', 'aftnsep', 'aftnsepc', 'ftncn', 'xe', 'tc', 'txe', 'fchars', 'lchars',
]);

class RtfReader {
  private readonly s: string;
  private i = 0;
  private stack: Group[] = [];
  private state: State;
  private pending: number[] = [];
  private pendingCodepage = 1252;
  private defaultCodepage = 1252;
  private fonts = new Map<number, number>();
  private styles = new Map<number, { name: string; outline: number }>();
  private lists = new Map<number, MarkerKind[]>();
  private overrides = new Map<number, number>();
  private curList = 0;
  private curLevels: MarkerKind[] = [];
  private curFont = 0;
  private entryText = '';
  private curStyle = 0;
  private curStyleOutline = -1;
  private skipChars = 0;
  private ignorableNext = false;
  private pict = { type: '', hex: [] as string[], bin: undefined as Uint8Array | undefined };
  private pictures = 0;
  private headersAndFooters: Block[] = [];
  private row: { cells: Block[][]; defs: CellDef[] } = { cells: [], defs: [] };
  private rowDefs: CellDef[] = [];
  private nextDef: CellDef = {};
  private tableRows: { cells: Block[][]; defs: CellDef[] }[] = [];
  private cellBlocks: Block[] = [];

  constructor(bytes: Uint8Array, private readonly ctx: ReadContext) {
    this.s = new TextDecoder('latin1').decode(bytes);
    const main: Sink = { blocks: ctx.doc.blocks, lists: new ListAssembler(ctx.doc.blocks), inlines: [] };
    this.state = { dest: 'body', bold: false, italic: false, strike: false, hidden: false, uc: 1, codepage: 1252, style: 0, outline: -1, ls: 0, ilvl: 0, intbl: false, sink: main };
  }

  read(): void {
    const s = this.s;
    while (this.i < s.length) {
      const ch = s[this.i];
      if (ch === '{') {
        this.flushBytes();
        this.stack.push({ state: { ...this.state } });
        this.i++;
      } else if (ch === '}') {
        this.flushBytes();
        this.closeGroup();
        this.i++;
      } else if (ch === '\\') {
        this.control();
      } else if (ch === '\r' || ch === '\n') {
        this.i++;
      } else {
        this.i++;
        if (this.skipChars > 0) {
          this.skipChars--;
          continue;
        }
        this.byte(ch.charCodeAt(0));
      }
    }
    this.flushBytes();
    while (this.stack.length) this.closeGroup();
    this.endParagraph(true);
    this.flushTable();
    this.ctx.doc.blocks.push(...this.headersAndFooters);
  }

  private closeGroup(): void {
    const group = this.stack.pop();
    if (!group) return; // an unbalanced closing brace
    group.onClose?.();
    const sink = this.state.sink;
    this.state = group.state;
    // Paragraph text left open in a note stays with the note.
    if (sink !== this.state.sink && sink.inlines.length) this.finishParagraph(sink);
  }

  private onClose(fn: () => void): void {
    const top = this.stack[this.stack.length - 1];
    if (!top) return;
    const prev = top.onClose;
    top.onClose = prev ? () => { prev(); fn(); } : fn;
  }

  private control(): void {
    const s = this.s;
    this.i++;
    const c = s[this.i];
    if (c === undefined) return;
    if (!/[a-zA-Z]/.test(c)) {
      this.i++;
      if (c === "'") {
        const hex = s.substr(this.i, 2);
        this.i += 2;
        if (this.skipChars > 0) { this.skipChars--; return; }
        const v = parseInt(hex, 16);
        if (!Number.isNaN(v)) this.byte(v);
        return;
      }
      this.flushBytes();
      if (c === '*') { this.ignorableNext = true; return; }
      if (this.skipChars > 0) { this.skipChars--; return; }
      if (c === '\\' || c === '{' || c === '}') this.text(c);
      else if (c === '~') this.text('\u00a0');
      else if (c === '_') this.text('\u2011');
      else if (c === '\n' || c === '\r') this.word('par', undefined);
      return;
    }
    let j = this.i;
    while (j < s.length && /[a-zA-Z]/.test(s[j])) j++;
    const word = s.slice(this.i, j);
    let k = j;
    if (s[k] === '-' || /[0-9]/.test(s[k] ?? '')) {
      k++;
      while (k < s.length && /[0-9]/.test(s[k])) k++;
    }
    const param = k > j ? Number(s.slice(j, k)) : undefined;
    if (s[k] === ' ') k++;
    this.i = k;
    this.flushBytes();
    if (word === 'bin') {
      const n = Math.max(0, Math.min(param ?? 0, s.length - this.i));
      if (this.state.dest === 'pict') this.pict.bin = Uint8Array.from(s.slice(this.i, this.i + n), (ch) => ch.charCodeAt(0));
      this.i += n;
      return;
    }
    if (this.skipChars > 0 && word !== 'u') {
      this.skipChars--;
      return;
    }
    const ignorable = this.ignorableNext;
    this.ignorableNext = false;
    this.word(word, param, ignorable);
  }

  private setDest(dest: Destination): void {
    this.state.dest = dest;
  }

  private word(word: string, param: number | undefined, ignorable = false): void {
    const st = this.state;
    const on = param === undefined || param !== 0;
    if (st.dest === 'skip') return;
    switch (word) {
      case 'ansicpg': this.defaultCodepage = param ?? 1252; st.codepage = this.defaultCodepage; return;
      case 'mac': this.defaultCodepage = 10000; st.codepage = 10000; return;
      case 'fonttbl': this.setDest('fonttbl'); return;
      case 'stylesheet': this.setDest('stylesheet'); return;
      case 'listtable': this.setDest('listtable'); return;
      case 'listoverridetable': this.setDest('listoverride'); return;
      case 'f':
        if (st.dest === 'fonttbl') { this.curFont = param ?? 0; this.entryText = ''; return; }
        st.codepage = this.fonts.get(param ?? 0) ?? this.defaultCodepage;
        return;
      case 'fcharset': if (st.dest === 'fonttbl') { const cp = codepageForCharset(param ?? 0); if (cp) this.fonts.set(this.curFont, cp); } return;
      case 'cpg': if (st.dest === 'fonttbl' && param) this.fonts.set(this.curFont, param); return;
      case 'list':
        if (st.dest === 'listtable') { this.curLevels = []; this.onClose(() => this.lists.set(this.curList, this.curLevels)); }
        return;
      case 'listid':
        if (st.dest === 'listtable') this.curList = param ?? 0;
        else if (st.dest === 'listoverride') this.curList = param ?? 0;
        return;
      case 'levelnfc': case 'levelnfcn':
        if (st.dest === 'listtable') this.curLevels.push(NFC[param ?? 0] ?? 'decimal');
        return;
      case 'ls':
        if (st.dest === 'listoverride') this.overrides.set(param ?? 0, this.curList);
        else st.ls = param ?? 0;
        return;
      case 'ilvl': st.ilvl = param ?? 0; return;
      case 'pn': this.setDest('pn'); st.pn = 'decimal'; return;
      case 'pnlvlblt': st.pn = 'bullet'; this.parentState().pn = 'bullet'; return;
      case 'pndec': case 'pnlvlbody': if (st.pn !== 'bullet') { st.pn = 'decimal'; this.parentState().pn = 'decimal'; } return;
      case 'pnlcrm': st.pn = 'lowerRoman'; this.parentState().pn = 'lowerRoman'; return;
      case 'pnucrm': st.pn = 'upperRoman'; this.parentState().pn = 'upperRoman'; return;
      case 'pnlcltr': st.pn = 'lowerAlpha'; this.parentState().pn = 'lowerAlpha'; return;
      case 'pnucltr': st.pn = 'upperAlpha'; this.parentState().pn = 'upperAlpha'; return;
      case 's':
        if (st.dest === 'stylesheet') { this.curStyle = param ?? 0; this.curStyleOutline = -1; this.entryText = ''; return; }
        st.style = param ?? 0;
        return;
      case 'outlinelevel':
        if (st.dest === 'stylesheet') this.curStyleOutline = param ?? -1;
        else st.outline = param ?? -1;
        return;
      case 'pict':
        this.setDest('pict');
        this.pict = { type: '', hex: [], bin: undefined };
        this.onClose(() => this.picture());
        return;
      case 'pngblip': this.pict.type = 'image/png'; return;
      case 'jpegblip': this.pict.type = 'image/jpeg'; return;
      case 'emfblip': this.pict.type = 'image/emf'; return;
      case 'wmetafile': this.pict.type = 'image/wmf'; return;
      case 'footnote': {
        const id = `n${this.ctx.doc.notes.length + 1}`;
        this.inline({ kind: 'noteRef', noteId: id, style: {} });
        const blocks: Block[] = [];
        this.ctx.doc.notes.push({ id, kind: ignorable ? 'footnote' : 'footnote', blocks });
        st.sink = { blocks, lists: new ListAssembler(blocks), inlines: [] };
        st.target = undefined;
        st.intbl = false;
        return;
      }
      case 'field': {
        const field = { instr: '', result: [] as Inline[] };
        this.fieldStack.push(field);
        const outer = st.target;
        const sink = st.sink;
        this.onClose(() => {
          this.fieldStack.pop();
          const url = /HYPERLINK\s+"([^"]*)"/i.exec(field.instr)?.[1];
          const anchor = /\\l\s+"([^"]*)"/.exec(field.instr)?.[1];
          const into = outer ?? sink.inlines;
          if (url && field.result.length) into.push({ kind: 'link', target: { kind: 'external', value: url }, content: field.result, style: {} });
          else if (anchor && field.result.length) into.push({ kind: 'link', target: { kind: 'relative', value: `#${anchor}` }, content: field.result, style: {} });
          else into.push(...field.result);
        });
        return;
      }
      case 'fldinst': this.setDest('fldinst'); return;
      case 'fldrslt': {
        const field = this.fieldStack[this.fieldStack.length - 1];
        if (field) st.target = field.result;
        return;
      }
      case 'b': st.bold = on; return;
      case 'i': st.italic = on; return;
      case 'strike': case 'striked': st.strike = on; return;
      case 'v': st.hidden = on; return;
      case 'plain': st.bold = st.italic = st.strike = st.hidden = false; return;
      case 'uc': st.uc = Math.max(0, param ?? 1); return;
      case 'u': {
        const code = (param ?? 0) < 0 ? (param ?? 0) + 65536 : param ?? 0;
        this.text(String.fromCharCode(code));
        this.skipChars = st.uc;
        return;
      }
      case 'pard': st.style = 0; st.outline = -1; st.ls = 0; st.ilvl = 0; st.intbl = false; st.pn = undefined; return;
      case 'intbl': st.intbl = true; return;
      case 'par': this.endParagraph(false); return;
      case 'sect': case 'page': this.endParagraph(false); return;
      case 'line': this.inline({ kind: 'lineBreak', style: {} }); return;
      case 'trowd': this.rowDefs = []; this.nextDef = {}; return;
      case 'clmgf': this.nextDef.h = 'first'; return;
      case 'clmrg': this.nextDef.h = 'merged'; return;
      case 'clvmgf': this.nextDef.v = 'first'; return;
      case 'clvmrg': this.nextDef.v = 'merged'; return;
      case 'cellx': this.rowDefs.push({ ...this.nextDef, x: param ?? 0 }); this.nextDef = {}; return;
      case 'cell': case 'nestcell': this.endCell(); return;
      case 'row': case 'nestrow': this.endRow(); return;
      case 'chftn': return;
    }
    if (SYMBOLS[word] !== undefined) {
      this.text(SYMBOLS[word]);
      return;
    }
    if (SKIPPED.has(word) || (ignorable && !['shppict', 'fldinst', 'pn', 'listtable', 'listoverridetable', 'footnote'].includes(word))) {
      this.setDest('skip');
    }
  }

  private fieldStack: { instr: string; result: Inline[] }[] = [];

  private parentState(): State {
    return this.stack[this.stack.length - 1]?.state ?? this.state;
  }

  private byte(b: number): void {
    const cp = this.state.codepage;
    if (this.pending.length && cp !== this.pendingCodepage) this.flushBytes();
    this.pendingCodepage = cp;
    this.pending.push(b);
  }

  private flushBytes(): void {
    if (!this.pending.length) return;
    const bytes = Uint8Array.from(this.pending);
    this.pending = [];
    this.text(decoderFor(this.pendingCodepage).decode(bytes));
  }

  private text(t: string): void {
    const st = this.state;
    switch (st.dest) {
      case 'body':
        if (st.hidden) return;
        this.inline({ kind: 'text', text: t, style: this.style() });
        return;
      case 'fldinst': {
        const field = this.fieldStack[this.fieldStack.length - 1];
        if (field) field.instr += t;
        return;
      }
      case 'fonttbl':
      case 'stylesheet': {
        this.entryText += t;
        const end = this.entryText.indexOf(';');
        if (end >= 0 && st.dest === 'stylesheet') this.styles.set(this.curStyle, { name: this.entryText.slice(0, end).trim().toLowerCase(), outline: this.curStyleOutline });
        if (end >= 0) this.entryText = '';
        return;
      }
      case 'pict':
        this.pict.hex.push(t);
        return;
      default:
        return;
    }
  }

  private style(): InlineStyle {
    const st = this.state;
    const style: InlineStyle = {};
    if (st.bold) style.bold = true;
    if (st.italic) style.italic = true;
    if (st.strike) style.strike = true;
    return style;
  }

  private inline(item: Inline): void {
    const st = this.state;
    if (st.dest !== 'body' && item.kind !== 'noteRef') return;
    (st.target ?? st.sink.inlines).push(item);
  }

  private picture(): void {
    const { type, hex, bin } = this.pict;
    this.pictures++;
    let bytes = bin;
    if (!bytes) {
      const digits = hex.join('').replace(/[^0-9a-fA-F]/g, '');
      bytes = new Uint8Array(digits.length >> 1);
      for (let k = 0; k < bytes.length; k++) bytes[k] = parseInt(digits.substr(k * 2, 2), 16);
    }
    const parent = this.parentState();
    const image = this.ctx.image(type ? bytes : undefined, type || undefined, `picture${this.pictures}`, '');
    if (image && parent.dest === 'body') (parent.target ?? parent.sink.inlines).push(image);
  }

  private headingLevel(): number {
    const st = this.state;
    if (st.outline >= 0 && st.outline < 9) return st.outline + 1;
    const style = this.styles.get(st.style);
    if (!style) return 0;
    const m = /^heading\s*(\d)$/.exec(style.name);
    if (m) return Number(m[1]);
    if (style.name === 'title') return 1;
    if (style.outline >= 0 && style.outline < 9) return style.outline + 1;
    return 0;
  }

  private paragraphBlock(inlines: Inline[]): Block | undefined {
    if (isBlank(inlines) && !inlines.some((i) => i.kind === 'image' || i.kind === 'noteRef')) return undefined;
    const level = this.headingLevel();
    return level ? { kind: 'heading', level, content: inlines } : { kind: 'paragraph', level: 0, content: inlines };
  }

  private placement(): ListPlacement | undefined {
    const st = this.state;
    if (st.ls > 0) {
      const levels = this.lists.get(this.overrides.get(st.ls) ?? -1) ?? [];
      return { key: `ls${st.ls}`, level: st.ilvl, marker: levels[st.ilvl] ?? 'bullet', start: 1 };
    }
    if (st.pn) return { key: 'pn', level: 0, marker: st.pn, start: 1 };
    return undefined;
  }

  private finishParagraph(sink: Sink): void {
    const block = this.paragraphBlock(sink.inlines);
    sink.inlines = [];
    if (block) sink.lists.add(block, block.kind === 'heading' ? undefined : this.placement());
  }

  private endParagraph(atEnd: boolean): void {
    const st = this.state;
    if (st.dest !== 'body') return;
    if (st.intbl && st.sink.blocks === this.ctx.doc.blocks) {
      const block = this.paragraphBlock(st.sink.inlines);
      st.sink.inlines = [];
      if (block) this.cellBlocks.push(block);
      return;
    }
    if (st.sink.blocks === this.ctx.doc.blocks && (this.tableRows.length || this.row.cells.length)) this.flushTable();
    if (!atEnd || st.sink.inlines.length) this.finishParagraph(st.sink);
  }

  private endCell(): void {
    const st = this.state;
    const block = this.paragraphBlock(st.sink.inlines);
    st.sink.inlines = [];
    if (block) this.cellBlocks.push(block);
    this.row.cells.push(this.cellBlocks);
    this.cellBlocks = [];
  }

  private endRow(): void {
    this.row.defs = this.rowDefs;
    this.tableRows.push(this.row);
    this.row = { cells: [], defs: [] };
  }

  private flushTable(): void {
    if (this.row.cells.length) this.endRow();
    const rows = this.tableRows;
    this.tableRows = [];
    if (!rows.length) return;
    // Columns come from the union of every row's cell edges, so a wide cell spans the columns it covers.
    const bounds = [...new Set(rows.flatMap((r) => r.defs.map((d) => d.x ?? 0)))].sort((a, b) => a - b);
    const builder = new GridBuilder();
    rows.forEach((row, r) => {
      let prevX = -Infinity;
      let col = 0;
      let lastOrigin: Cell | undefined;
      row.cells.forEach((blocks, c) => {
        const def = row.defs[c] ?? {};
        const x = def.x ?? bounds[col] ?? col;
        const span = Math.max(1, bounds.filter((b) => b > prevX && b <= x).length);
        prevX = x;
        col = builder.freeColumn(r, col);
        this.ctx.budget.chargeCells(span, 'span');
        if (def.h === 'merged' && lastOrigin) {
          lastOrigin.colSpan += span;
          const line = (builder.grid[r] ??= []);
          const originCol = line.findIndex((slot) => slot?.kind === 'origin' && slot.cell === lastOrigin);
          for (let k = 0; k < span; k++) line[col + k] = { kind: 'covered', originRow: r, originCol };
          col += span;
          return;
        }
        if (def.v === 'merged' && r > 0) {
          const above = builder.grid[r - 1]?.[col];
          const originRow = above?.kind === 'covered' ? above.originRow : r - 1;
          const originCol = above?.kind === 'covered' ? above.originCol : col;
          const origin = builder.grid[originRow]?.[originCol];
          if (origin?.kind === 'origin') {
            origin.cell.rowSpan++;
            const line = (builder.grid[r] ??= []);
            for (let k = 0; k < span; k++) line[col + k] = { kind: 'covered', originRow, originCol };
            col += span;
            return;
          }
        }
        lastOrigin = { colSpan: span, rowSpan: 1, blocks };
        builder.place(r, col, lastOrigin);
        col += span;
      });
    });
    const grid = builder.finish();
    this.ctx.doc.blocks.push({ kind: 'table', level: 0, content: [], table: { kind: (grid[0]?.length ?? 0) > 1 ? 'data' : 'layout', grid, headerRows: 0 } });
  }
}

export function readRtf(bytes: Uint8Array, ctx: ReadContext): void {
  if (!isRtf(bytes)) throw unsupported('not an RTF file');
  new RtfReader(bytes, ctx).read();
}
