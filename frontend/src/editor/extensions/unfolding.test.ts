import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import type { EditorNode } from '../../document/types';
import { editorExtensions } from '../schema';
import { isUnfolding, stateForEntry, UNFOLD_MIN_SIZE, whenEntered, wholeDoc, wholeHTML, wholeJSON } from './unfolding';

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

const para = (text: string): EditorNode => ({ type: 'paragraph', content: [{ type: 'text', text }] });
// `count` paragraphs of about 500 characters: 200 of them pass the size at which a document enters in slices.
const long = (count: number): EditorNode => ({ type: 'doc', content: Array.from({ length: count }, (_, i) => para(`Bloque ${i}. ${'texto '.repeat(80)}`)) });

// An editor handed a document as the paged editor hands it.
function open(json: EditorNode): Editor {
  const e = (editor = new Editor({ element: document.createElement('div'), extensions: editorExtensions(), content: null }));
  e.view.updateState(stateForEntry(json, e.state));
  return e;
}

const texts = (json: EditorNode) => (json.content ?? []).map((block) => block.content?.map((run) => run.text).join('') ?? '');

describe('a long document entering the editor', () => {
  it('enters at once below the size, and otherwise with its first blocks only', () => {
    const short = open(long(Math.floor(UNFOLD_MIN_SIZE / 500) - 10));
    expect(isUnfolding(short.state)).toBe(false);
    short.destroy();

    const e = open(long(300));
    expect(isUnfolding(e.state)).toBe(true);
    expect(e.state.doc.childCount).toBeGreaterThan(5);
    expect(e.state.doc.childCount).toBeLessThan(60);
  });

  it('gives every reader of the whole document all of it, with what was typed while it entered', async () => {
    const source = long(300);
    const e = open(source);
    e.commands.setTextSelection(1);
    e.commands.insertContent('ñu');
    const expected = texts(source);
    expected[0] = `ñu${expected[0]}`;

    expect(texts(wholeJSON(e))).toEqual(expected);
    expect(wholeDoc(e.state).childCount).toBe(300);
    expect(wholeDoc(e.state).lastChild!.textContent).toBe(expected[299]);
    const html = wholeHTML(e);
    expect(html).toMatch(/^<p[^>]*>ñuBloque 0\./);
    expect(html).toContain('Bloque 299.');

    await whenEntered(e.view);
    expect(isUnfolding(e.state)).toBe(false);
    expect(texts(e.getJSON() as EditorNode)).toEqual(expected);
    // The entry is not undone: undo takes back the letters only.
    while (e.can().undo()) e.commands.undo();
    expect(texts(e.getJSON() as EditorNode)).toEqual(texts(source));
  });

  it('takes the rest in when everything is selected, and drops it when the content is replaced', async () => {
    const e = open(long(300));
    e.view.someProp('handleKeyDown', (f) => f(e.view, new KeyboardEvent('keydown', { key: 'a', ctrlKey: true })));
    expect(isUnfolding(e.state)).toBe(false);
    expect(e.state.doc.childCount).toBe(300);
    e.destroy();

    const replaced = open(long(300));
    replaced.commands.setContent('<p>nuevo</p>');
    expect(isUnfolding(replaced.state)).toBe(false);
    await whenEntered(replaced.view);
    expect(texts(wholeJSON(replaced))).toEqual(['nuevo']);
  });

  it('puts no empty paragraph between its slices when one ends with a heading, only one after the last block', async () => {
    const heading = (text: string): EditorNode => ({ type: 'heading', attrs: { level: 2 }, content: [{ type: 'text', text }] });
    const source: EditorNode = { type: 'doc', content: Array.from({ length: 300 }, (_, i) => heading(`Título ${i}. ${'texto '.repeat(80)}`)) };
    const e = open(source);
    e.commands.focus(); // any transaction while it enters: the caret placed, a key typed
    await whenEntered(e.view);
    const blocks = e.getJSON().content ?? [];
    expect(blocks.map((b) => b.type)).toEqual([...Array<string>(300).fill('heading'), 'paragraph']);
    expect(blocks[300].content).toBeUndefined();
  });
});
