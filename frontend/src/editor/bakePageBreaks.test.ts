import { getSchema } from '@tiptap/core';
import { describe, expect, it } from 'vitest';
import { bakePageBreaks } from './bakePageBreaks';
import { editorExtensions } from './schema';

const schema = getSchema(editorExtensions());
const doc = schema.nodeFromJSON({
  type: 'doc',
  content: [
    { type: 'paragraph', content: [{ type: 'text', text: 'abcdef' }] },
    { type: 'paragraph', content: [{ type: 'text', text: 'xyz' }] },
  ],
});

const types = (d: typeof doc) => {
  const out: string[] = [];
  d.forEach((n) => out.push(n.type.name + (n.textContent ? `:${n.textContent}` : '')));
  return out;
};

describe('bake page breaks', () => {
  it('splits a paragraph at a boundary inside it and inserts a break between blocks', () => {
    // 4 is inside "abcdef" (after "abc"); 8 is the gap between the two paragraphs.
    const out = bakePageBreaks(doc, [8, 4, 4, 0, 999]);
    expect(types(out)).toEqual(['paragraph:abc', 'pageBreak', 'paragraph:def', 'pageBreak', 'paragraph:xyz']);
  });

  it('splits a table between rows and repeats its header rows in the continuation', () => {
    const row = (cell: string, text: string, header = false) => ({ type: 'tableRow', attrs: { repeatHeader: header }, content: [{ type: cell, content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] }] });
    const table = schema.nodeFromJSON({
      type: 'doc',
      content: [{ type: 'table', content: [row('tableHeader', 'H', true), row('tableCell', 'a'), row('tableCell', 'b'), row('tableCell', 'c')] }],
    });
    const rowStart = (index: number) => {
      let pos = 1;
      for (let i = 0; i < index; i++) pos += table.firstChild!.child(i).nodeSize;
      return pos;
    };
    const out = bakePageBreaks(table, [rowStart(3), rowStart(1)]);
    const tables: string[][] = [];
    out.forEach((n) => {
      if (n.type.name === 'table') tables.push(Array.from({ length: n.childCount }, (_, i) => n.child(i).textContent));
      else tables.push([n.type.name]);
    });
    expect(tables).toEqual([['H'], ['pageBreak'], ['H', 'a', 'b'], ['pageBreak'], ['H', 'c']]);
  });

  it('leaves the document alone without positions', () => {
    expect(bakePageBreaks(doc, [])).toBe(doc);
  });
});
