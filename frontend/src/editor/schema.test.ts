import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { htmlToMarkdown, noteTextToEditor } from '../document/converters';
import { documentToEditor, editorToDocument } from '../document/editorMapping';
import { readNote } from '../document/markdownNote';
import { corpusDocument } from '../document/testdata/corpus';
import type { EditorNode } from '../document/types';
import { transformCase } from './extensions/textCase';
import { columnRatios, dragColumnBoundary, widthsFromRatios } from './extensions/tableGeometry';
import { editorExtensions } from './schema';

let editor: Editor | undefined;
afterEach(() => {
  editor?.destroy();
  editor = undefined;
});

function makeEditor(content: EditorNode | string): Editor {
  editor = new Editor({ extensions: editorExtensions(), content: content as never });
  return editor;
}

describe('editor schema', () => {
  it('loads the native corpus and gives it back unchanged', () => {
    const doc = corpusDocument();
    const e = makeEditor(documentToEditor(doc));
    const back = editorToDocument(e.getJSON() as EditorNode, { title: 'Corpus', existing: doc, now: new Date(0) });
    const direct = editorToDocument(documentToEditor(doc), { title: 'Corpus', existing: doc, now: new Date(0) });
    // The editor adds its attribute defaults; content, ids, images and tables match.
    // The editor adds its attribute defaults and the link's target and rel.
    const defaults = ['indent', 'keepWithNext', 'keepTogether', 'pageBreakBefore', 'avoidPageBreak'];
    const strip = (d: typeof back) =>
      JSON.parse(
        JSON.stringify(d.blocks, (k, v) => {
          if (defaults.includes(k) && !v) return undefined;
          if (k === 'rel' || k === 'target') return undefined;
          return v;
        }),
        (k, v) => (k === 'attrs' && v && typeof v === 'object' && !Object.keys(v).length ? undefined : v),
      );
    expect(strip(back)).toEqual(strip(direct));
  });

  it('gives every new block a distinct id in one appended transaction', () => {
    const e = makeEditor('<p>x</p>');
    let transactions = 0;
    e.on('transaction', () => transactions++);
    e.commands.insertContent(Array.from({ length: 10 }, (_, i) => `<p>p${i}</p>`).join(''));
    const ids: string[] = [];
    e.state.doc.forEach((n) => ids.push(n.attrs.blockId as string));
    expect(ids.every((id) => /^block-[0-9a-z]+-[0-9a-z]+$/.test(id))).toBe(true);
    expect(new Set(ids).size).toBe(ids.length);
    expect(transactions).toBe(1);
  });

  // Every block of an opened document or note has its id already, so the
  // first key typed changes its own block and leaves the others (and their
  // drawing) be.
  it.each([
    [
      'a document',
      documentToEditor({
        ...corpusDocument(),
        blocks: [
          { id: 'p', type: 'paragraph', content: [{ text: 'uno' }] },
          { id: 'l1', type: 'listItem', content: [{ text: 'punto' }] },
          { id: 'l2', type: 'listItem', ordered: true, level: 1, content: [{ text: 'dentro' }] },
          { id: 't', type: 'table', rows: [{ cells: [{ blocks: [{ id: 'c', type: 'paragraph', content: [{ text: 'celda' }] }] }] }] },
          { id: 'q', type: 'paragraph', content: [{ text: 'fin' }] },
        ],
      }),
    ],
    ['a note', readNote('uno\n\n- punto\n  1. dentro\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nfin\n').doc],
  ])('leaves the blocks of %s opened as they are at the first change', (_, content) => {
    const e = makeEditor(content);
    const before = e.state.doc;
    e.view.dispatch(e.state.tr.insertText('x', 1));
    const after = e.state.doc;
    expect(after.childCount).toBe(before.childCount);
    const kept = Array.from({ length: before.childCount }, (_, i) => before.child(i) === after.child(i));
    expect(kept).toEqual([false, true, true, true]);
  });

  it('indents up to 8 steps and outdents to 0', () => {
    const e = makeEditor('<p style="margin-left: 192px">x</p>');
    expect(e.state.doc.firstChild!.attrs.indent).toBe(8);
    expect(e.commands.indent()).toBe(false);
    expect(e.commands.outdent()).toBe(true);
    expect(e.getHTML()).toContain('margin-left: 168px');
  });

  it('sets and clears line height on touched text blocks', () => {
    const e = makeEditor('<p>a</p><h2>b</h2>');
    e.commands.selectAll();
    expect(e.commands.setLineHeight('1.5')).toBe(true);
    const heights: unknown[] = [];
    e.state.doc.forEach((n) => heights.push(n.attrs.lineHeight));
    expect(heights.slice(0, 2)).toEqual(['1.5', '1.5']);
    expect(e.getHTML()).toContain('line-height: 1.5');
    e.commands.selectAll();
    e.commands.unsetLineHeight();
    expect(e.getHTML()).not.toContain('line-height');
  });

  it('changes text case of the selection keeping marks', () => {
    const e = makeEditor('<p><strong>aBc</strong> def</p>');
    e.commands.selectAll();
    e.commands.setTextCase('toggle');
    expect(e.getText()).toBe('AbC DEF');
    expect(e.getHTML()).toContain('<strong>AbC</strong>');
  });

  it.each([
    ['toggle', 'aBc', 'AbC'],
    ['sentence', 'HOLA MUNDO. ADIÓS AMIGO', 'Hola mundo. Adiós amigo'],
    ['capitalize', 'hola  MUNDO', 'Hola  Mundo'],
    ['upper', 'ñandú', 'ÑANDÚ'],
    ['other', 'Xy', 'Xy'],
  ])('text case %s', (mode, input, output) => {
    expect(transformCase(input, mode)).toBe(output);
  });

  it('inserts a page break followed by a paragraph', () => {
    const e = makeEditor('<p>a</p>');
    e.commands.setTextSelection(2);
    e.commands.insertPageBreak();
    const types: string[] = [];
    e.state.doc.forEach((n) => types.push(n.type.name));
    expect(types).toEqual(['paragraph', 'pageBreak', 'paragraph']);
  });

  it('reads images as inline or block nodes by placement and wrap', () => {
    const e = makeEditor('<p><img src="a.png" data-x="3"></p><img src="b.png" data-wrap="square" data-wrap-side="largest" data-lock-anchor="1">');
    const inline = e.state.doc.firstChild!.firstChild!;
    const block = e.state.doc.child(1);
    expect(inline.type.name).toBe('inlineImage');
    expect(inline.attrs.x).toBe(3);
    expect(block.type.name).toBe('image');
    expect(block.attrs).toMatchObject({ wrap: 'square', wrapSide: 'largest', lockAnchor: true, placementKind: 'anchored', distanceRightPt: 7.2 });
    expect(e.getHTML()).toContain('data-wrap="square"');
  });

  it('inserts images as inline images with their sizes in points', () => {
    const e = makeEditor('<p>a</p>');
    e.commands.setTextSelection(2);
    e.commands.setImage({ src: 'x.png', width: 96, height: 48 });
    const image = e.state.doc.firstChild!.lastChild!;
    expect(image.type.name).toBe('inlineImage');
    expect(image.attrs).toMatchObject({ widthPt: 72, heightPt: 36, originalWidthPx: 96, wrap: 'inline', placementKind: 'inline' });
    expect(image.attrs.objectId).toMatch(/^image-\d+-[0-9a-z]{6}$/);
  });

  it('turns a block image made inline into a paragraph holding an inline image', () => {
    const e = makeEditor('<p>a</p><img src="b.png" data-wrap="square" data-x="40">');
    e.commands.setNodeSelection(3);
    expect(e.commands.setImageWrapAdvanced('inline')).toBe(true);
    const node = e.state.doc.child(1);
    expect(node.type.name).toBe('paragraph');
    expect(node.firstChild!.type.name).toBe('inlineImage');
    expect(node.firstChild!.attrs).toMatchObject({ wrap: 'inline', placementKind: 'inline', x: 0 });
  });

  it('keeps table row attributes and cell widths through HTML', () => {
    const e = makeEditor(
      '<table><tbody><tr data-row-height="40" data-repeat-header="true"><th colwidth="100"><p>a</p></th><th><p>b</p></th></tr>' +
        '<tr data-allow-break-across-pages="false"><td><p>c</p></td><td><p>d</p></td></tr></tbody></table>',
    );
    const table = e.state.doc.firstChild!;
    expect(table.child(0).attrs).toMatchObject({ rowheight: 40, repeatHeader: true });
    expect(table.child(1).attrs).toMatchObject({ allowBreakAcrossPages: false });
  });
});

