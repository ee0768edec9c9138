import { describe, expect, it } from 'vitest';
import { documentToEditor, editorToDocument } from './editorMapping';
import { newDocument } from './nativeDocument';
import { corpusDocument } from './testdata/corpus';
import type { Block, EditorNode, NativeDocument } from './types';

const NOW = new Date('2026-05-06T07:08:09.123Z');

function roundTrip(doc: NativeDocument): NativeDocument {
  return editorToDocument(documentToEditor(doc), { title: doc.metadata.title, existing: doc, now: NOW });
}

function byId(doc: NativeDocument, id: string): Block {
  const walk = (blocks: Block[]): Block | undefined => {
    for (const b of blocks) {
      if (b.id === id) return b;
      for (const row of b.rows ?? []) for (const cell of row.cells) {
        const found = walk(cell.blocks);
        if (found) return found;
      }
    }
    return undefined;
  };
  const found = walk(doc.blocks);
  if (!found) throw new Error(`no block ${id}`);
  return found;
}

describe('native document <-> editor content round trip', () => {
  const original = corpusDocument();
  const once = roundTrip(original);
  const twice = roundTrip(once);

  it('is stable after one pass', () => {
    expect(twice).toEqual(once);
  });

  it('keeps every block in order with its id', () => {
    expect(once.blocks.map((b) => `${b.id}:${b.type}`)).toEqual([
      'h1:heading',
      'p1:paragraph',
      'l1:listItem',
      'l2:listItem',
      'img1:image',
      'p2:paragraph',
      't1:table',
      'b1:pageBreak',
      'cmp1:component',
      'b2:paragraph',
      'toc1:paragraph',
    ]);
  });

  it('keeps metadata, layout, assets and kind', () => {
    expect(once.metadata).toEqual({ title: 'Corpus', createdAt: original.metadata.createdAt, updatedAt: NOW.toISOString() });
    expect(once.layout).toMatchObject({ pageSize: 'a4', marginPreset: 'moderate', columns: 2, pageNumberStart: 3, pageNumberFormat: 'upperRoman' });
    expect(once.assets).toEqual(original.assets);
  });

  it('keeps marks, highlight colour and line breaks', () => {
    const p1 = byId(once, 'p1');
    expect(p1.content).toEqual([
      ...original.blocks[1].content!.slice(0, 7),
      { text: ' línea' },
      { text: '\n' },
      { text: 'segunda' },
    ]);
    expect(byId(once, 'h1').content).toEqual(original.blocks[0].content);
  });

  it('keeps block attributes the editor edits and carries the others by id', () => {
    expect(byId(once, 'p1').attrs).toEqual(original.blocks[1].attrs);
    expect(byId(once, 'h1').attrs).toMatchObject({ fontFamily: 'Georgia', fontSize: '28pt', color: '#0f172a', styleRole: 'title' });
  });

  it('keeps every image record field', () => {
    const image = byId(once, 'img1').image!;
    const source = original.blocks[4].image!;
    expect(image).toMatchObject({
      objectId: 'img1-object',
      assetId: 'a1',
      width: 400,
      height: 300,
      alt: 'Gráfica',
      wrap: 'square',
      float: 'right',
      position: { x: -40, y: 12 },
      size: source.size,
      placement: { ...source.placement, horizontal: { relativeTo: 'page', align: 'right', offsetPt: -30 } },
      wrapping: source.wrapping,
      transform: source.transform,
      stacking: source.stacking,
      accessibility: source.accessibility,
      caption: { label: 'Figura', text: 'Ventas por mes', number: 1, position: 'above' },
    });
    const inline = byId(once, 'p2').content![1].image!;
    expect(inline).toMatchObject({ objectId: 'inline-1', assetId: 'a2', width: 32, height: 32, caption: { text: 'Icono', number: 2 } });
  });

  it('keeps table spans, widths, heights and header rows', () => {
    const table = byId(once, 't1');
    expect(table.attrs?.columnWidths).toEqual([100, null, 200]);
    expect(table.rows!.map((r) => [r.repeatHeader, r.rowHeight, r.allowBreakAcrossPages])).toEqual([
      [true, undefined, true],
      [false, 48, false],
      [false, undefined, true],
    ]);
    expect(table.rows![0].cells[1]).toMatchObject({ colSpan: 2, columnWidths: [null, 200] });
    expect(table.rows![1].cells[0].rowSpan).toBe(2);
    expect(table.rows![1].cells[1].blocks[0]).toMatchObject({ id: 'c4', type: 'heading', level: 3 });
    expect(table.rows![1].cells[2].blocks[0]).toMatchObject({ id: 'c5', type: 'listItem' });
  });

  it('keeps component blocks and code blocks', () => {
    expect(byId(once, 'cmp1')).toEqual(original.blocks[8]);
    const code = once.blocks[9];
    expect(code).toMatchObject({ attrs: { styleRole: 'code-block' }, props: { language: 'ts' }, content: original.blocks[9].content });
  });
});

