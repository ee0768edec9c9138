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

const examples: Example[] = JSON.parse(readFileSync(path.join(__dirname, '../../../testdata/commonmark/examples-0.31.2.json'), 'utf8'));

// One editor for every case, loaded as the page loads a note.
const editor = new Editor({ extensions: editorExtensions(), content: { type: 'doc', content: [{ type: 'paragraph' }] } });
afterAll(() => editor.destroy());

function open(markdown: string) {
  const note = readNote(markdown);
  editor.commands.setContent(note.doc as never, { emitUpdate: false });
  return note;
}

const saved = (note: ReturnType<typeof readNote>) => writeNote(note, editor.getJSON() as EditorNode);

// Types one letter at the start (or end) of the first text block; false when there is none.
function typeLetter(letter: string, where: 'start' | 'end' = 'start'): boolean {
  let at = -1;
  editor.state.doc.descendants((node, pos) => {
    if (at >= 0) return false;
    if (node.isTextblock) at = where === 'start' ? pos + 1 : pos + 1 + node.content.size;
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

  // Whether only one block of the rendering changed, and whether that block
  // is the old one with the letter in it; null when other blocks changed.
  function compare(markdown: string, text: string, letter: string): boolean | null {
    const before = renderedBlocks(markdown);
    const after = renderedBlocks(text);
    // What is left of each rendering past the blocks they share at both ends.
    let head = 0;
    while (head < before.length && head < after.length && before[head] === after[head]) head++;
    let tail = 0;
    while (tail < before.length - head && tail < after.length - head && before[before.length - 1 - tail] === after[after.length - 1 - tail]) tail++;
    const was = before.slice(head, before.length - tail);
    const now = after.slice(head, after.length - tail);
    if (was.length > 1 || now.length > 1) return null;
    return !now.length || withoutLetter(now[0], letter) === (was[0] ?? '');
  }

  it('changes only the edited block when one letter is typed, and again at a second edit', () => {
    const others: number[] = [];
    const edited: number[] = [];
    const second: number[] = [];
    let noText = 0;
    for (const e of examples) {
      const note = open(e.markdown);
      if (!typeLetter('ñ')) {
        noText++;
        continue;
      }
      const text = saved(note);
      const once = compare(e.markdown, text, 'ñ');
      if (once === null) others.push(e.example);
      else if (!once) edited.push(e.example);
      const again = open(text);
      typeLetter('ü');
      if (compare(text, saved(again), 'ü') === null) second.push(e.example);
    }
    console.log(`no text block: ${noText}; other blocks changed: ${others.length}, at a second edit: ${second.length}; edited block rendered otherwise: ${edited.length} ${JSON.stringify(edited)}`);
    expect(others).toEqual([]);
    expect(second).toEqual([]);
    // The editor holds a mark once, so emphasis inside the same emphasis is
    // written as one span; a letter typed at the start of a link stays
    // outside it, as the editor's links do not grow at their start.
    expect(edited).toEqual([371, 375, 391, 409, 410, 411, 420, 421, 427, 428, 429, 434, 556, 560]);
  });
});

// Each case failed before: the text a note is saved with after one letter is
// typed at the end of its first text block.
const NOTES: [string, string, string][] = [
  ['a picture alone on a line', 'Intro\n\n![b](https://example.org/b.png)\n', 'Introñ\n\n![b](https://example.org/b.png)\n'],
  ['a picture in running text', 'Look ![alt](i.png) here.\n', 'Look ![alt](i.png) here.ñ\n'],
  [
    'table cells with a pipe, a link, bold and code',
    '| k | v |\n| --- | --- |\n| a \\| b | read quorum |\n| [l](https://x.org) | **b** `c` |\n',
    '| kñ | v |\n| - | - |\n| a \\| b | read quorum |\n| [l](https://x.org) | **b** `c` |\n',
  ],
  ['a table whose separator has two dashes', '| a | b |\n| -- | -- |\n| 1 | 2 |\n', '| añ | b |\n| - | - |\n| 1 | 2 |\n'],
  ['formatted words one space apart', '**bold** *italic* and [one](https://a.org) [two](https://b.org)\n', '**bold** *italic* and [one](https://a.org) [two](https://b.org)ñ\n'],
  ['a tilde fence', 'Query\n\n~~~sql\nselect 1;\n~~~\n', 'Queryñ\n\n~~~sql\nselect 1;\n~~~\n'],
  ['a tilde fence edited', '~~~sql\nselect 1;\n~~~\n', '~~~sql\nselect 1;ñ\n~~~\n'],
  ['an indented code block edited', '    let a = 1;\n', '```\nlet a = 1;ñ\n```\n'],
  ['a four-backtick fence holding three', '````md\n```\ncode\n```\n````\n', '````md\n```\ncode\n```ñ\n````\n'],
  ['a nested ordered list', '1. Passive\n   1. diffusion\n2. Active\n', '1. Passiveñ\n   1. diffusion\n2. Active\n'],
  ['a list that starts at 3', '3. c\n4. d\n', '3. cñ\n4. d\n'],
  ['a list item with a second paragraph', '- a\n\n  second\n\n- b\n', '- añ\n\n  second\n\n- b\n'],
  ['headings of levels 4 to 6', '#### four\n\n##### five\n\n###### six\n', '#### fourñ\n\n##### five\n\n###### six\n'],
  ['a quote of two lines', '> one\n> two\n', '> one\n> twoñ\n'],
  ['a quote holding a list', '> - a\n> - b\n', '> - añ\n> - b\n'],
  ['task items', '- [x] done\n- [ ] todo\n', '- [x] doneñ\n- [ ] todo\n'],
  ['a link to another note', 'See [x](other-note.md) now\n', 'See [x](other-note.md) nowñ\n'],
  ['a link title', '[a](https://x.org "Title") b\n', '[a](https://x.org "Title") bñ\n'],
  ['a code span with underscores', 'Use `snake_case` names\n', 'Use `snake_case` namesñ\n'],
  ['hard line breaks', 'one  \ntwo\\\nthree\n', 'one\\\ntwo\\\nthreeñ\n'],
  ['highlight and underline, which Markdown writes as HTML', 'a <mark>b *c*</mark> <u>d</u>\n', 'a <mark>b *c*</mark> <u>dñ</u>\n'],
  ['a note with CRLF line ends', '```\r\nx\r\ny\r\n```\r\n\r\nb\r\n', '```\r\nx\r\nyñ\r\n```\r\n\r\nb\r\n'],
  ['blank lines between a list and the next block', '- a\n- b\n\nNext\n', '- añ\n- b\n\nNext\n'],
  [
    'what the editor cannot show',
    'Text[^1] <kbd>K</kbd> [ref]\n\n<details>\n<summary>x</summary>\n</details>\n\n[ref]: https://x.org\n\n[^1]: foot\n',
    'Text[^1] <kbd>K</kbd> [ref](https://x.org)ñ\n\n<details>\n<summary>x</summary>\n</details>\n\n[ref]: https://x.org\n\n[^1]: foot\n',
  ],
];

describe('notes the editor opens and saves', () => {
  it.each(NOTES)('%s', (_name, markdown, edited) => {
    const note = open(markdown);
    expect(saved(note)).toBe(markdown);
    expect(typeLetter('ñ', 'end')).toBe(true);
    expect(saved(note)).toBe(edited);
  });

  it('shows what the editor holds as rich content', () => {
    open('Look ![alt](i.png) here.\n\n#### four\n\n- [x] done\n\n| a \\| b | c |\n| -- | -- |\n\n<div>x</div>\n\n[a](https://x.org "Title") [n](other-note.md)\n');
    const html = editor.getHTML();
    expect(html).toContain('<img');
    expect(html).toMatch(/<h4[^>]*>four<\/h4>/);
    expect(html).toContain('☑ done');
    expect(html).toMatch(/<th[^>]*>.*a \| b.*<\/th>/);
    expect(html).toContain('&lt;div&gt;x&lt;/div&gt;');
    open('a <mark>b</mark> <u>c</u>\n');
    expect(editor.getHTML()).toMatch(/<mark[^>]*>b<\/mark> <u>c<\/u>/);
    const links = Array.from(new DOMParser().parseFromString(html, 'text/html').querySelectorAll('a')).map((a) => [a.getAttribute('href'), a.title]);
    expect(links).toEqual([
      ['https://x.org', 'Title'],
      ['other-note.md', ''],
    ]);
  });

  it('writes a nested list typed in a new note', () => {
    const note = open('');
    editor.commands.focus();
    editor.commands.toggleBulletList();
    editor.commands.insertContent('Fruta');
    editor.commands.splitListItem('listItem');
    editor.commands.sinkListItem('listItem');
    editor.commands.insertContent('Manzana');
    editor.commands.splitListItem('listItem');
    editor.commands.insertContent('Pera');
    editor.commands.splitListItem('listItem');
    editor.commands.liftListItem('listItem');
    editor.commands.insertContent('Verdura');
    expect(saved(note)).toBe('- Fruta\n  - Manzana\n  - Pera\n- Verdura\n');
  });

  it('keeps blocks apart that would join when the one between them goes', () => {
    const note = open('- a\n\nmiddle\n\n- b\n');
    const doc = editor.getJSON() as EditorNode;
    const text = writeNote(note, { ...doc, content: doc.content!.filter((n) => n.type !== 'paragraph') });
    expect(renderedBlocks(text)).toEqual(['<ul><li>a</li></ul>', '<ul><li>b</li></ul>']);
  });
});
