// The page-flow engine of the paged surface: measures the rendered blocks,
// breaks pages between blocks, lines and table rows, places anchored
// drawings and their wrap proxies, and reflows only a window of pages
// after an edit, keeping the caret's text where it was on screen.
import type { Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { Transaction } from '@tiptap/pm/state';
import { resolveDrawings, type ResolvedDrawing } from '../../document/layoutModel';
import type { ResolvedDrawings } from '../../document/printHtml';
import { flowDecorations, pageFlowKey, pageFlowSetAfter, PAGE_FLOW_SPACER_CLASS, WRAP_PROXY_CLASS, type FlowBoundary, type PageFlowMeta } from '../extensions/pageFlow';
import { computeBoundaries, convergedFlow, flowSignature, mapBoundaries, reflowWindow, type BoundaryResult, type FlowBlock } from './flowBoundaries';
import { collectDrawings, exclusionProxies, forcedBreaks, hasAnchoredDrawings, pageBoxes, proxyDecorations, type ExclusionProxy } from './flowDrawings';
import { markOpen } from '../../document/openMarks';
import { isUnfolding, UNFOLDED_EVENT } from '../extensions/unfolding';
import { displayScale, LineCache, measureBlocks, textEditOf, topLevelAt, type TextEdit } from './flowMeasure';
import type { ContentKind, FlowMetrics } from './surfaceModel';
import { withScrollKept } from './scrollKeeper';
import { anchorIsFresh, captureViewport, restoreViewport, type ViewportAnchor } from './viewportAnchor';

export const DRAWING_LAYOUT_EVENT = 'nuvra:drawing-layout';
const MAX_DRAWING_PASSES = 3;
// When a key moves every break below it, the spacers more than this many
// pages below the window wait until typing pauses (or the view gets near
// them): swapping them all lays out the rest of the document on every key.
const DEFER_MARGIN_PAGES = 3;
const DEFER_QUIET_MS = 400;
// They then catch up this many pages at a time, a task each: all at once
// would hold a key typed meanwhile for as long as the document is long.
const CATCH_UP_PAGES = 10;
// The first pass over a document of more top-level blocks than this reads
// them a part a task (parts of about PART_MS): read at once, a long one
// holds the window for a few hundred ms.
const MEASURE_IN_PARTS_FROM = 60;
const PART_BLOCKS = 20;
const PART_MS = 40;

export type FlowRequestReason = 'start' | 'container-width' | 'image-resource' | 'font-resource' | 'fonts-ready' | 'layout-options' | 'document-transaction';

export interface FlowResult {
  boundaries: FlowBoundary[];
  pageCount: number;
  signature: string;
  // What the pass measured: from where (null for the whole document), how
  // many text blocks missed the line cache, and whether the cached tail was kept.
  reflowStart?: number | null;
  measuredTextBlocks?: number;
  converged?: boolean;
  // Where the spacers on screen still wait for a pause in typing (null when
  // they all match the boundaries).
  waitingFrom?: number | null;
}

export interface FlowEngineOptions {
  contentKind: ContentKind;
  large: boolean;
  metrics: FlowMetrics;
  spacerClass?: string;
  onFlow: (result: FlowResult) => void;
  onDrawings: (drawings: ResolvedDrawings) => void;
  now?: () => number;
}

export interface PageFlowEngine {
  request(reason: FlowRequestReason, transaction?: Transaction): void;
  captureViewport(lock: boolean): void;
  updateOptions(options: Partial<FlowEngineOptions>): void;
  clearCache(): void;
  destroy(): void;
}

// The changed range, in the new document (from the end when nothing changed).
// Mark and attribute steps move no position, so their maps are empty: their
// own range counts.
function changedRange(tr: Transaction): { from: number; to: number } {
  let from = Infinity;
  let to = 0;
  tr.steps.forEach((step, i) => {
    const after = tr.mapping.slice(i + 1);
    const add = (a: number, b: number) => {
      from = Math.min(from, after.map(a, -1));
      to = Math.max(to, after.map(b, 1));
    };
    let moved = false;
    tr.mapping.maps[i]?.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      moved = true;
      add(newStart, newEnd);
    });
    if (moved) return;
    const s = step as { from?: unknown; to?: unknown; pos?: unknown };
    if (typeof s.from === 'number' && typeof s.to === 'number') add(s.from, s.to);
    else if (typeof s.pos === 'number') add(s.pos, s.pos + 1);
  });
  return Number.isFinite(from) ? { from, to } : { from: tr.doc.content.size, to: 0 };
}

