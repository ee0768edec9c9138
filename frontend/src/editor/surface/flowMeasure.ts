// Measures the rendered top-level blocks of the editor into line boxes for
// the page-break rules, with a per-node cache of text-block lines.
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorView } from '@tiptap/pm/view';
import type { TableBreak } from '../extensions/pageFlow';
import type { FlowBlock, FlowLine } from './flowBoundaries';

const FALLBACK_LINE_HEIGHT = 28;
const OUT_OF_FLOW_WRAPS = new Set(['behind', 'in-front']);
const WORD = /[\p{L}\p{M}\p{N}_'\u2019]/u;

interface CachedLines {
  signature: string;
  lines: { offset: number; top: number; bottom: number }[];
  // The block's height without its bottom margin.
  height: number;
  // Patched from the lines before an edit: the block may still stand
  // otherwise on screen (its old widgets split lines of their own), so its
  // height is this one.
  patched?: boolean;
}

// Lines of text blocks by node identity: an unchanged paragraph keeps its
// node object across edits, so typing elsewhere measures it only once.
export class LineCache {
  private entries = new WeakMap<PMNode, CachedLines>();
  get(node: PMNode, signature: string): CachedLines | undefined {
    const hit = this.entries.get(node);
    return hit && hit.signature === signature ? hit : undefined;
  }
  has(node: PMNode): boolean {
    return this.entries.has(node);
  }
  patched(node: PMNode): boolean {
    return this.entries.get(node)?.patched === true;
  }
  delete(node: PMNode) {
    this.entries.delete(node);
  }
  set(node: PMNode, entry: CachedLines) {
    this.entries.set(node, entry);
  }
  clear() {
    this.entries = new WeakMap();
  }
}

// How a text block came from the one before an edit: the old node and the
// changed range in both, as offsets into their content.
export interface TextEdit {
  old: PMNode;
  from: number;
  oldTo: number;
  newTo: number;
}

// The edit that made `node` from `old`, when both are text-only blocks.
export function textEditOf(old: PMNode, node: PMNode): TextEdit | null {
  if (!old.isTextblock || !node.isTextblock || old.type !== node.type || !textOnly(old) || !textOnly(node)) return null;
  const from = old.content.findDiffStart(node.content);
  if (from === null) return null;
  const end = old.content.findDiffEnd(node.content);
  if (!end) return null;
  // Both ends of a repeated letter may match either way: keep them after the start.
  const shift = Math.max(0, from - Math.min(end.a, end.b));
  return { old, from, oldTo: end.a + shift, newTo: end.b + shift };
}

function textOnly(node: PMNode): boolean {
  let only = true;
  node.forEach((child) => {
    if (!child.isText) only = false;
  });
  return only && !node.attrs.keepTogether;
}

export interface MeasureOptions {
  view: EditorView;
  from: number;
  // Blocks starting after this position are not measured.
  to: number;
  // Px of flow spacers above `from` that are still on screen.
  offset: number;
  cache: LineCache;
  // Vertical ranges (editor coordinates) where floats make cached lines unsafe.
  floatRanges?: { top: number; bottom: number }[];
  // Counts cache misses, for tests and benchmarks.
  onMeasure?: (pos: number) => void;
  // Edited blocks whose flow widgets stayed on screen: their lines are read
  // again only from the edit to where they meet the old lines.
  edits?: WeakMap<PMNode, TextEdit>;
  // Counts blocks read that way.
  onPatch?: (pos: number) => void;
  // Flow widgets left on screen inside the range (only around blocks whose
  // lines come from the cache): their heights are taken out of every
  // coordinate below them.
  artifacts?: readonly Element[];
  // A measurement taken in parts: where the part before left off (its skew
  // and last bottom), updated for the next part.
  carry?: { skew: number; bottom: number };
}

export function displayScale(el: HTMLElement): number {
  const r = el.getBoundingClientRect();
  if (el.offsetWidth > 0 && r.width > 0) return r.width / el.offsetWidth;
  if (el.offsetHeight > 0 && r.height > 0) return r.height / el.offsetHeight;
  return 1;
}

const imageWrap = (node: PMNode) => String(node.attrs.wrap ?? 'inline');

function layoutElement(node: PMNode, el: HTMLElement): HTMLElement {
  if (node.type.name !== 'image') return el;
  if (el.matches('[data-layout-object="image"]')) return el;
  return el.querySelector<HTMLElement>('[data-layout-object="image"]') ?? el;
}

// Index and start of the top-level node at `pos` (the one after, at a gap).
export function topLevelAt(doc: PMNode, pos: number): { index: number; start: number } {
  const $p = doc.resolve(Math.max(0, Math.min(pos, doc.content.size)));
  const index = $p.index(0);
  return { index, start: $p.posAtIndex(index, 0) };
}

export function measureBlocks(o: MeasureOptions): FlowBlock[] {
  const { view } = o;
  const dom = view.dom as HTMLElement;
  const scale = displayScale(dom);
  const originTop = dom.getBoundingClientRect().top + o.offset * scale;
  const shifts = (o.artifacts ?? []).map((el) => el.getBoundingClientRect()).filter((r) => r.height > 0);
  // Screen px of the widgets starting in [from, to).
  const shifted = (from: number, to: number) => shifts.reduce((sum, r) => (r.top >= from && r.top < to ? sum + r.height : sum), 0);
  // How far the screen is below the flow: a block whose lines were laid out
  // apart from the screen (its widgets there split lines of their own) ends
  // elsewhere on screen than in the flow.
  let skew = o.carry?.skew ?? 0;
  const y = shifts.length
    ? (screen: number) => (screen - originTop - shifted(-Infinity, screen - 0.5)) / scale - skew
    : (screen: number) => (screen - originTop) / scale - skew;
  const doc = view.state.doc;
  const out: FlowBlock[] = [];
  let { index, start: pos } = topLevelAt(doc, o.from);
  for (; index < doc.childCount && pos <= o.to; index++) {
    const node = doc.child(index);
    const start = pos;
    pos += node.nodeSize;
    if (start < o.from) continue;
    const nodeEl = view.nodeDOM(start);
    if (!(nodeEl instanceof HTMLElement)) continue;
    if (node.type.name === 'image' && OUT_OF_FLOW_WRAPS.has(imageWrap(node))) continue;
    if (node.type.name === 'pageBreak') {
      // Not displayed: it sits where the previous block ends.
      const at = out.length ? out[out.length - 1].bottom : (o.carry?.bottom ?? 0);
      out.push({ pos: start, end: pos, type: 'pageBreak', textBlock: false, top: at, bottom: at, lines: [] });
      continue;
    }
    const el = layoutElement(node, nodeEl);
    const rect = el.getBoundingClientRect();
    const style = getComputedStyle(el);
    const top = y(rect.top);
    const inner = shifts.length ? shifted(rect.top - 0.5, rect.bottom - 0.5) : 0;
    let bottom = top + (rect.height - inner) / scale + (parseFloat(style.marginBottom) || 0);
    if (el !== nodeEl) bottom = Math.max(bottom, y(nodeEl.getBoundingClientRect().bottom));
    let lines: FlowLine[];
    if (node.isTextblock) {
      const text = textLines(o, node, start, el, style, top, bottom, y, scale);
      lines = text.lines;
      skew += bottom - text.bottom;
      bottom = text.bottom;
    }
    else if (node.type.name === 'table') lines = tableLines(view, node, start, y);
    else if (!node.isAtom && node.childCount > 0) lines = childLines(view, node, start, y, scale);
    else lines = [{ pos: start, top, bottom }];
    if (lines.length) lines[lines.length - 1].bottom = Math.max(lines[lines.length - 1].bottom, bottom);
    const a = node.attrs;
    out.push({
      pos: start,
      end: pos,
      type: node.type.name,
      textBlock: node.isTextblock,
      top,
      bottom,
      lines,
      keepTogether: a.keepTogether === true || a.avoidPageBreak === true,
      keepWithNext: a.keepWithNext === true,
      pageBreakBefore: a.pageBreakBefore === true,
    });
  }
  if (o.carry) {
    o.carry.skew = skew;
    if (out.length) o.carry.bottom = out[out.length - 1].bottom;
  }
  return out;
}

function textLines(
  o: MeasureOptions,
  node: PMNode,
  start: number,
  el: HTMLElement,
  style: CSSStyleDeclaration,
  top: number,
  bottom: number,
  y: (screen: number) => number,
  scale: number,
): { lines: FlowLine[]; bottom: number } {
  const lineHeight = parseFloat(style.lineHeight) || FALLBACK_LINE_HEIGHT;
  const signature = [
    Math.round(el.getBoundingClientRect().width / scale),
    style.fontFamily,
    style.fontSize,
    style.fontWeight,
    style.fontStyle,
    lineHeight,
    style.letterSpacing,
    style.whiteSpace,
  ].join('|');
  const nearFloat = o.floatRanges?.some((r) => r.top < bottom && r.bottom > top) ?? false;
  const cached = nearFloat ? undefined : o.cache.get(node, signature);
  const edit = cached || nearFloat ? undefined : o.edits?.get(node);
  const before = edit ? o.cache.get(edit.old, signature) : undefined;
  const margin = parseFloat(style.marginBottom) || 0;
  let patched: { lines: FlowLine[]; bottom: number } | null = null;
  if (edit && before) {
    const onScreen = patchTextLines(o.view, node, start, el, lineHeight, y, scale, edit, before, top, bottom);
    patched = onScreen && 'lines' in onScreen ? onScreen : copyTextLines(o.view, node, start, el, lineHeight, scale, edit, before, top, margin, onScreen?.resume);
  }
  const entry = (patched?: boolean) => ({ signature, lines: lines.map((l) => ({ offset: l.pos - start, top: l.top - top, bottom: l.bottom - top })), height: bottom - top - margin, patched });
  let lines: FlowLine[];
  if (cached) {
    lines = cached.lines.map((l) => ({ pos: start + l.offset, top: top + l.top, bottom: top + l.bottom }));
    if (cached.patched) bottom = top + cached.height + margin;
  } else if (patched) {
    o.onPatch?.(start);
    lines = patched.lines;
    bottom = patched.bottom;
    o.cache.set(node, entry(true));
  } else {
    o.onMeasure?.(start);
    lines = readTextLines(o.view, node, start, el, lineHeight, y, scale);
    if (!lines.length) lines = [{ pos: start, top, bottom }];
    o.cache.set(node, entry());
  }
  return { lines: stretchOverInlineObjects(o.view, node, start, lines, y), bottom };
}

function readTextLines(view: EditorView, node: PMNode, start: number, el: HTMLElement, lineHeight: number, y: (screen: number) => number, scale: number): FlowLine[] {
  const entries: FlowLine[] = [];
  const text = node.textBetween(0, node.content.size, '', '\ufffc');
  const range = document.createRange();
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  for (let t = walker.nextNode() as Text | null; t; t = walker.nextNode() as Text | null) {
    const frozen = t.parentElement?.closest('[contenteditable="false"]');
    if (frozen && el.contains(frozen)) continue;
    const length = t.data.length;
    if (!length) continue;
    const base = view.posAtDOM(t, 0) - start - 1;
    range.selectNodeContents(t);
    // Line starts in this node: the next line is about as long as the last.
    const starts: number[] = [];
    for (const r of Array.from(range.getClientRects())) {
      if (r.height <= 0) continue;
      const lineTop = y(r.top);
      const n = starts.length;
      const rel = firstOnLine(range, t, 0, length, r.top, scale, base, 0, text, n > 1 ? 2 * starts[n - 1] - starts[n - 2] : undefined);
      starts.push(rel - base);
      entries.push({ pos: start + 1 + Math.max(0, rel), top: lineTop, bottom: Math.max(y(r.bottom), lineTop + lineHeight) });
    }
  }
  for (const br of Array.from(el.querySelectorAll('br'))) {
    const r = br.getBoundingClientRect();
    const lineTop = y(r.top);
    entries.push({ pos: view.posAtDOM(br, 0), top: lineTop, bottom: Math.max(y(r.bottom), lineTop + lineHeight) });
  }
  range.detach?.();
  entries.sort((a, b) => a.top - b.top || a.pos - b.pos);
  const near = Math.max(3, 0.45 * lineHeight);
  const merged: FlowLine[] = [];
  for (const e of entries) {
    const last = merged[merged.length - 1];
    if (last && Math.abs((last.top + last.bottom) / 2 - (e.top + e.bottom) / 2) <= near) {
      last.pos = Math.min(last.pos, e.pos);
      last.top = Math.min(last.top, e.top);
      last.bottom = Math.max(last.bottom, e.bottom);
    } else merged.push({ ...e });
  }
  return merged;
}

// Where an edited block's lines are read again from: the line before the
// edited one may take a word from it; the one before that (`first`) starts
// where it did. With the old lines by their start (an offset into the
// content) and how far the edit moved the text after it.
function editPlan(old: CachedLines['lines'], edit: TextEdit) {
  const oldStart = (i: number) => old[i].offset - 1;
  let at = 0;
  while (at + 1 < old.length && oldStart(at + 1) <= edit.from) at++;
  const first = Math.max(0, at - 2);
  const byStart = new Map<number, number>();
  old.forEach((_l, i) => byStart.set(oldStart(i), i));
  // The length of line `first`: the first line read is about as long.
  const firstLength = first + 1 < old.length ? old[first + 1].offset - old[first].offset : undefined;
  return { at, first, readFrom: first > 0 ? oldStart(first) : 0, delta: edit.newTo - edit.oldTo, byStart, firstLength };
}

// The old lines before `first`, where they were.
const keptLines = (old: CachedLines['lines'], start: number, top: number, first: number): FlowLine[] =>
  old.slice(0, first).map((l) => ({ pos: start + l.offset, top: top + l.top, bottom: top + l.bottom }));

// The lines of an edited block: those known before the reading (`kept`), the
// ones read but the last (it started as old line `met` did), and from there
// the old ones moved to where that one was read.
function joinLines(old: CachedLines['lines'], start: number, top: number, kept: FlowLine[], read: FlowLine[], met: number, delta: number) {
  const meeting = read[read.length - 1];
  const dy = meeting.top - (top + old[met].top);
  const moved = old.slice(met).map((l) => ({ pos: start + l.offset + delta, top: top + l.top + dy, bottom: top + l.bottom + dy }));
  return { lines: [...kept, ...read.slice(0, -1), ...moved], dy };
}

// The length of the last line read that ended (`length` before two were read).
const lastLength = (read: FlowLine[], length: number | undefined): number | undefined =>
  read.length > 1 ? read[read.length - 1].pos - read[read.length - 2].pos : length;

// Where the line after the last one read likely starts (an offset into the
// content): as long as the line before it (`length` for the first).
function nextStart(read: FlowLine[], start: number, length: number | undefined): number | undefined {
  const last = read[read.length - 1];
  const prev = lastLength(read, length);
  return last && prev !== undefined ? last.pos - start - 1 + prev : undefined;
}

// The lines read up to a widget before the new lines met the old ones: all
// but the last are the block's, and the last one starts (at `from`, an offset
// into the content) and stands (`top`) where it does in the block; its end is
// the widget's doing. `length`: the line before it.
interface Resume {
  lines: FlowLine[];
  from: number;
  top: number;
  length?: number;
}

// Adds a line box to the last line read when it sits on the same line.
function sameLine(read: FlowLine[], top: number, bottom: number, near: number): boolean {
  const last = read[read.length - 1];
  if (!last || Math.abs((last.top + last.bottom) / 2 - (top + bottom) / 2) > near) return false;
  last.top = Math.min(last.top, top);
  last.bottom = Math.max(last.bottom, bottom);
  return true;
}

// The lines of an edited text block from the old block's lines: those well
// before the edit are kept, the ones from there are read until a line starts
// where an old line started after the edit (greedy line breaking goes on the
// same from there), and the rest are the old ones moved. The block's flow
// widgets are on screen, so only the stretch of text between the widgets
// around the edit is read: where it takes the lines up to the next widget,
// the lines read before it (the rest is read from there apart from the
// screen); where it starts right after one (a deletion there may pull a word
// onto the line above it), null.
function patchTextLines(
  view: EditorView,
  node: PMNode,
  start: number,
  el: HTMLElement,
  lineHeight: number,
  y: (screen: number) => number,
  scale: number,
  edit: TextEdit,
  before: CachedLines,
  top: number,
  bottom: number,
): { lines: FlowLine[]; bottom: number } | { resume: Resume } | null {
  const old = before.lines;
  if (!old.length) return null;
  const { first, readFrom, delta, byStart, firstLength: oldLength } = editPlan(old, edit);
  const widgets = Array.from(el.querySelectorAll('[data-page-flow-artifact="true"]')).map((w) => view.posAtDOM(w, 0) - start - 1);
  const chunkStart = Math.max(0, ...widgets.filter((w) => w <= edit.from));
  const chunkEnd = Math.min(Infinity, ...widgets.filter((w) => w > edit.from));
  if (chunkStart > readFrom) return null;

  const text = node.textContent;
  const range = document.createRange();
  const near = Math.max(3, 0.45 * lineHeight);
  const read: FlowLine[] = [];
  // The old line that the last line read starts as (after the edit).
  let met = -1;
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  reading: for (let t = walker.nextNode() as Text | null; t; t = walker.nextNode() as Text | null) {
    const frozen = t.parentElement?.closest('[contenteditable="false"]');
    if (frozen && el.contains(frozen)) continue;
    const length = t.data.length;
    if (!length) continue;
    const base = view.posAtDOM(t, 0) - start - 1;
    if (base + length <= readFrom) continue;
    if (base >= chunkEnd) break;
    const from = Math.max(0, readFrom - base);
    const to = Math.min(length, chunkEnd - base);
    if (to <= from) continue;
    range.setStart(t, from);
    range.setEnd(t, to);
    for (const r of Array.from(range.getClientRects())) {
      // (WebKit adds an empty box at a range end on a line break.)
      if (r.height <= 0 || r.width <= 0) continue;
      const lineTop = y(r.top);
      const bottom = Math.max(y(r.bottom), lineTop + lineHeight);
      if (sameLine(read, lineTop, bottom, near)) continue;
      // A new line: the one that met the old lines is complete.
      if (met >= 0) break reading;
      // (The first one starts where the reading does.)
      const hint = nextStart(read, start, oldLength);
      const c = read.length ? firstOnLine(range, t, from, to, r.top, scale, base, readFrom, text, hint === undefined ? undefined : hint - base) : readFrom;
      read.push({ pos: start + 1 + c, top: lineTop, bottom });
      // From a line start after the edit that was a line start before it, the
      // text and so its lines are the old ones.
      if (c >= edit.newTo) met = byStart.get(c - delta) ?? -1;
    }
  }
  range.detach?.();
  if (!read.length) return null;
  const kept = keptLines(old, start, top, first);
  if (met < 0 && chunkEnd < text.length) {
    const last = read[read.length - 1];
    return { resume: { lines: [...kept, ...read.slice(0, -1)], from: last.pos - start - 1, top: last.top, length: lastLength(read, oldLength) } };
  }
  // Read to the end with no widget after the edit: those are its lines.
  const lines = met < 0 ? [...kept, ...read] : joinLines(old, start, top, kept, read, met, delta).lines;
  // A widget left inside a line splits it on screen, and everything below
  // is measured a line off: then the block is read without them.
  const starts = new Set(lines.map((l) => l.pos - start - 1));
  return widgets.every((w) => starts.has(w)) ? { lines, bottom } : null;
}

// Where copies of the editor's blocks are laid out beside it: a box that
// stays (empty between copies) and holds its size, so that a copy coming and
// going lays out only itself, not the editor's surroundings.
const copyBoxes = new WeakMap<HTMLElement, HTMLElement>();
function copyBox(parent: HTMLElement): HTMLElement {
  const known = copyBoxes.get(parent);
  if (known?.parentElement === parent) return known;
  const box = document.createElement('div');
  box.setAttribute('aria-hidden', 'true');
  box.style.cssText = 'position:absolute;left:0;top:0;width:0;height:0;overflow:hidden;visibility:hidden;pointer-events:none;contain:strict';
  copyBoxes.set(parent, box);
  parent.appendChild(box);
  return box;
}

// The lines of an edited text block laid out in a copy of it beside the
// editor, from the line before the edited one on (or from where the reading
// on screen stopped, `resume`): where its flow widgets on screen split the
// lines from the edit on, hiding them would lay out the block and everything
// below it twice more. The copy holds stretches of growing length until a
// line starts where an old line started after the edit (each line start of a
// stretch is one of the whole block's; only its last line may end early, and
// the next stretch starts with it). The block's bottom comes from its lines.
function copyTextLines(
  view: EditorView,
  node: PMNode,
  start: number,
  el: HTMLElement,
  lineHeight: number,
  scale: number,
  edit: TextEdit,
  before: CachedLines,
  top: number,
  margin: number,
  resume?: Resume,
): { lines: FlowLine[]; bottom: number } | null {
  const old = before.lines;
  const dom = view.dom as HTMLElement;
  const parent = dom.parentElement;
  if (!old.length || !parent) return null;
  const { at, first, readFrom, delta, byStart, firstLength } = editPlan(old, edit);
  const oldStart = (i: number) => old[i].offset - 1;
  // Where old line `i` starts in the new text.
  const movedStart = (i: number) => (oldStart(i) > edit.from ? oldStart(i) + delta : oldStart(i));
  const text = node.textContent;
  const near = Math.max(3, 0.45 * lineHeight);
  const width = el.getBoundingClientRect().width;
  // The block's text nodes with their offsets into its content.
  const texts: { t: Text; base: number }[] = [];
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  for (let t = walker.nextNode() as Text | null; t; t = walker.nextNode() as Text | null) {
    if (t.data.length && !t.parentElement?.closest('[contenteditable="false"]')) texts.push({ t, base: view.posAtDOM(t, 0) - start - 1 });
  }
  const point = (offset: number): [Node, number] => {
    const hit = texts.find(({ t, base }) => offset >= base && offset < base + t.data.length);
    return hit ? [hit.t, offset - hit.base] : [el, el.childNodes.length];
  };
  const range = document.createRange();
  // Known lines, and where the next stretch starts: a line start, its top and
  // the length of the line before it.
  const kept = resume ? [...resume.lines] : keptLines(old, start, top, first);
  let from = resume?.from ?? readFrom;
  let fromTop = resume?.top ?? top + old[first].top;
  let length = resume ? resume.length : firstLength;
  // Stretches that end where an old line started, some lines after their start.
  for (const more of [8, Infinity]) {
    let line = at;
    while (line + 1 < old.length && movedStart(line + 1) <= from) line++;
    const endLine = line + more;
    const end = endLine < old.length ? Math.max(edit.newTo, oldStart(endLine) + delta) : text.length;
    range.setStart(...point(from));
    range.setEnd(...point(end));
    const copy = el.cloneNode(false) as HTMLElement;
    const content = range.cloneContents();
    content.querySelectorAll('[data-page-flow-artifact="true"], .ProseMirror-separator, .ProseMirror-trailingBreak').forEach((n) => n.remove());
    copy.appendChild(content);
    copy.style.marginTop = '0';
    if (from > 0) copy.style.textIndent = '0';
    const host = document.createElement('div');
    host.className = dom.className;
    host.style.cssText = `${dom.style.cssText};position:absolute;left:0;top:0;width:${dom.clientWidth}px;min-height:0;visibility:hidden;pointer-events:none;contain:layout style`;
    host.appendChild(copy);
    copyBox(parent).appendChild(host);
    try {
      if (Math.abs(copy.getBoundingClientRect().width - width) > 0.5) return null;
      const read: FlowLine[] = [];
      let origin = NaN;
      let met = -1;
      let offset = from;
      const inCopy = document.createTreeWalker(copy, NodeFilter.SHOW_TEXT);
      reading: for (let t = inCopy.nextNode() as Text | null; t; t = inCopy.nextNode() as Text | null) {
        const base = offset;
        offset += t.data.length;
        if (!t.data.length) continue;
        range.selectNodeContents(t);
        for (const r of Array.from(range.getClientRects())) {
          if (r.height <= 0 || r.width <= 0) continue;
          if (Number.isNaN(origin)) origin = r.top;
          const lineTop = fromTop + (r.top - origin) / scale;
          const bottom = Math.max(lineTop + (r.bottom - r.top) / scale, lineTop + lineHeight);
          if (sameLine(read, lineTop, bottom, near)) continue;
          if (met >= 0) break reading;
          // The copy's first line starts where it does.
          const hint = nextStart(read, start, length);
          const c = read.length ? firstOnLine(range, t, 0, t.data.length, r.top, scale, base, from, text, hint === undefined ? undefined : hint - base) : from;
          read.push({ pos: start + 1 + c, top: lineTop, bottom });
          if (c >= edit.newTo) met = byStart.get(c - delta) ?? -1;
        }
      }
      // The copy's text is the block's: otherwise its offsets mean nothing.
      if (offset !== end || !read.length) return null;
      if (met >= 0) {
        const { lines, dy } = joinLines(old, start, top, kept, read, met, delta);
        return { lines, bottom: top + before.height + dy + margin };
      }
      if (end < text.length) {
        if (read.length > 1) {
          const last = read[read.length - 1];
          length = lastLength(read, length);
          kept.push(...read.slice(0, -1));
          from = last.pos - start - 1;
          fromTop = last.top;
        }
        continue;
      }
      const tail = before.height - old[old.length - 1].bottom;
      return { lines: [...kept, ...read], bottom: read[read.length - 1].bottom + tail + margin };
    } finally {
      host.remove();
    }
  }
  return null;
}

// The offset into the block's content of the first character of a line box
// at `top` in text node `t` (searched in [from, to), `base` the node's
// offset): character tops only grow along a text node, and a box may begin a
// letter into the line's first word. A `hint` (an offset into the node where
// the line likely starts) narrows the search first: each probe is a layout
// read. Moves `range`.
function firstOnLine(range: Range, t: Text, from: number, to: number, top: number, scale: number, base: number, floor: number, text: string, hint?: number): number {
  let lo = from;
  let hi = to - 1;
  const onLine = (i: number) => {
    range.setStart(t, i);
    range.setEnd(t, i + 1);
    return range.getBoundingClientRect().top >= top - 0.75 * scale;
  };
  if (hint !== undefined && hint > lo && hint < hi) {
    const up = onLine(hint);
    if (up) hi = hint;
    else lo = hint + 1;
    for (let step = 4; lo < hi; step *= 2) {
      const probe = up ? hi - step : lo + step;
      if (probe <= lo || probe >= hi) break;
      if (onLine(probe) === up) {
        if (up) hi = probe;
        else lo = probe + 1;
      } else {
        if (up) lo = probe + 1;
        else hi = probe;
        break;
      }
    }
  }
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (onLine(mid)) hi = mid;
    else lo = mid + 1;
  }
  let c = base + lo;
  while (c > floor && c < text.length && WORD.test(text[c - 1]) && WORD.test(text[c])) c--;
  return c;
}

