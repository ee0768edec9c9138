// In a long document only the top-level blocks near the view, those holding
// the selection and the first and last text blocks are drawn; the others
// stay laid out (page breaks, heights and scroll positions do not move) but
// invisible. After every change WebKit hands the text of the whole editable
// root to the input method, and its editing walks that text: invisible text
// is passed over there, so a key in a 1,000-page document costs about what
// it costs in a short one.
import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Selection } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { isUnfolding } from './unfolding';

// Below this size (about 40 pages) everything is drawn.
export const DISTANT_MIN_SIZE = 100_000;
export const DISTANT_ROOT_CLASS = 'nuvra-distant-hidden';
export const NEAR_BLOCK_CLASS = 'nuvra-near-block';
// The blocks within NEED screens of the view must be drawn; when they are
// not all, those within KEEP screens are.
const NEED_SCREENS = 1.5;
const KEEP_SCREENS = 3;

// Positions in the document: the top-level blocks that meet [from, to).
export interface NearRange {
  from: number;
  to: number;
}

interface DistantState {
  near: NearRange | null;
  set: DecorationSet;
}

export const distantBlocksKey = new PluginKey<DistantState>('distantBlocks');

// Start of the top-level block holding `pos`.
function blockStart(doc: PMNode, pos: number): number {
  const $pos = doc.resolve(pos);
  return $pos.posAtIndex(Math.min($pos.index(0), doc.childCount - 1), 0);
}

// The blocks to draw. From each end up to the first text block as well:
// WebKit looks for the first and last caret positions of the root on every
// change, passing over every invisible block on its way.
export function nearDecorations(doc: PMNode, near: NearRange, selection: Pick<Selection, 'anchor' | 'head'>): DecorationSet {
  const pinned = new Set([blockStart(doc, selection.anchor), blockStart(doc, selection.head)]);
  let firstText = doc.childCount;
  let lastText = -1;
  doc.forEach((node, _offset, index) => {
    if (!node.isTextblock) return;
    firstText = Math.min(firstText, index);
    lastText = index;
  });
  const decorations: Decoration[] = [];
  doc.forEach((node, offset, index) => {
    const end = offset + node.nodeSize;
    if ((end > near.from && offset < near.to) || pinned.has(offset) || index <= firstText || index >= lastText) {
      decorations.push(Decoration.node(offset, end, { class: NEAR_BLOCK_CLASS }));
    }
  });
  return DecorationSet.create(doc, decorations);
}

const childStarts = new WeakMap<PMNode, number[]>();
function startsOf(doc: PMNode): number[] {
  let starts = childStarts.get(doc);
  if (!starts) {
    const list: number[] = [];
    doc.forEach((_node, offset) => list.push(offset));
    childStarts.set(doc, (starts = list));
  }
  return starts;
}

// The top-level blocks whose boxes meet [top, bottom) in window
// coordinates, found by halving (blocks lie one under the other; one that
// is not laid out, such as a page break, counts as the next one).
export function blocksWithin(view: EditorView, top: number, bottom: number): NearRange | null {
  const doc = view.state.doc;
  const starts = startsOf(doc);
  const n = starts.length;
  const box = (i: number) => {
    for (let k = i; k < n; k++) {
      const el = view.nodeDOM(starts[k]);
      if (!(el instanceof HTMLElement)) continue;
      const r = el.getBoundingClientRect();
      if (r.height || r.width) return r;
    }
    return null;
  };
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    const r = box(mid);
    if (!r || r.bottom > top) hi = mid;
    else lo = mid + 1;
  }
  const first = Math.min(lo, n - 1);
  if (first < 0) return null;
  hi = n;
  lo = first + 1;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    const r = box(mid);
    if (r && r.top < bottom) lo = mid + 1;
    else hi = mid;
  }
  return { from: starts[first], to: lo < n ? starts[lo] : doc.content.size };
}

export const DistantBlocks = Extension.create({
  name: 'distantBlocks',
  addProseMirrorPlugins() {
    return [
      new Plugin<DistantState>({
        key: distantBlocksKey,
        state: {
          init: () => ({ near: null, set: DecorationSet.empty }),
          apply(tr, prev) {
            const meta = tr.getMeta(distantBlocksKey) as NearRange | null | undefined;
            if (meta === undefined && !tr.docChanged && !tr.selectionSet) return prev;
            let near = meta !== undefined ? meta : prev.near;
            if (near && meta === undefined && tr.docChanged) near = { from: tr.mapping.map(near.from, -1), to: tr.mapping.map(near.to, 1) };
            if (!near || tr.doc.content.size < DISTANT_MIN_SIZE) return { near: null, set: DecorationSet.empty };
            return { near, set: nearDecorations(tr.doc, near, tr.selection) };
          },
        },
        props: {
          decorations: (state) => distantBlocksKey.getState(state)?.set,
          attributes: (state): Record<string, string> => (distantBlocksKey.getState(state)?.near ? { class: DISTANT_ROOT_CLASS } : {}),
        },
        view(view) {
          let frame = 0;
          const check = () => {
            frame = 0;
            if (view.isDestroyed) return;
            const near = distantBlocksKey.getState(view.state)?.near ?? null;
            const send = (range: NearRange | null) => view.dispatch(view.state.tr.setMeta(distantBlocksKey, range).setMeta('addToHistory', false));
            if (view.state.doc.content.size < DISTANT_MIN_SIZE || !view.dom.isConnected) {
              if (near) send(null);
              return;
            }
            // Its blocks are not all laid out yet: the last slice's resize checks again.
            if (isUnfolding(view.state)) return;
            const h = window.innerHeight || 800;
            const need = blocksWithin(view, -NEED_SCREENS * h, h + NEED_SCREENS * h);
            if (!need || (near && near.from <= need.from && near.to >= need.to)) return;
            send(blocksWithin(view, -KEEP_SCREENS * h, h + KEEP_SCREENS * h) ?? need);
          };
          const schedule = () => {
            if (!frame) frame = requestAnimationFrame(check);
          };
          // On scroll at once: the blocks coming into view are drawn in the
          // same frame.
          document.addEventListener('scroll', check, { capture: true, passive: true });
          window.addEventListener('resize', schedule);
          const resize = typeof ResizeObserver === 'function' ? new ResizeObserver(schedule) : null;
          resize?.observe(view.dom);
          schedule();
          return {
            update(_view, prevState) {
              const near = distantBlocksKey.getState(view.state)?.near;
              const big = view.state.doc.content.size >= DISTANT_MIN_SIZE;
              if (view.state.doc !== prevState.doc && big !== !!near) schedule();
            },
            destroy() {
              cancelAnimationFrame(frame);
              document.removeEventListener('scroll', check, { capture: true });
              window.removeEventListener('resize', schedule);
              resize?.disconnect();
            },
          };
        },
      }),
    ];
  },
});