describe('table geometry', () => {
  it('fills missing widths with the average and spans columns', () => {
    expect(columnRatios([[{ colspan: 1, colwidth: [100] }, { colspan: 1 }, { colspan: 1, colwidth: [300] }]])).toEqual([1 / 6, 1 / 3, 1 / 2]);
    expect(columnRatios([[{ colspan: 2 }]])).toEqual([0.5, 0.5]);
  });

  it('keeps the shrinking column at the minimum width', () => {
    const next = dragColumnBoundary([0.5, 0.5], 0, 600, 10_000, 64, 1);
    expect(widthsFromRatios(next, 600)).toEqual([536, 64]);
    const scaled = dragColumnBoundary([0.5, 0.5], 0, 300, -50, 64, 0.5);
    expect(Math.round(scaled[0] * 300)).toBe(32);
  });
});

describe('Markdown notes through the editor', () => {
  const corpus = [
    '# Título\n\nTexto con **negrita**, *cursiva*, ~~tachado~~, `código`, ==resaltado== y [enlace](https://example.org).\n',
    'snake_case y 2 * 3 y C:\\dir y `a_b`\n',
    '- uno\n- [x] hecho\n1. primero\n2. segundo\n',
    '> una cita\n\n---\n\n```ts\nconst a = 1;\n```\n',
    '| a | b |\n| --- | --- |\n| 1 | 2 |\n',
    '![alt](https://example.org/i.png)\n\nlínea uno\nlínea dos\n',
    '[malo](javascript:void) y [ancla](#sec)\n',
  ];

  function cycle(markdown: string): string {
    const e = makeEditor(noteTextToEditor(markdown));
    const html = e.getHTML();
    e.destroy();
    editor = undefined;
    return htmlToMarkdown(html);
  }

  it.each(corpus)('is idempotent after one cycle: %j', (markdown) => {
    const once = cycle(markdown);
    expect(cycle(once)).toBe(once);
  });

  it('keeps marks, links and escaped text on the first cycle', () => {
    expect(cycle(corpus[0])).toBe(corpus[0]);
    expect(cycle(corpus[1])).toBe('snake_case y 2 \\* 3 y C:\\dir y `a_b`\n');
    expect(cycle(cycle(corpus[1]))).toBe(cycle(corpus[1]));
    expect(cycle(corpus[6])).toBe('malo y [ancla](#sec)\n');
  });
});
