import { getSchema } from '@tiptap/core';
import { EditorState } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import { editorExtensions } from '../../editor/schema';
import { findHighlightKey } from '../../editor/extensions/decorations';
import type { EditorNode } from '../../document/types';
import { findDecorations, findMatches, matchCounter, replaceAllTr, replaceMatchTr, stepMatch, withFindDecorations } from './findReplace';

const schema = getSchema(editorExtensions());
const bold = [{ type: 'bold' }];

function state(...paragraphs: EditorNode[][]) {
  const doc: EditorNode = { type: 'doc', content: paragraphs.map((content) => ({ type: 'paragraph', content })) };
  return EditorState.create({ schema, doc: schema.nodeFromJSON(doc), plugins: [] });
}
const text = (t: string, marks?: EditorNode['marks']): EditorNode => (marks ? { type: 'text', text: t, marks } : { type: 'text', text: t });
const found = (s: EditorState, query: string, caseSensitive = false) => findMatches(s.doc, query, caseSensitive).map((m) => s.doc.textBetween(m.from, m.to));

describe('matches', () => {
  it.each([
    ['ignores case by default', [[text('Casa casa CASA')]], 'casa', false, ['Casa', 'casa', 'CASA']],
    ['case option', [[text('Casa casa CASA')]], 'casa', true, ['casa']],
    ['no overlaps: two in four equal letters', [[text('aaaa')]], 'aa', false, ['aa', 'aa']],
    ['substring inside words', [[text('gato gatos')]], 'gato', false, ['gato', 'gato']],
    ['never across a bold boundary', [[text('ho'), text('la', bold)]], 'hola', false, []],
    ['inside a marked run', [[text('di '), text('hola', bold)]], 'hola', false, ['hola']],
    ['in every paragraph', [[text('uno')], [text('y uno')]], 'uno', false, ['uno', 'uno']],
    ['empty query', [[text('abc')]], '', false, []],
  ])('%s', (_name, paragraphs, query, caseSensitive, expected) => {
    expect(found(state(...paragraphs), query, caseSensitive)).toEqual(expected);
  });
});

describe('replacing', () => {
  it.each([
    ['with text', 'x', 'x b x b x', 3],
    ['with nothing deletes them', '', ' b  b ', 3],
  ])('replace all %s', (_name, replacement, result, count) => {
    const s = state([text('a b a b a')]);
    const matches = findMatches(s.doc, 'a', false);
    expect(matches).toHaveLength(count);
    const next = s.apply(replaceAllTr(s, matches, replacement));
    expect(next.doc.textContent).toBe(result);
    expect(findMatches(next.doc, 'a', false)).toHaveLength(0);
  });

  it('replace all writes plain text; replacing one keeps the marks around it', () => {
    const s = state([text('negra', bold)]);
    const [match] = findMatches(s.doc, 'negra', false);
    const all = s.apply(replaceAllTr(s, [match], 'clara'));
    expect(all.doc.firstChild!.firstChild!.marks).toEqual([]);
    const one = s.apply(replaceMatchTr(s, match, 'clara'));
    expect(one.doc.firstChild!.firstChild!.marks.map((m) => m.type.name)).toEqual(['bold']);
    expect(one.doc.textContent).toBe('clara');
  });
});

describe('bar helpers', () => {
  it.each([
    ['', 0, 0, ''],
    ['a', 0, 0, '0 / 0'],
    ['a', 1, 3, '2 / 3'],
  ])('counter for %j at %d of %d', (query, current, total, expected) => expect(matchCounter(query, current, total)).toBe(expected));

  it.each([
    [2, 3, 1, 0],
    [0, 3, -1, 2],
    [0, 0, 1, 0],
  ] as const)('step from %d of %d by %d is %d', (current, total, delta, next) => expect(stepMatch(current, total, delta)).toBe(next));

  it('decorates all matches and the current one through the highlight plugin', () => {
    const s = state([text('a a')]);
    const decorations = findDecorations(findMatches(s.doc, 'a', false), 1);
    expect(decorations.map((d) => (d as unknown as { type: { attrs: { class: string } } }).type.attrs.class)).toEqual(['find-match', 'find-match find-match-current']);
    expect(withFindDecorations(s.tr, decorations).getMeta(findHighlightKey)).toBe(decorations);
  });
});
