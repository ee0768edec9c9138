// PowerPoint 97-2003 binary presentations: our own reader of the record tree in the
// "PowerPoint Document" stream. Slides come in the order of the slide list, located
// through the persist directory; when that is unusable the slides' text is recovered
// in raw stream order. Pictures and hyperlink targets are not carried.
import { CompoundFile, isCompound } from '../compound';
import type { ReadContext } from '../context';
import { encrypted, malformed, missingPart, resourceLimit, unsupported } from '../errors';
import { ListAssembler } from '../lists';
import { isBlank, rule, type Block, type Inline } from '../model';

const RT = {
  Document: 0x03e8, Slide: 0x03ee, Notes: 0x03f0, NotesAtom: 0x03f1, SlidePersistAtom: 0x03f3, MainMaster: 0x03f8,
  TextHeaderAtom: 0x0f9f, TextCharsAtom: 0x0fa0, TextBytesAtom: 0x0fa8, SlideListWithText: 0x0ff0, UserEditAtom: 0x0ff5,
  PersistDirectoryAtom: 0x1772, CryptSession: 0x2f14, Handout: 0x0fc9,
};

interface Rec { type: number; instance: number; start: number; end: number; container: boolean }
interface Text { kind: number; text: string }

class PptReader {
  private records = 0;

  constructor(private readonly s: Uint8Array, private readonly ctx: ReadContext) {}

  private u16(o: number) { return this.s[o] | (this.s[o + 1] << 8); }
  private u32(o: number) { return (this.s[o] | (this.s[o + 1] << 8) | (this.s[o + 2] << 16)) + this.s[o + 3] * 0x1000000; }

  private header(o: number, limit: number): Rec | undefined {
    if (o + 8 > limit) return undefined;
    if (++this.records > this.ctx.budget.limits.max_records) throw resourceLimit('max_records', 'too many records in the presentation stream');
    const verInst = this.u16(o);
    const len = this.u32(o + 4);
    const end = o + 8 + len;
    if (end > limit) return undefined;
    return { type: this.u16(o + 2), instance: verInst >> 4, start: o + 8, end, container: (verInst & 0xf) === 0xf };
  }

  private children(rec: Rec): Rec[] {
    const out: Rec[] = [];
    let o = rec.start;
    for (;;) {
      const child = this.header(o, rec.end);
      if (!child) break;
      out.push(child);
      o = child.end;
    }
    return out;
  }

  // Texts inside a record, depth-first, in stream order.
  private texts(rec: Rec, depth = 0, out: Text[] = []): Text[] {
    if (depth > this.ctx.budget.limits.max_record_depth) throw resourceLimit('max_record_depth', 'presentation records nested too deep');
    let kind = 4;
    for (const c of this.children(rec)) {
      if (c.type === RT.CryptSession) throw encrypted('the presentation is encrypted');
      if (c.type === RT.TextHeaderAtom && c.end - c.start >= 4) kind = this.u32(c.start);
      else if (c.type === RT.TextCharsAtom) out.push({ kind, text: new TextDecoder('utf-16le').decode(this.s.subarray(c.start, c.end)) });
      else if (c.type === RT.TextBytesAtom) out.push({ kind, text: new TextDecoder('windows-1252').decode(this.s.subarray(c.start, c.end)) });
      else if (c.container) this.texts(c, depth + 1, out);
    }
    return out;
  }

  private persistOffsets(currentUser: Uint8Array | undefined): Map<number, number> | undefined {
    if (!currentUser || currentUser.length < 20) return undefined;
    let edit = (currentUser[16] | (currentUser[17] << 8) | (currentUser[18] << 16)) + currentUser[19] * 0x1000000;
    const map = new Map<number, number>();
    const seen = new Set<number>();
    while (edit > 0 && !seen.has(edit)) {
      seen.add(edit);
      const rec = this.header(edit, this.s.length);
      if (!rec || rec.type !== RT.UserEditAtom || rec.end - rec.start < 28) return undefined;
      const lastEdit = this.u32(rec.start + 8);
      const dirOffset = this.u32(rec.start + 12);
      const dir = this.header(dirOffset, this.s.length);
      if (!dir || dir.type !== RT.PersistDirectoryAtom) return undefined;
      let p = dir.start;
      while (p + 4 <= dir.end) {
        const entry = this.u32(p);
        const first = entry & 0xfffff;
        const count = entry >>> 20;
        p += 4;
        for (let k = 0; k < count && p + 4 <= dir.end; k++, p += 4) if (!map.has(first + k)) map.set(first + k, this.u32(p));
      }
      edit = lastEdit;
    }
    return map.size ? map : undefined;
  }

  read(currentUser: Uint8Array | undefined): void {
    const top: Rec[] = [];
    let o = 0;
    for (;;) {
      const rec = this.header(o, this.s.length);
      if (!rec) break;
      top.push(rec);
      o = rec.end;
    }
    if (top.some((r) => r.type === RT.CryptSession)) throw encrypted('the presentation is encrypted');
    const slides = this.ordered(top, currentUser) ?? this.rawOrder(top);
    let first = true;
    for (const slide of slides) {
      const blocks = this.slideBlocks(slide.texts, slide.notes);
      if (!blocks.length) continue;
      if (!first) this.ctx.doc.blocks.push(rule());
      first = false;
      this.ctx.doc.blocks.push(...blocks);
    }
  }

