import { readFileSync } from 'node:fs';
import path from 'node:path';
import { Editor } from '@tiptap/core';
import { HtmlRenderer, Parser } from 'commonmark';
import { afterAll, describe, expect, it } from 'vitest';
import { readNote, writeNote } from '../document/markdownNote';
import type { EditorNode } from '../document/types';
import { editorExtensions } from './schema';

interface Example {
  markdown: string;
  html: string;
  example: number;
  section: string;
}

const examples: Example[] = JSON.parse(readFileSync(path.join(__dirname, '../../../testdata/commonmark/spec-0.31.2.json'), 'utf8'));

// One editor for every case, loaded as the page loads a note.
const editor = new Editor({ extensions: editorExtensions(), content: { type: 'doc', content: [{ type: 'paragraph' }] } });
afterAll(() => editor.destroy());

function open(markdown: string) {
  const note = readNote(markdown);
  editor.commands.setContent(note.doc as never, { emitUpdate: false });
  return note;
}

const saved = (note: ReturnType<typeof readNote>) => writeNote(note, editor.getJSON() as EditorNode);

// Types one letter at the start of the first text block; false when there is none.
function typeLetter(letter: string): boolean {
  let at = -1;
  editor.state.doc.descendants((node, pos) => {
    if (at >= 0) return false;
    if (node.isTextblock) at = pos + 1;
    return at < 0;
  });
  if (at < 0) return false;
  editor.view.dispatch(editor.state.tr.insertText(letter, at));
  return true;
}

const reader = new Parser();
const renderer = new HtmlRenderer();
const normalized = (html: string) => html.replace(/\s+/g, ' ').replace(/> </g, '><').replace(/> /g, '>').replace(/ </g, '<').trim();

// The rendering of each top-level block of the reference parse.
function renderedBlocks(markdown: string): string[] {
  const blocks: string[] = [];
  for (let node = reader.parse(markdown).firstChild; node; node = node.next) blocks.push(normalized(renderer.render(node)));
  return blocks.filter(Boolean);
}

// The edited block's rendering less the letter: typed into an empty code
// block it makes a line, typed where the editor holds an empty paragraph
// that Markdown has no form for (an empty quote, an item that starts with
// another block) it makes a paragraph.
const withoutLetter = (html: string, letter: string) =>
  normalized(html.replace(`<p>${letter}</p>`, '').replace(`${letter}\n`, '').replace(letter, ''));

describe('the CommonMark examples as notes', () => {
  it('keeps the bytes of every example opened and saved without an edit', () => {
    const changed = examples.filter((e) => saved(open(e.markdown)) !== e.markdown).map((e) => e.example);
    expect(changed).toEqual([]);
  });

  it('changes only the edited block when one letter is typed', () => {
    const LETTER = 'ñ';
    const others: number[] = [];
    const edited: number[] = [];
    let noText = 0;
    for (const e of examples) {
      const note = open(e.markdown);
      if (!typeLetter(LETTER)) {
        noText++;
        continue;
      }
      const text = saved(note);
      const before = renderedBlocks(e.markdown);
      const after = renderedBlocks(text);
      // What is left of each rendering past the blocks they share at both ends.
      let head = 0;
      while (head < before.length && head < after.length && before[head] === after[head]) head++;
      let tail = 0;
      while (tail < before.length - head && tail < after.length - head && before[before.length - 1 - tail] === after[after.length - 1 - tail]) tail++;
      const was = before.slice(head, before.length - tail);
      const now = after.slice(head, after.length - tail);
      if (was.length > 1 || now.length > 1) {
        others.push(e.example);
        continue;
      }
      if (now.length && withoutLetter(now[0], LETTER) !== (was[0] ?? '')) edited.push(e.example);
    }
    console.log(`no text block: ${noText}; other blocks changed: ${others.length}; edited block rendered otherwise: ${edited.length} ${JSON.stringify(edited)}`);
    expect(others).toEqual([]);
  });
});
