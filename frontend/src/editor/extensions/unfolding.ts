// A long document opens with only its first blocks laid out: the others
// are not drawn (display: none, the last text block excepted: the editing
// looks for the root's last caret position on every change), so the first
// frame does not lay out every page. After that frame they are laid out a
// slice a frame, top to bottom; the page flow starts once all are
// (UNFOLDED_EVENT on the editor element). Skipping them with
// content-visibility instead made every slice's layout pass over each of
// the skipped blocks: about 0.7 s a slice at 1,000 pages.
import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';

// Below this size everything is laid out at once (about 25 pages).
export const UNFOLD_MIN_SIZE = 60_000;
// Characters laid out before the first frame, and in the first slice after
// it; later slices are sized so that each takes about SLICE_MS (the slice's
// transaction pays its layout: the view reads it back to keep the scroll).
const FIRST_CHARACTERS = 12_000;
const SLICE_CHARACTERS = 16_000;
const SLICE_MS = 100;
const SLICE_MIN = 8_000;
const SLICE_MAX = 128_000;
export const FOLDED_CLASS = 'nuvra-folded';
export const UNFOLDED_EVENT = 'nuvra:unfolded';

interface UnfoldingState {
  from: number | null;
  set: DecorationSet;
}

export const unfoldingKey = new PluginKey<UnfoldingState>('unfolding');

// Start of the first top-level block after `from` once `characters` of text
// have passed; null when the document ends first.
function after(doc: PMNode, from: number, characters: number): number | null {
  let seen = 0;
  let found: number | null = null;
  doc.forEach((node, offset) => {
    if (found !== null || offset < from) return;
    if (seen >= characters) found = offset;
    else seen += node.nodeSize;
  });
  return found;
}

function foldedDecorations(doc: PMNode, from: number | null): DecorationSet {
  if (from === null) return DecorationSet.empty;
  let lastText = -1;
  doc.forEach((node, _offset, index) => {
    if (node.isTextblock) lastText = index;
  });
  const decorations: Decoration[] = [];
  doc.forEach((node, offset, index) => {
    if (offset >= from && index !== lastText) decorations.push(Decoration.node(offset, offset + node.nodeSize, { class: FOLDED_CLASS }));
  });
  return DecorationSet.create(doc, decorations);
}

// Whether the blocks are still being laid out (the page flow waits).
export const isUnfolding = (state: EditorState) => (unfoldingKey.getState(state)?.from ?? null) !== null;

// A driven test holds the slices (window.__nuvraHoldUnfolding) to act on a
// document whose pages are not all laid out yet.
const held = () => typeof window !== 'undefined' && (window as { __nuvraHoldUnfolding?: boolean }).__nuvraHoldUnfolding === true;

export const Unfolding = Extension.create({
  name: 'unfolding',
  addProseMirrorPlugins() {
    return [
      new Plugin<UnfoldingState>({
        key: unfoldingKey,
        state: {
          init: (_config, state) => {
            const from = state.doc.content.size >= UNFOLD_MIN_SIZE ? after(state.doc, 0, FIRST_CHARACTERS) : null;
            return { from, set: foldedDecorations(state.doc, from) };
          },
          apply(tr, prev) {
            const meta = tr.getMeta(unfoldingKey) as { from: number | null } | undefined;
            if (meta) return { from: meta.from, set: foldedDecorations(tr.doc, meta.from) };
            if (prev.from === null || !tr.docChanged) return prev;
            return { from: tr.mapping.map(prev.from, -1), set: prev.set.map(tr.mapping, tr.doc) };
          },
        },
        props: {
          decorations: (state) => unfoldingKey.getState(state)?.set,
        },
        view(view: EditorView) {
          let timer: ReturnType<typeof setTimeout> | undefined;
          let frame = 0;
          let running = false;
          let slice = SLICE_CHARACTERS;
          const finish = () => {
            running = false;
            view.dom.dispatchEvent(new CustomEvent(UNFOLDED_EVENT));
          };
          // One slice a frame: the slice's layout is that frame's.
          const next = () => {
            running = true;
            frame = requestAnimationFrame(() => {
              timer = setTimeout(step, 0);
            });
          };
          const step = () => {
            if (view.isDestroyed) return;
            const from = unfoldingKey.getState(view.state)?.from ?? null;
            if (from === null) return finish();
            if (held()) {
              timer = setTimeout(step, 50);
              return;
            }
            const to = after(view.state.doc, from, slice);
            const t0 = performance.now();
            view.dispatch(view.state.tr.setMeta(unfoldingKey, { from: to }).setMeta('addToHistory', false));
            const took = performance.now() - t0;
            slice = Math.round(Math.min(SLICE_MAX, 2 * slice, Math.max(SLICE_MIN, (slice * SLICE_MS) / Math.max(1, took))));
            if (to === null) finish();
            else next();
          };
          if (isUnfolding(view.state)) next();
          return {
            // A document handed to the view after it was made.
            update() {
              if (!running && isUnfolding(view.state)) next();
            },
            destroy() {
              cancelAnimationFrame(frame);
              clearTimeout(timer);
            },
          };
        },
      }),
    ];
  },
});