describe('document to editor', () => {
  it('loads an empty document as one paragraph', () => {
    expect(documentToEditor({ ...newDocument('x'), blocks: [] })).toEqual({ type: 'doc', content: [{ type: 'paragraph' }] });
  });

  it('splits runs at line feeds into hard breaks', () => {
    const doc = { ...newDocument('x'), blocks: [{ id: 'p', type: 'paragraph', content: [{ text: 'uno\n\ndos' }] }] };
    const editor = documentToEditor(doc);
    expect(editor.content![0].content!.map((n) => n.type + (n.text ? `:${n.text}` : ''))).toEqual(['text:uno', 'hardBreak', 'hardBreak', 'text:dos']);
    const back = editorToDocument(editor, { title: 'x', now: NOW });
    expect(back.blocks[0].content).toEqual([{ text: 'uno' }, { text: '\n' }, { text: '\n' }, { text: 'dos' }]);
  });

  it('gives a spanning cell the slice of the table widths at its first column', () => {
    const doc = corpusDocument();
    const table = documentToEditor(doc).content!.find((n) => n.type === 'table')!;
    expect(table.content![0].content![1].attrs).toMatchObject({ colspan: 2, colwidth: [null, 200] });
    expect(table.content![0].content![0].type).toBe('tableHeader');
  });
});