// Lines beside an inline picture take its height.
function stretchOverInlineObjects(view: EditorView, node: PMNode, start: number, lines: FlowLine[], y: (screen: number) => number): FlowLine[] {
  let boxes: { top: number; bottom: number }[] | null = null;
  node.forEach((child, offset) => {
    if (child.type.name !== 'inlineImage' || OUT_OF_FLOW_WRAPS.has(imageWrap(child))) return;
    const el = view.nodeDOM(start + 1 + offset);
    if (!(el instanceof HTMLElement)) return;
    const r = el.getBoundingClientRect();
    if (r.height <= 0) return;
    (boxes ??= []).push({ top: y(r.top), bottom: y(r.bottom) });
  });
  if (!boxes) return lines;
  return lines.map((line) => {
    const out = { ...line };
    for (const b of boxes!) {
      if (Math.min(out.bottom, b.bottom) - Math.max(out.top, b.top) > 1) {
        out.top = Math.min(out.top, b.top);
        out.bottom = Math.max(out.bottom, b.bottom);
      }
    }
    return out;
  });
}

function tableLines(view: EditorView, node: PMNode, start: number, y: (screen: number) => number): FlowLine[] {
  const rows: { pos: number; top: number; bottom: number; header: boolean }[] = [];
  node.forEach((row, offset) => {
    const pos = start + 1 + offset;
    const el = view.nodeDOM(pos);
    if (!(el instanceof HTMLElement)) return;
    const r = el.getBoundingClientRect();
    rows.push({ pos, top: y(r.top), bottom: y(r.bottom), header: row.attrs.repeatHeader === true });
  });
  let headerCount = 0;
  while (headerCount < rows.length && rows[headerCount].header) headerCount++;
  let columnCount = 0;
  node.firstChild?.forEach((cell) => (columnCount += Math.max(1, Number(cell.attrs.colspan) || 1)));
  const headerRowPositions = rows.slice(0, headerCount).map((r) => r.pos);
  const headerHeight = rows.slice(0, headerCount).reduce((sum, r) => sum + (r.bottom - r.top), 0);
  return rows.map((r, rowIndex) => {
    const tableBreak: TableBreak = { tablePos: start, rowPos: r.pos, rowIndex, columnCount: Math.max(1, columnCount) };
    if (headerCount > 0 && rowIndex >= headerCount) Object.assign(tableBreak, { headerRowPositions, headerHeight });
    return { pos: r.pos, top: r.top, bottom: r.bottom, tableBreak };
  });
}

function childLines(view: EditorView, node: PMNode, start: number, y: (screen: number) => number, scale: number): FlowLine[] {
  const lines: FlowLine[] = [];
  node.forEach((_child, offset) => {
    const pos = start + 1 + offset;
    const el = view.nodeDOM(pos);
    if (!(el instanceof HTMLElement)) return;
    const r = el.getBoundingClientRect();
    const top = y(r.top);
    lines.push({ pos, top, bottom: top + r.height / scale + (parseFloat(getComputedStyle(el).marginBottom) || 0) });
  });
  return lines;
}