  private ordered(top: Rec[], currentUser: Uint8Array | undefined): { texts: Text[]; notes: Text[] }[] | undefined {
    try {
      const offsets = this.persistOffsets(currentUser);
      const doc = top.find((r) => r.type === RT.Document);
      if (!offsets || !doc) return undefined;
      const lists = this.children(doc).filter((c) => c.type === RT.SlideListWithText);
      const slideList = lists.find((l) => l.instance === 0);
      const notesList = lists.find((l) => l.instance === 2);
      if (!slideList) return undefined;
      const notesBySlide = new Map<number, Text[]>();
      for (const atom of notesList ? this.children(notesList).filter((c) => c.type === RT.SlidePersistAtom) : []) {
        const at = offsets.get(this.u32(atom.start));
        const notes = at === undefined ? undefined : this.header(at, this.s.length);
        if (!notes || notes.type !== RT.Notes) continue;
        const atomRec = this.children(notes).find((c) => c.type === RT.NotesAtom);
        if (atomRec) notesBySlide.set(this.u32(atomRec.start), this.texts(notes));
      }
      const out: { texts: Text[]; notes: Text[] }[] = [];
      const drawingTexts = new Map<{ texts: Text[]; notes: Text[] }, Text[]>();
      let current: { texts: Text[]; notes: Text[] } | undefined;
      let placeholders: Text[] = [];
      let kind = 4;
      for (const c of this.children(slideList)) {
        if (c.type === RT.SlidePersistAtom) {
          const at = offsets.get(this.u32(c.start));
          const slide = at === undefined ? undefined : this.header(at, this.s.length);
          // Placeholder text kept in the slide list reads before the slide's own text boxes.
          placeholders = [];
          current = { texts: placeholders, notes: notesBySlide.get(this.u32(c.start + 12)) ?? [] };
          if (slide && slide.type === RT.Slide) current.texts = placeholders = [];
          out.push(current);
          const drawing = slide && slide.type === RT.Slide ? this.texts(slide) : [];
          drawingTexts.set(current, drawing);
        } else if (c.type === RT.TextHeaderAtom) kind = this.u32(c.start);
        else if (current && c.type === RT.TextCharsAtom) placeholders.push({ kind, text: new TextDecoder('utf-16le').decode(this.s.subarray(c.start, c.end)) });
        else if (current && c.type === RT.TextBytesAtom) placeholders.push({ kind, text: new TextDecoder('windows-1252').decode(this.s.subarray(c.start, c.end)) });
      }
      for (const slide of out) slide.texts = [...slide.texts, ...(drawingTexts.get(slide) ?? [])];
      return out;
    } catch (error) {
      if ((error as { code?: string }).code === 'resourceLimit' || (error as { code?: string }).code === 'encrypted') throw error;
      return undefined;
    }
  }

  private rawOrder(top: Rec[]): { texts: Text[]; notes: Text[] }[] {
    this.ctx.warn('slide list unusable: text recovered in stream order');
    const out: { texts: Text[]; notes: Text[] }[] = [];
    for (const rec of top) {
      if (rec.type === RT.Slide) out.push({ texts: this.texts(rec), notes: [] });
      else if (rec.type === RT.Notes && out.length) out[out.length - 1].notes.push(...this.texts(rec));
    }
    return out;
  }

  private slideBlocks(texts: Text[], notes: Text[]): Block[] {
    const out: Block[] = [];
    // Titles first, then the rest in reading order.
    const ordered = [...texts.filter((t) => t.kind === 0 || t.kind === 6), ...texts.filter((t) => t.kind !== 0 && t.kind !== 6)];
    for (const t of ordered) {
      const paragraphs = t.text.split('\r').map((p) => p.replace(/\u000b/g, '\n'));
      if (t.kind === 0 || t.kind === 6) {
        const title = paragraphs.join(' ').trim();
        if (title) out.push({ kind: 'heading', level: 2, content: lines(title) });
        continue;
      }
      const bullets = t.kind === 1 || t.kind === 5 || t.kind === 7 || t.kind === 8;
      const lists = new ListAssembler(out);
      for (const p of paragraphs) {
        const content = lines(p.trim());
        if (isBlank(content)) continue;
        lists.add({ kind: 'paragraph', level: 0, content }, bullets ? { key: 'body', level: 0, marker: 'bullet', start: 1 } : undefined);
      }
    }
    for (const n of notes) {
      for (const p of n.text.split('\r')) {
        const content = lines(p.trim());
        if (!isBlank(content)) out.push({ kind: 'blockQuote', level: 0, content });
      }
    }
    return out;
  }
}

function lines(text: string): Inline[] {
  return text.split('\n').flatMap((line, i): Inline[] => (i ? [{ kind: 'lineBreak', style: {} }, { kind: 'text', text: line, style: {} }] : [{ kind: 'text', text: line, style: {} }]));
}

export function readPpt(bytes: Uint8Array, ctx: ReadContext): void {
  if (!isCompound(bytes)) throw unsupported('not a PowerPoint 97-2003 presentation');
  const file = new CompoundFile(bytes);
  if (file.isEncryptedPackage() || file.has('EncryptedSummary')) throw encrypted('the presentation is encrypted');
  const stream = file.stream('PowerPoint Document');
  if (!stream) throw missingPart('PowerPoint Document');
  if (stream.length < 8) throw malformed('PowerPoint Document', 'stream too short');
  new PptReader(stream, ctx).read(file.stream('Current User'));
}