describe('editor to document', () => {
  it('saves empty editor content as one paragraph b1', () => {
    const doc = editorToDocument({ type: 'doc', content: [] }, { title: '  ', now: NOW });
    expect(doc.blocks).toEqual([{ id: 'b1', type: 'paragraph' }]);
    expect(doc.metadata.title).toBe('Documento sin titulo');
  });

  it('shares one asset between images with the same source and numbers new assets after existing ones', () => {
    const existing = corpusDocument();
    const src = 'data:image/png;base64,QUJD';
    const editor: EditorNode = {
      type: 'doc',
      content: [
        { type: 'image', attrs: { src, width: 10, height: 10, blockId: 'x1' } },
        { type: 'image', attrs: { src, width: 10, height: 10, blockId: 'x2' } },
      ],
    };
    const doc = editorToDocument(editor, { title: 't', existing, now: NOW });
    expect(doc.blocks.map((b) => b.image!.assetId)).toEqual(['a3', 'a3']);
    expect(doc.assets!.a3).toEqual({ mime: 'image/png', storage: 'embedded', data: 'QUJD' });
  });

  it('saves a drag of 40 px left as position -40 and offset -30 pt', () => {
    const editor: EditorNode = {
      type: 'doc',
      content: [{ type: 'image', attrs: { src: '/a.png', width: 80, height: 40, wrap: 'square', x: -40, y: 0, blockId: 'i' } }],
    };
    const image = editorToDocument(editor, { title: 't', now: NOW }).blocks[0].image!;
    expect(image.position).toEqual({ x: -40, y: 0 });
    expect(image.placement?.horizontal?.offsetPt).toBe(-30);
  });

  // Items written as kind (o numbered, u bullets), level and id: 'o0a'; 'p' is a paragraph.
  const listBlocks = (spec: string): Block[] =>
    spec.split(' ').map((item, k): Block => {
      if (item === 'p') return { id: `p${k}`, type: 'paragraph', content: [{ text: 'entre' }] };
      const level = Number(item[1]);
      return { id: item.slice(2), type: 'listItem', ordered: item[0] === 'o', ...(level ? { level } : {}), content: [{ text: item.slice(2) }] };
    });
  const shape = (nodes: EditorNode[] | undefined): string =>
    (nodes ?? [])
      .map((node) => {
        if (node.type === 'paragraph') return (node.content ?? []).map((t) => t.text).join('');
        if (node.type === 'listItem') return shape(node.content);
        return `${node.type === 'orderedList' ? 'ol' : 'ul'}(${shape(node.content)})`;
      })
      .join(' ');

  it.each([
    ['items of one kind share a list', 'o0a o0b o0c', 'ol(a b c)', undefined],
    ['a change of kind starts another list', 'o0a o0b u0c u0d o0e', 'ol(a b) ul(c d) ol(e)', undefined],
    ['deeper items nest in the item before them', 'o0a o1b o2c o0d', 'ol(a ol(b ol(c)) d)', undefined],
    ['a nested list of the other kind', 'o0a u1b u1c o1d o0e', 'ol(a ul(b c) ol(d) e)', undefined],
    ['a paragraph between two lists separates them', 'o0a o0b p o0c', 'ol(a b) entre ol(c)', undefined],
    ['a level past the next one goes one deeper only', 'u2a u0b u3c', 'ul(a b ul(c))', 'u0a u0b u1c'],
  ])('lists: %s', (_name, spec, editorShape, back) => {
    const doc = { ...newDocument('t', NOW), blocks: listBlocks(spec) };
    expect(shape(documentToEditor(doc).content)).toBe(editorShape);
    expect(roundTrip(doc).blocks).toEqual(listBlocks(back ?? spec));
  });

  it('keeps a list item\'s alignment and line height, which the editor holds on its paragraph', () => {
    const editor: EditorNode = {
      type: 'doc',
      content: [
        {
          type: 'bulletList',
          content: [{ type: 'listItem', attrs: { blockId: 'li1' }, content: [{ type: 'paragraph', attrs: { textAlign: 'center', lineHeight: '1.5', indent: 0 }, content: [{ type: 'text', text: 'uno' }] }] }],
        },
      ],
    };
    const doc = editorToDocument(editor, { title: 't', now: NOW });
    expect(doc.blocks[0]).toMatchObject({ id: 'li1', type: 'listItem', attrs: { textAlign: 'center', lineHeight: '1.5' } });
    expect(doc.blocks[0].attrs).not.toHaveProperty('indent');
    const paragraph = documentToEditor(doc).content![0].content![0].content![0];
    expect(paragraph).toMatchObject({ type: 'paragraph', attrs: { textAlign: 'center', lineHeight: '1.5' } });
    expect(roundTrip(doc).blocks[0].attrs).toEqual(doc.blocks[0].attrs);
  });

  it('renumbers captions on every save', () => {
    const cap = (text: string, blockId: string): EditorNode => ({ type: 'image', attrs: { src: '/a.png', captionText: text, captionNumber: 9, blockId } });
    const doc = editorToDocument({ type: 'doc', content: [cap('b', 'i2'), cap('c', 'i3')] }, { title: 't', now: NOW });
    expect(doc.blocks.map((b) => b.image!.caption!.number)).toEqual([1, 2]);
  });

  it('reads page nodes: first page layout wins and pages are joined by breaks', () => {
    const page = (attrs: Record<string, unknown>, text: string): EditorNode => ({
      type: 'page',
      attrs,
      content: [{ type: 'paragraph', content: [{ type: 'text', text }] }],
    });
    const doc = editorToDocument(
      { type: 'doc', content: [page({ pageSize: 'legal', orientation: 'landscape', columns: 3.7, headerText: 'H' }, 'a'), page({ pageSize: 'a4' }, 'b')] },
      { title: 't', now: NOW },
    );
    expect(doc.layout).toMatchObject({ pageSize: 'legal', orientation: 'landscape', columns: 3, headerText: 'H', footerText: '' });
    expect(doc.blocks.map((b) => b.type)).toEqual(['paragraph', 'pageBreak', 'paragraph']);
  });

  it('reads a page holding more nodes than a call takes arguments', () => {
    const count = 150_000;
    const page: EditorNode = { type: 'page', attrs: {}, content: Array.from({ length: count }, () => ({ type: 'paragraph' })) };
    const doc = editorToDocument({ type: 'doc', content: [page] }, { title: 't', now: NOW });
    expect(doc.blocks).toHaveLength(count);
  });

  it('turns a component whose paragraph got text into a paragraph', () => {
    const doc = corpusDocument();
    const editor = documentToEditor(doc);
    const index = editor.content!.findIndex((n) => n.attrs?.blockId === 'cmp1');
    editor.content![index] = { ...editor.content![index], content: [{ type: 'text', text: 'escrito' }] };
    const back = editorToDocument(editor, { title: 't', existing: doc, now: NOW });
    expect(back.blocks.find((b) => b.id === 'cmp1')).toMatchObject({ type: 'paragraph', content: [{ text: 'escrito' }] });
  });
});
