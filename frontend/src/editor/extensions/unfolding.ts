// A long document enters the editor a slice at a time: the view is made
// with its first blocks only, and the others are appended a slice a frame
// (not undoable, no change of the user's), so no frame builds, draws or
// lays out the whole document. Until the last slice is in, the blocks not
// entered yet are held here as they came: whoever reads the whole document
// reads it through wholeDoc / wholeJSON / wholeHTML, or waits for
// UNFOLDED_EVENT on the editor element (the page flow does).
import { Extension, getHTMLFromFragment, type Editor } from '@tiptap/core';
import { Fragment, type Node as PMNode, type Schema } from '@tiptap/pm/model';
import { AllSelection, EditorState, Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { ReplaceStep } from '@tiptap/pm/transform';
import type { EditorView } from '@tiptap/pm/view';
import type { EditorNode } from '../../document/types';

// Below this size everything enters at once (about 15 pages): 30 pages
// entering at once hold the window for as long as a frame may take.
export const UNFOLD_MIN_SIZE = 24_000;
// Characters in the view before the first frame, and in the first slice
// after it; later slices are sized so that each takes about SLICE_MS (the
// slice's transaction pays its drawing and layout: the view reads it back
// to keep the scroll).
const FIRST_CHARACTERS = 8_000;
const SLICE_CHARACTERS = 8_000;
const SLICE_MS = 40;
const SLICE_MIN = 4_000;
const SLICE_MAX = 128_000;
export const UNFOLDED_EVENT = 'nuvra:unfolded';

interface EntryState {
  // The top-level blocks as they came; those from `next` on are not in the view yet.
  rest: readonly EditorNode[] | null;
  next: number;
}

// Given to EditorState.create beside the first blocks' document.
interface EntryConfig {
  entering?: readonly EditorNode[] | null;
}

export const unfoldingKey = new PluginKey<EntryState>('unfolding');

// About a node's size in the editor's positions, counted no further than `limit`.
function sizeOf(node: EditorNode, limit: number): number {
  if (typeof node.text === 'string') return node.text.length;
  let size = 2;
  for (const child of node.content ?? []) {
    size += sizeOf(child, limit - size);
    if (size >= limit) break;
  }
  return size;
}

// The document to make the view with and the blocks that enter after it
// (null when the document is short enough to enter at once).
function splitForEntry(schema: Schema, json: EditorNode): { doc: PMNode; rest: EditorNode[] | null } {
  const blocks = json.content ?? [];
  if (sizeOf(json, UNFOLD_MIN_SIZE) < UNFOLD_MIN_SIZE) return { doc: schema.nodeFromJSON(json), rest: null };
  let seen = 0;
  let count = 0;
  while (count < blocks.length && seen < FIRST_CHARACTERS) seen += sizeOf(blocks[count++], Infinity);
  if (count >= blocks.length) return { doc: schema.nodeFromJSON(json), rest: null };
  return { doc: schema.nodeFromJSON({ ...json, content: blocks.slice(0, count) }), rest: blocks.slice(count) };
}

// A view's state for the document, made with its first blocks when it is long.
export function stateForEntry(json: EditorNode, like: EditorState): EditorState {
  const { doc, rest } = splitForEntry(like.schema, json);
  const entry: EntryConfig = { entering: rest };
  return EditorState.create({ doc, plugins: like.plugins, ...entry });
}

const pending = (state: EditorState) => {
  const entry = unfoldingKey.getState(state);
  return entry?.rest ? entry.rest.slice(entry.next) : [];
};

// The top-level blocks of the whole document.
export const wholeChildCount = (state: EditorState) => state.doc.childCount + pending(state).length;

// Whether part of the document has not entered the view yet.
export const isUnfolding = (state: EditorState) => !!unfoldingKey.getState(state)?.rest;

// Whether a transaction is one of the entry's slices (no change of the user's).
export const isEntrySlice = (tr: Transaction) => tr.getMeta(unfoldingKey) !== undefined;

// The whole document, the blocks not entered yet included.
export function wholeDoc(state: EditorState): PMNode {
  const rest = pending(state);
  if (!rest.length) return state.doc;
  return state.doc.copy(state.doc.content.append(Fragment.fromArray(rest.map((block) => state.schema.nodeFromJSON(block)))));
}

export function wholeJSON(editor: Editor): EditorNode {
  const json = editor.getJSON() as EditorNode;
  const rest = pending(editor.state);
  return rest.length ? { ...json, content: [...(json.content ?? []), ...rest] } : json;
}

export function wholeHTML(editor: Editor): string {
  return isUnfolding(editor.state) ? getHTMLFromFragment(wholeDoc(editor.state).content, editor.schema) : editor.getHTML();
}

// Resolves once the whole document is in the view (or the view is gone).
const waiters = new WeakMap<EditorView, Set<() => void>>();
export function whenEntered(view: EditorView): Promise<void> {
  if (view.isDestroyed || !isUnfolding(view.state)) return Promise.resolve();
  return new Promise((resolve) => {
    let set = waiters.get(view);
    if (!set) waiters.set(view, (set = new Set()));
    set.add(resolve);
  });
}

// Appends up to `characters` of the blocks not entered yet (all of them
// when Infinity); whether any are left.
function enter(view: EditorView, characters: number): boolean {
  const entry = unfoldingKey.getState(view.state);
  if (!entry?.rest) return false;
  const nodes: PMNode[] = [];
  let seen = 0;
  let next = entry.next;
  while (next < entry.rest.length && seen < characters) {
    const node = view.state.schema.nodeFromJSON(entry.rest[next++]);
    seen += node.nodeSize;
    nodes.push(node);
  }
  const tr = view.state.tr.insert(view.state.doc.content.size, Fragment.fromArray(nodes));
  // A whole-document selection keeps covering the whole document.
  if (view.state.selection instanceof AllSelection) tr.setSelection(new AllSelection(tr.doc));
  view.dispatch(tr.setMeta(unfoldingKey, { next }).setMeta('addToHistory', false));
  return next < entry.rest.length;
}

function replacesWhole(tr: Transaction): boolean {
  return tr.steps.some((step, i) => step instanceof ReplaceStep && step.from === 0 && step.to === tr.docs[i].content.size);
}

// A driven test holds the slices (window.__nuvraHoldUnfolding) to act on a
// document that has not all entered yet.
const held = () => typeof window !== 'undefined' && (window as { __nuvraHoldUnfolding?: boolean }).__nuvraHoldUnfolding === true;

export const Unfolding = Extension.create({
  name: 'unfolding',
  // Before the key bindings: selecting everything takes the rest in first.
  priority: 1000,
  addProseMirrorPlugins() {
    return [
      new Plugin<EntryState>({
        key: unfoldingKey,
        state: {
          init: (config) => {
            const rest = (config as EntryConfig).entering;
            return { rest: rest?.length ? rest : null, next: 0 };
          },
          apply(tr, prev) {
            if (!prev.rest) return prev;
            const meta = tr.getMeta(unfoldingKey) as { next: number } | undefined;
            // Content set over the whole document replaces the rest too.
            if (!meta && replacesWhole(tr)) return { rest: null, next: 0 };
            if (!meta) return prev;
            return meta.next >= prev.rest.length ? { rest: null, next: 0 } : { rest: prev.rest, next: meta.next };
          },
        },
        props: {
          // Selecting, copying or cutting everything reads the whole
          // document: the rest enters at once then.
          handleKeyDown(view, event) {
            if (isUnfolding(view.state) && (event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'a') enter(view, Infinity);
            return false;
          },
          handleDOMEvents: {
            copy: (view) => enterForWhole(view),
            cut: (view) => enterForWhole(view),
          },
        },
        view(view: EditorView) {
          let timer: ReturnType<typeof setTimeout> | undefined;
          let frame = 0;
          let running = false;
          let slice = SLICE_CHARACTERS;
          const finish = () => {
            running = false;
            view.dom.dispatchEvent(new CustomEvent(UNFOLDED_EVENT));
            const set = waiters.get(view);
            waiters.delete(view);
            set?.forEach((resolve) => resolve());
          };
          // One slice a frame: the slice's drawing is that frame's.
          const next = () => {
            running = true;
            frame = requestAnimationFrame(() => {
              timer = setTimeout(step, 0);
            });
          };
          const step = () => {
            if (view.isDestroyed) return;
            if (!isUnfolding(view.state)) return finish();
            if (held()) {
              timer = setTimeout(step, 50);
              return;
            }
            const t0 = performance.now();
            const more = enter(view, slice);
            const took = performance.now() - t0;
            slice = Math.round(Math.min(SLICE_MAX, 2 * slice, Math.max(SLICE_MIN, (slice * SLICE_MS) / Math.max(1, took))));
            if (more) next();
            else finish();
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
              const set = waiters.get(view);
              waiters.delete(view);
              set?.forEach((resolve) => resolve());
            },
          };
        },
      }),
    ];
  },
});

function enterForWhole(view: EditorView): boolean {
  if (isUnfolding(view.state) && view.state.selection instanceof AllSelection) enter(view, Infinity);
  return false;
}
