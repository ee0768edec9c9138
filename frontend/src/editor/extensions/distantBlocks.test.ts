import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { editorExtensions } from '../schema';
import { DISTANT_MIN_SIZE, DISTANT_ROOT_CLASS, distantBlocksKey, NEAR_BLOCK_CLASS, nearDecorations } from './distantBlocks';

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

const make = (html: string) => (editor = new Editor({ element: document.createElement('div'), extensions: editorExtensions(), content: html }));
const starts = (e: Editor) => {
  const out: number[] = [];
  e.state.doc.forEach((_n, offset) => out.push(offset));
  return out;
};
const paragraphs = (n: number, text = 'texto') => Array.from({ length: n }, (_, i) => `<p>${i} ${text}</p>`).join('');

describe('distant blocks', () => {
  // Ten blocks (page breaks around them in the last case); the window covers
  // blocks [from, to), the selection runs from block anchor to block head.
  it.each([
    ['the window and the first and last text blocks', paragraphs(10), [4, 6], [4, 4], [0, 4, 5, 9]],
    ['the caret block far from the window', paragraphs(10), [2, 3], [7, 7], [0, 2, 7, 9]],
    ['both ends of a selection, not the blocks between them', paragraphs(10), [4, 5], [1, 7], [0, 1, 4, 7, 9]],
    ['page breaks before the first and after the last text block', `<hr data-page-break="true">${paragraphs(8)}<hr data-page-break="true">`, [4, 5], [4, 4], [0, 1, 4, 8, 9]],
  ] as const)('draws %s', (_name, html, [from, to], [anchor, head], drawn) => {
    const e = make(html);
    const at = starts(e);
    if (e.state.doc.childCount !== 10) throw new Error(`fixture has ${e.state.doc.childCount} blocks`);
    const set = nearDecorations(e.state.doc, { from: at[from], to: at[to] }, { anchor: at[anchor] + 1, head: at[head] + 1 });
    expect(set.find().map((d) => at.indexOf(d.from))).toEqual(drawn);
  });

  it('hides nothing in a short document, and in a long one follows the selection and the edits', () => {
    const short = make(paragraphs(10));
    short.view.dispatch(short.state.tr.setMeta(distantBlocksKey, { from: 0, to: 10 }));
    expect(short.view.dom.classList.contains(DISTANT_ROOT_CLASS)).toBe(false);
    expect(short.view.dom.querySelector(`.${NEAR_BLOCK_CLASS}`)).toBeNull();
    short.destroy();

    const e = make(paragraphs(40, 'x'.repeat(DISTANT_MIN_SIZE / 30)));
    const at = starts(e);
    e.view.dispatch(e.state.tr.setMeta(distantBlocksKey, { from: at[20], to: at[22] }));
    const near = () => Array.from(e.view.dom.children).flatMap((el, i) => (el.classList.contains(NEAR_BLOCK_CLASS) ? [i] : []));
    expect(e.view.dom.classList.contains(DISTANT_ROOT_CLASS)).toBe(true);
    expect(near()).toEqual([0, 20, 21, 39]);
    // The caret goes far away: its block is drawn in the same update.
    e.commands.setTextSelection(at[30] + 2);
    expect(near()).toEqual([0, 20, 21, 30, 39]);
    // Text typed before the window moves it with its blocks.
    e.chain().setTextSelection(at[5] + 2).insertContent('más texto').run();
    expect(near()).toEqual([0, 5, 20, 21, 39]);
  });
});
