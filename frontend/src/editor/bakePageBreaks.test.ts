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

  it('leaves the document alone without positions', () => {
    expect(bakePageBreaks(doc, [])).toBe(doc);
  });
});
