import { getSchema } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { describe, expect, it } from 'vitest';
import { editorExtensions } from '../schema';
import { caretLineColumn, documentCounts, paragraphCount } from './documentCounts';
import { cursorLineColumn, textCounts } from './editorStats';

const schema = getSchema(editorExtensions());
const t = (text: string) => ({ type: 'text', text });
const p = (...texts: string[]) => ({ type: 'paragraph', content: texts.filter(Boolean).map(t) });
const item = (text: string) => ({ type: 'listItem', content: [p(text)] });
const cell = (text: string) => ({ type: 'tableCell', content: [p(text)] });

const docs: [string, object[]][] = [
  ['one empty paragraph', [p()]],
  ['two empty paragraphs', [p(), p()]],
  ['paragraphs with spaces and an emoji', [p('  Hola   mundo '), p(), p('😀 dos\tpalabras'), p(' ')]],
  ['a heading, a list and a table', [{ type: 'heading', attrs: { level: 1 }, content: [t('Título')] }, { type: 'bulletList', content: [item('uno dos'), item(''), item('tres')] }, { type: 'table', content: [{ type: 'tableRow', content: [cell('a b'), cell('')] }, { type: 'tableRow', content: [cell('c'), cell('d e f')] }] }, p('fin')]],
  ['page breaks, a rule and a picture between paragraphs', [{ type: 'pageBreak' }, p('antes'), { type: 'pageBreak' }, { type: 'horizontalRule' }, { type: 'image', attrs: { src: 'a.png' } }, p('después del salto'), { type: 'pageBreak' }]],
  ['a hard break inside a paragraph', [{ type: 'paragraph', content: [t('línea uno'), { type: 'hardBreak' }, t('línea dos')] }, p('otra')]],
];

const allText = (doc: PMNode) => doc.textBetween(0, doc.content.size, '\n');
const paragraphsByWalk = (doc: PMNode) => {
  let n = 0;
  doc.descendants((node) => {
    if (node.type.name === 'paragraph' || node.type.name === 'heading') n++;
  });
  return n;
};

describe('document counts kept per block', () => {
  it.each(docs)('equal the counts of the whole text: %s', (_name, content) => {
    const doc = schema.nodeFromJSON({ type: 'doc', content });
    expect(documentCounts(doc)).toEqual(textCounts(allText(doc)));
    expect(paragraphCount(doc)).toBe(paragraphsByWalk(doc));
    for (let pos = 0; pos <= doc.content.size; pos++) {
      expect([pos, caretLineColumn(doc, pos)]).toEqual([pos, cursorLineColumn(doc.textBetween(0, pos, '\n'))]);
    }
  });

  it('follow an edit, reusing the figures of the blocks it did not touch', () => {
    const doc = schema.nodeFromJSON({ type: 'doc', content: Array.from({ length: 50 }, (_, i) => p(`Párrafo ${i} con cinco palabras`)) });
    expect(documentCounts(doc).words).toBe(250);
    // Typing two words into paragraph 20 changes only that node.
    let at = 0;
    for (let i = 0; i < 20; i++) at += doc.child(i).nodeSize;
    const edited = doc.replace(at + 3, at + 3, schema.nodeFromJSON({ type: 'doc', content: [p(' y más')] }).slice(1, 7));
    expect(edited.child(19)).toBe(doc.child(19));
    expect(documentCounts(edited)).toEqual(textCounts(allText(edited)));
    expect(documentCounts(edited).words).toBe(252);
    expect(caretLineColumn(edited, at + 9)).toEqual(cursorLineColumn(edited.textBetween(0, at + 9, '\n')));
  });
});