// Start of the top-level node two before the one holding `pos`.
function reflowStartIn(tr: Transaction, pos: number): number {
  const doc = tr.doc;
  if (!doc.childCount) return 0;
  let { index, start: offset } = topLevelAt(doc, pos);
  if (index >= doc.childCount) {
    index = doc.childCount - 1;
    offset = doc.content.size - doc.child(index).nodeSize;
  }
  for (let k = 0; k < 2 && index > 0; k++) {
    index--;
    offset -= doc.child(index).nodeSize;
  }
  return offset;
}

export function createPageFlowEngine(editor: Editor, initial: FlowEngineOptions): PageFlowEngine {
  let options = initial;
  let generation = 0;
  let frame = 0;
  let destroyed = false;
  let lastWidth = -1;
  let suspended = false;
  let cached: FlowBoundary[] = [];
  let pendingStart: number | null = null;
  // End of the text changed since the last pass.
  let pendingEnd = 0;
  let fullPending = true;
  let carriedForced = new Set<number>();
  let anchor: ViewportAnchor | null = null;
  // Where the spacers on screen start to lag behind `cached` (from that
  // position on, and from that page down), and the timer that catches them up.
  let deferred: { pos: number; page: number } | null = null;
  let deferTimer: ReturnType<typeof setTimeout> | undefined;
  const cache = new LineCache();
  // Text blocks edited since they were measured, with the node before.
  let edits = new WeakMap<PMNode, TextEdit>();
  const dom = editor.view.dom as HTMLElement;
  const now = () => (options.now ?? (() => performance.now()))();

  const dispatch = (meta: PageFlowMeta) => {
    const tr = editor.state.tr.setMeta(pageFlowKey, meta).setMeta('addToHistory', false);
    const set = pageFlowKey.getState(editor.state);
    // The same set (nothing to swap) leaves the view as it is.
    withScrollKept(dom, !set || pageFlowSetAfter(tr, set) !== set, () => editor.view.dispatch(tr));
    if (!Array.isArray(meta) && 'decorations' in meta && meta.decorations.length) settleGapRows();
  };
  // Collapsed table borders add to a gap row's height; take the excess off
  // its cell so the row adds exactly the space the flow inserted.
  const settleGapRows = () => {
    const rows = Array.from(dom.querySelectorAll<HTMLElement>('tr.nuvra-table-page-break-row:not([data-gap-settled])'));
    if (!rows.length) return;
    const scale = displayScale(dom);
    const actual = rows.map((row) => row.getBoundingClientRect().height / scale);
    rows.forEach((row, i) => {
      const want = Number(row.dataset.gapHeight) || 0;
      const cell = row.firstElementChild as HTMLElement | null;
      if (cell) cell.style.height = `${Math.max(0, want - (actual[i] - want))}px`;
      row.dataset.gapSettled = 'true';
    });
  };
  const spacerClass = () => options.spacerClass ?? PAGE_FLOW_SPACER_CLASS;
  const headerRow = (pos: number) => {
    const el = editor.view.nodeDOM(pos);
    return el instanceof HTMLTableRowElement ? el : null;
  };
  const decorationsOf = (boundaries: FlowBoundary[]) => flowDecorations(boundaries, spacerClass(), headerRow);

  // Floats near which cached lines cannot be trusted, in flow coordinates.
  const floatRanges = (offset: number) => {
    const scale = displayScale(dom);
    const top = dom.getBoundingClientRect().top + offset * scale;
    return Array.from(dom.querySelectorAll(`.${WRAP_PROXY_CLASS}, [data-layout-object="image"]:not([data-wrap="inline"])`)).map((el) => {
      const r = el.getBoundingClientRect();
      return { top: (r.top - top) / scale, bottom: (r.bottom - top) / scale };
    });
  };

  let measured = 0;
  // Blocks whose lines a pass read from the screen (not from the cache).
  const read = new Set<number>();
  const measure = (from: number, to: number, offset: number, artifacts?: Element[], onMiss?: (pos: number) => void) =>
    measureBlocks({
      view: editor.view,
      from,
      to,
      offset,
      cache,
      artifacts,
      floatRanges: floatRanges(offset),
      onMeasure: (pos) => {
        measured++;
        read.add(pos);
        onMiss?.(pos);
      },
      edits: artifacts ? edits : undefined,
      onPatch: (pos) => {
        measured++;
        read.add(pos);
      },
    });

  const previousIsPageBreak = (start: number): boolean | null => {
    if (start <= 0) return null;
    const before = editor.state.doc.resolve(start).nodeBefore;
    return before ? before.type.name === 'pageBreak' : null;
  };

  // Hides the flow widgets of the top-level blocks in [from, to) and gives
  // back a function that shows them again. With `kept`, the widgets of text
  // blocks whose lines are cached stay (and are listed there): hiding them
  // would lay their paragraphs out twice more for nothing.
  const hideFlowArtifacts = (from: number, to: number, kept?: { artifacts: Element[]; blocks: Set<number>; hide?: ReadonlySet<number> }): (() => void) => {
    const doc = editor.state.doc;
    const hidden: { el: HTMLElement; display: string }[] = [];
    const hide = (el: Element) => {
      if (!(el instanceof HTMLElement) || el.classList.contains(WRAP_PROXY_CLASS)) return;
      hidden.push({ el, display: el.style.display });
      el.style.display = 'none';
    };
    let { index, start: pos } = topLevelAt(doc, from);
    for (; index < doc.childCount && pos < to; index++) {
      const node = doc.child(index);
      const el = editor.view.nodeDOM(pos);
      const at = pos;
      pos += node.nodeSize;
      if (!(el instanceof HTMLElement)) continue;
      const edit = node.isTextblock ? edits.get(node) : undefined;
      const keep = kept && node.isTextblock && !kept.hide?.has(at) && (cache.has(node) || (!!edit && cache.has(edit.old)));
      const take = keep ? (a: Element) => a.classList.contains(WRAP_PROXY_CLASS) || kept.artifacts.push(a) : hide;
      if (keep) kept.blocks.add(at);
      for (let prev = el.previousElementSibling; prev instanceof HTMLElement && prev.dataset.pageFlowArtifact === 'true'; prev = prev.previousElementSibling) take(prev);
      el.querySelectorAll('[data-page-flow-artifact="true"]').forEach(take);
    }
    return () => {
      for (let i = hidden.length - 1; i >= 0; i--) hidden[i].el.style.display = hidden[i].display;
    };
  };

  // The last page in view, counted in flow coordinates (the spacers above
  // the edit are the ones on screen).
  const lastPageInView = () => {
    const m = options.metrics;
    const bottom = (window.innerHeight - dom.getBoundingClientRect().top) / displayScale(dom);
    return Math.floor(bottom / Math.max(1, m.pageHeight + m.gap));
  };
  // Brings the lagging spacers to the flow's down to page `until` (all of
  // them without it): identical ones keep their elements.
  const catchUp = (until = Infinity) => {
    if (!deferred || destroyed || editor.isDestroyed) return;
    const { pos } = deferred;
    const next = cached.find((b) => b.pos > pos && b.pageIndex > until);
    deferred = next ? { pos: next.pos, page: next.pageIndex } : null;
    const caught = cached.filter((b) => b.pos >= pos && (!next || b.pos < next.pos));
    dispatch({ replaceFrom: pos, replaceTo: next ? next.pos - 1 : undefined, decorations: decorationsOf(caught) });
  };
  // A step, then the next one in a task of its own, while typing pauses.
  const catchUpStep = () => {
    clearTimeout(deferTimer);
    if (!deferred) return;
    catchUp(deferred.page + CATCH_UP_PAGES - 1);
    if (deferred) deferTimer = setTimeout(catchUpStep, 0);
  };
  const onScroll = () => {
    const last = lastPageInView();
    if (deferred && last + DEFER_MARGIN_PAGES > deferred.page) catchUp(last + 2 * DEFER_MARGIN_PAGES);
  };

  // The window's blocks and the rest of the document below them, without
  // reading the window again: nothing changed on screen since, and hiding
  // the edited block's widgets to read it whole would lay out everything
  // below it twice more. The window's last block is read again from where
  // its widgets start on screen, which gives how far the screen is off the
  // flow there (widgets, and lines they split above it). Null when that
  // block was just read or is not a text block.
  const measureBelowWindow = (win: { blocks: FlowBlock[] }, size: number): FlowBlock[] | null => {
    const last = win.blocks[win.blocks.length - 1];
    if (!last || !last.textBlock || read.has(last.pos)) return null;
    const el = editor.view.nodeDOM(last.pos);
    if (!(el instanceof HTMLElement)) return null;
    let ref: Element = el;
    for (let prev = el.previousElementSibling; prev instanceof HTMLElement && prev.dataset.pageFlowArtifact === 'true'; prev = prev.previousElementSibling) ref = prev;
    const scale = displayScale(dom);
    const offset = (ref.getBoundingClientRect().top - dom.getBoundingClientRect().top) / scale - last.top;
    return [...win.blocks.slice(0, -1), ...measureKeeping(last.pos, size + 1, offset)];
  };

  type Computed = BoundaryResult & { reflowStart: number | null; converged: boolean };

  // The blocks in [from, end) measured with their spacers hidden only for
  // that while: around unchanged paragraphs they stay and are subtracted;
  // near floats, or when such a paragraph misses the cache after all, all
  // are hidden.
  const measureKeeping = (from: number, end: number, offset: number, hide?: ReadonlySet<number>): FlowBlock[] => {
    // Once more with only the missed blocks' widgets hidden as well: hiding
    // them all would lay out every block in the range again.
    for (let attempt = 0, hidden = hide; attempt < 2 && !hasAnchoredDrawings(editor.state.doc); attempt++) {
      const kept = { artifacts: [] as Element[], blocks: new Set<number>(), hide: hidden };
      const missed: number[] = [];
      const restore = hideFlowArtifacts(from, end, kept);
      const counted = measured;
      const blocks = measure(from, end - 1, offset, kept.artifacts, (pos) => kept.blocks.has(pos) && missed.push(pos));
      restore();
      if (!missed.length) return blocks;
      // Their lines were read with the spacers in them: not to be kept.
      for (const pos of missed) {
        const node = editor.state.doc.nodeAt(pos);
        if (node) cache.delete(node);
      }
      measured = counted;
      hidden = new Set([...(hidden ?? []), ...missed]);
    }
    const restore = hideFlowArtifacts(from, end);
    const blocks = measure(from, end - 1, offset);
    restore();
    return blocks;
  };

  const computeFlow = (start: number | null, forced: Set<number>, changedTo = 0): Computed => {
    const m = options.metrics;
    const size = editor.state.doc.content.size;
    read.clear();
    if (start === null || !cached.length) {
      deferred = null;
      dispatch({ replaceFrom: 0, decorations: [] });
      const result = computeBoundaries({ blocks: takeMeasured() ?? measure(0, size, 0), metrics: m, forcedBreaks: forced });
      // The width it was measured at: the first size report after mounting
      // gives the same one, and measuring all again for it is wasted.
      lastWidth = dom.offsetWidth;
      dispatch({ replaceFrom: 0, decorations: decorationsOf(result.boundaries) });
      return { ...result, reflowStart: null, converged: false };
    }
    const kept = cached.filter((b) => b.pos < start);
    const offset = kept.reduce((sum, b) => sum + b.height, 0);
    const before = previousIsPageBreak(start);
    const window = reflowWindow(cached, start, changedTo);
    let measuredWindow: { blocks: FlowBlock[] } | null = null;
    if (window) {
      const doc = editor.state.doc;
      const last = Math.min(window[window.length - 1].pos, size);
      const { index, start: lastStart } = topLevelAt(doc, last);
      const end = index < doc.childCount ? lastStart + doc.child(index).nodeSize : size;
      const blocks = measureKeeping(start, end, offset);
      measuredWindow = { blocks };
      const fresh = computeBoundaries({ blocks, metrics: m, previous: cached, reflowStart: start, previousIsPageBreak: before, forcedBreaks: forced });
      const joined = convergedFlow(fresh, cached, start, changedTo);
      if (joined) {
        const inWindow = joined.boundaries.filter((b) => b.pos >= start && b.pos <= end - 1);
        dispatch({ replaceFrom: start, replaceTo: end - 1, decorations: decorationsOf(inWindow) });
        return { ...joined, reflowStart: start, converged: true };
      }
    }
    if (window && !hasAnchoredDrawings(editor.state.doc)) {
      // Not met in the window: the rest is measured the same way (its
      // paragraphs' lines are cached), and only the spacers that changed are
      // swapped. The old spacers of the blocks just read whole may sit inside
      // their new lines: those are hidden (patched ones know their height).
      const readWhole = [...read].filter((pos) => {
        const node = editor.state.doc.nodeAt(pos);
        return !node || !cache.patched(node);
      });
      const blocks = (measuredWindow && measureBelowWindow(measuredWindow, size)) ?? measureKeeping(start, size + 1, offset, new Set(readWhole));
      const result = computeBoundaries({ blocks, metrics: m, previous: cached, reflowStart: start, previousIsPageBreak: before, forcedBreaks: forced });
      const after = result.boundaries.filter((b) => b.pos >= start);
      // Those far below the view wait (they stay where they were, so the
      // next pass measures around them as it does around any spacer).
      const far = lastPageInView() + DEFER_MARGIN_PAGES;
      const wait = after.find((b) => b.pos > changedTo && b.pageIndex > far);
      dispatch({ replaceFrom: start, replaceTo: wait ? wait.pos - 1 : undefined, decorations: decorationsOf(wait ? after.filter((b) => b.pos < wait.pos) : after) });
      deferred = wait ? { pos: wait.pos, page: wait.pageIndex } : null;
      return { ...result, reflowStart: start, converged: false };
    }
    deferred = null;
    dispatch({ replaceFrom: start, decorations: [] });
    const result = computeBoundaries({ blocks: measure(start, size, offset), metrics: m, previous: cached, reflowStart: start, previousIsPageBreak: before, forcedBreaks: forced });
    dispatch({ replaceFrom: start, decorations: decorationsOf(result.boundaries.filter((b) => b.pos >= start)) });
    return { ...result, reflowStart: start, converged: false };
  };

  // The first pass's blocks read ahead a part a task, for the document and
  // width they were read at; the pass takes them if both are still the same.
  let ahead: { doc: PMNode; width: number; blocks: FlowBlock[]; read: number[] } | null = null;
  let partTimer: ReturnType<typeof setTimeout> | undefined;
  const takeMeasured = (): FlowBlock[] | null => {
    const taken = ahead;
    ahead = null;
    if (!taken || taken.doc !== editor.state.doc || taken.width !== dom.offsetWidth) return null;
    measured += taken.read.length;
    taken.read.forEach((pos) => read.add(pos));
    return taken.blocks;
  };
  const measureInParts = (gen: number) => {
    const doc = editor.state.doc;
    const width = dom.offsetWidth;
    const blocks: FlowBlock[] = [];
    const misses: number[] = [];
    const carry = { skew: 0, bottom: 0 };
    let index = 0;
    let pos = 0;
    const part = () => {
      if (destroyed || gen !== generation || editor.isDestroyed) return;
      // The text or its width changed meanwhile: the pass reads it at once.
      if (editor.state.doc !== doc || dom.offsetWidth !== width) return pass(gen);
      const t0 = performance.now();
      while (index < doc.childCount && performance.now() - t0 < PART_MS) {
        const from = pos;
        for (let k = 0; k < PART_BLOCKS && index < doc.childCount; k++) pos += doc.child(index++).nodeSize;
        blocks.push(...measureBlocks({ view: editor.view, from, to: pos - 1, offset: 0, cache, floatRanges: floatRanges(0), carry, onMeasure: (at) => misses.push(at) }));
      }
      if (index < doc.childCount) {
        partTimer = setTimeout(part, 0);
        return;
      }
      ahead = { doc, width, blocks, read: misses };
      pass(gen);
    };
    clearTimeout(partTimer);
    partTimer = setTimeout(part, 0);
  };

  const currentProxies = () =>
    (pageFlowKey.getState(editor.state)?.find(undefined, undefined, (spec) => spec.pageFlowKind === 'exclusion') ?? [])
      .map((d) => `${d.spec.key}@${d.from}`)
      .sort()
      .join('|');
  const proxyKey = (proxies: ExclusionProxy[]) =>
    proxies
      .map((p) => `drawing-exclusion-${p.objectId}-${p.style.join(';')}@${p.pos}`)
      .sort()
      .join('|');

  // Places drawings on the flowed pages; wrap proxies or forced page
  // advances that change the text send the flow round again.
  const placeDrawings = (first: Computed, forced: Set<number>): { flow: Computed; drawings: ResolvedDrawings } => {
    let flow = first;
    const m = options.metrics;
    if (!hasAnchoredDrawings(editor.state.doc)) {
      if (currentProxies()) dispatch({ exclusions: [] });
      carriedForced = new Set();
      return { flow, drawings: { drawings: {}, pages: pageBoxes(flow.pageCount, m) } };
    }
    let passes = 1;
    for (;;) {
      const { inputs, anchors } = collectDrawings(editor.view, m, displayScale(dom));
      const pages = pageBoxes(flow.pageCount, m);
      const resolved: ResolvedDrawing[] = inputs.length ? resolveDrawings(inputs, pages) : [];
      const proxies = exclusionProxies(editor.state.doc, resolved, anchors, m);
      const proxiesChanged = proxyKey(proxies) !== currentProxies();
      if (proxiesChanged) {
        dispatch({ exclusions: proxyDecorations(proxies) });
        cache.clear();
      }
      const advanced = forcedBreaks(resolved, anchors);
      const before = forced.size;
      advanced.forEach((p) => forced.add(p));
      const drawings: ResolvedDrawings = { drawings: Object.fromEntries(resolved.map((d) => [d.objectId, d])), pages };
      if ((!proxiesChanged && forced.size === before) || passes >= MAX_DRAWING_PASSES) {
        carriedForced = forced;
        return { flow, drawings };
      }
      flow = computeFlow(null, forced);
      passes++;
    }
  };

  const collapsedAnchors = () => dom.querySelectorAll('[data-drawing-anchor="collapsed"]').length;

  // A document still being laid out slice by slice is measured once it all
  // is: measuring earlier would lay the rest out at once.
  let unfolding = isUnfolding(editor.state);
  const onUnfolded = () => {
    unfolding = false;
    markOpen('unfolded');
    request('start');
  };
  if (unfolding) dom.addEventListener(UNFOLDED_EVENT, onUnfolded, { once: true });
  let firstPass = true;
  // Whether a frame has shown the editor since the engine was made.
  let shownOnce = false;
  requestAnimationFrame(() => (shownOnce = true));

  const pass = (gen: number, inParts = false) => {
    if (destroyed || gen !== generation || editor.isDestroyed || unfolding) return;
    // Drawings move the text as they are placed: such a document is read at once.
    const long = editor.state.doc.childCount > MEASURE_IN_PARTS_FROM && options.contentKind !== 'note' && !options.large;
    if (inParts && firstPass && fullPending && long && !hasAnchoredDrawings(editor.state.doc)) return measureInParts(gen);
    if (firstPass) markOpen('flow-start');
    const held = anchor && anchorIsFresh(anchor, now()) ? anchor : null;
    anchor = null;
    suspended = true;
    const m = options.metrics;
    const start = fullPending ? null : pendingStart;
    const changedTo = pendingEnd;
    fullPending = false;
    pendingStart = null;
    pendingEnd = 0;
    measured = 0;
    // A pass from inside the lagging part, or of the whole document, starts
    // from spacers that match the flow.
    if (deferred && (start === null || start >= deferred.pos)) {
      clearTimeout(deferTimer);
      if (start === null) deferred = null;
      else catchUp();
    }
    if (options.contentKind === 'note' || options.large) {
      // An empty set stays empty: a transaction per key would cost a DOM update.
      if (pageFlowKey.getState(editor.state)?.find().length) dispatch([]);
      cached = [];
      const count = options.contentKind === 'note' ? 1 : Math.max(1, Math.ceil(Math.max(m.contentHeight, dom.scrollHeight) / Math.max(1, m.contentHeight)));
      options.onFlow({ boundaries: [], pageCount: count, signature: options.contentKind === 'note' ? '' : `continuous:${count}` });
    } else {
      const collapsed = collapsedAnchors();
      const forced = start === null ? new Set<number>() : new Set(carriedForced);
      const { flow, drawings } = placeDrawings(computeFlow(start, forced, changedTo), forced);
      cached = flow.boundaries;
      options.onFlow({
        boundaries: flow.boundaries,
        pageCount: flow.pageCount,
        signature: flowSignature(flow.boundaries),
        reflowStart: flow.reflowStart,
        measuredTextBlocks: measured,
        converged: flow.converged,
        waitingFrom: deferred?.pos ?? null,
      });
      options.onDrawings(drawings);
      // Pictures lifted into the drawing layers leave the text once their
      // views re-render; the flow then runs again over the new layout.
      if (Object.keys(drawings.drawings).length) {
        requestAnimationFrame(() =>
          requestAnimationFrame(() => {
            if (!destroyed && gen === generation && collapsedAnchors() !== collapsed) request('image-resource');
          }),
        );
      }
    }
    ahead = null;
    dom.dispatchEvent(new CustomEvent(DRAWING_LAYOUT_EVENT));
    if (firstPass) markOpen('flow-end');
    firstPass = false;
    if (held) restoreViewport(editor.view, held);
    requestAnimationFrame(() => requestAnimationFrame(() => (suspended = false)));
    if (deferred) {
      clearTimeout(deferTimer);
      deferTimer = setTimeout(catchUpStep, DEFER_QUIET_MS);
    }
  };

  // A change inside one text block: the block's lines can be patched from
  // the old node's instead of read whole.
  const noteTextEdit = (tr: Transaction) => {
    const before = tr.before;
    if (before.childCount !== tr.doc.childCount) return;
    const first = before.content.findDiffStart(tr.doc.content);
    const last = before.content.findDiffEnd(tr.doc.content);
    if (first === null || !last) return;
    // Every other block is the same node.
    const { index } = topLevelAt(before, first);
    if (index >= before.childCount || topLevelAt(before, Math.max(first, last.a - 1)).index !== index) return;
    const old = before.child(index);
    // Two edits before one pass: measured against the node that was measured.
    const base = cache.has(old) ? old : edits.get(old)?.old;
    const edit = base && textEditOf(base, tr.doc.child(index));
    if (edit) edits.set(tr.doc.child(index), edit);
  };

  const request = (reason: FlowRequestReason, tr?: Transaction) => {
    if (destroyed) return;
    const gen = ++generation;
    cancelAnimationFrame(frame);
    if (reason === 'document-transaction' && tr) {
      noteTextEdit(tr);
      cached = mapBoundaries(cached, tr.mapping);
      carriedForced = new Set(Array.from(carriedForced, (p) => tr.mapping.map(p)));
      const changed = changedRange(tr);
      const start = reflowStartIn(tr, changed.from);
      pendingStart = pendingStart === null ? start : Math.min(tr.mapping.map(pendingStart, -1), start);
      pendingEnd = Math.max(tr.mapping.map(pendingEnd, 1), changed.to);
      if (deferred) {
        deferred = { ...deferred, pos: tr.mapping.map(deferred.pos, -1) };
        // Typing goes on: the catching up waits for the next pause.
        clearTimeout(deferTimer);
      }
      queueMicrotask(() => pass(gen));
      return;
    }
    fullPending = true;
    if (reason === 'document-transaction') queueMicrotask(() => pass(gen));
    // The first pass waits for the frame after the editor's first: laying
    // out the pages in that one would hold the text off the screen for as
    // long again.
    else if (firstPass && !shownOnce) frame = requestAnimationFrame(() => (frame = requestAnimationFrame(() => pass(gen, true))));
    else frame = requestAnimationFrame(() => pass(gen, true));
  };

  const resize =
    typeof ResizeObserver === 'function'
      ? new ResizeObserver(() => {
          const width = dom.offsetWidth;
          if (suspended || width === lastWidth) return;
          lastWidth = width;
          cache.clear();
          request('container-width');
        })
      : null;
  resize?.observe(dom);
  const onResource = (e: Event) => {
    if (!(e.target instanceof HTMLImageElement)) return;
    cache.clear();
    request('image-resource');
  };
  dom.addEventListener('load', onResource, true);
  dom.addEventListener('error', onResource, true);
  document.addEventListener('scroll', onScroll, { capture: true, passive: true });
  const fonts = typeof document !== 'undefined' ? document.fonts : undefined;
  const onFonts = () => {
    cache.clear();
    request('font-resource');
  };
  fonts?.addEventListener?.('loadingdone', onFonts);
  fonts?.ready?.then(() => {
    if (destroyed) return;
    cache.clear();
    request('fonts-ready');
  });
  request('start');

  return {
    request,
    captureViewport(lock) {
      anchor = captureViewport(editor.view, lock, now());
    },
    updateOptions(next) {
      options = { ...options, ...next };
      request('layout-options');
    },
    clearCache() {
      cache.clear();
      edits = new WeakMap();
    },
    destroy() {
      destroyed = true;
      generation++;
      cancelAnimationFrame(frame);
      resize?.disconnect();
      dom.removeEventListener('load', onResource, true);
      dom.removeEventListener('error', onResource, true);
      document.removeEventListener('scroll', onScroll, { capture: true });
      dom.removeEventListener(UNFOLDED_EVENT, onUnfolded);
      clearTimeout(deferTimer);
      clearTimeout(partTimer);
      fonts?.removeEventListener?.('loadingdone', onFonts);
    },
  };
}
