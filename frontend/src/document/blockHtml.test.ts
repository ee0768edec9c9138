import { describe, expect, it } from 'vitest';
import { pagedHtml, serializeBlock, serializeBlocks } from './blockHtml';
import { htmlToEditorPages } from './converters';
import { editorToDocument } from './editorMapping';
import { newDocument } from './nativeDocument';
import { corpusDocument } from './testdata/corpus';
import type { Block, TableRow } from './types';

const cell = (id: string, text: string) => ({ blocks: [{ id, type: 'paragraph', content: [{ text }] }] });

describe('block HTML', () => {
  it.each<[string, Block, string]>([
    ['bold inside link', { id: 'p', type: 'paragraph', content: [{ text: 'a<b', marks: [{ type: 'bold' }, { type: 'link', attrs: { href: 'https://x?a=1&b="2"' } }] }] }, '<p><a href="https://x?a=1&amp;b=&quot;2&quot;"><strong>a&lt;b</strong></a></p>'],
    ['text style span', { id: 'p', type: 'paragraph', content: [{ text: 'x', marks: [{ type: 'textStyle', attrs: { fontSize: '12pt', color: '', fontFamily: 'A"B' } }] }] }, '<p><span style="font-size: 12pt; font-family: A&quot;B">x</span></p>'],
    ['indent and keep with next', { id: 'p', type: 'paragraph', attrs: { indent: 2, keepWithNext: true } }, '<p style="margin-left: 48px; break-after: avoid"><br /></p>'],
    ['toc attributes and spacing', { id: 'p', type: 'paragraph', attrs: { styleRole: 'toc-entry', tocTargetId: 'h', tocLevel: 1, tocPageNumber: 4, spacingBefore: 6, spacingAfter: 5, keepTogether: true, pageBreakBefore: true }, content: [{ text: 'a\nb' }] }, '<p data-style-role="toc-entry" data-toc-target-id="h" data-toc-level="1" data-toc-page-number="4" style="margin-top: 6pt; margin-bottom: 5pt; break-inside: avoid; break-before: page">a<br />b</p>'],
    ['heading clamp', { id: 'h', type: 'heading', level: 9, content: [{ text: 'T' }] }, '<h6>T</h6>'],
    ['list item', { id: 'l', type: 'listItem', ordered: true, attrs: { indent: 3 }, content: [{ text: 'x' }] }, '<ol><li>x</li></ol>'],
    ['component', { id: 'c', type: 'component', componentId: 'a"b' }, '<p data-component-id="a&quot;b"></p>'],
    ['page break', { id: 'b', type: 'pageBreak' }, '<div data-page-break="true"></div>'],
  ])('%s', (_name, block, html) => {
    expect(serializeBlock(block, {})).toBe(html);
  });

  // Items as kind (o numbered, u bullets), level and text: 'o0a'; 'p' a paragraph, 'f' a drawing.
  const blocksOf = (spec: string): Block[] =>
    spec.split(' ').map((item, k): Block => {
      if (item === 'p') return { id: `p${k}`, type: 'paragraph', content: [{ text: 'entre' }] };
      if (item === 'f') return { id: `f${k}`, type: 'image' };
      return { id: `l${k}`, type: 'listItem', ordered: item[0] === 'o', level: Number(item[1]), content: [{ text: item.slice(2) }] };
    });
  it.each([
    ['one list per run of one kind', 'o0a o0b o0c', '<ol><li>a</li><li>b</li><li>c</li></ol>'],
    ['a change of kind', 'o0a u0b', '<ol><li>a</li></ol><ul><li>b</li></ul>'],
    ['levels down and back', 'o0a o1b o2c o0d', '<ol><li>a<ol><li>b<ol><li>c</li></ol></li></ol></li><li>d</li></ol>'],
    ['a nested list of the other kind', 'o0a u1b o1c o0d', '<ol><li>a<ul><li>b</li></ul><ol><li>c</li></ol></li><li>d</li></ol>'],
    ['a paragraph between', 'o0a p o0b', '<ol><li>a</li></ol><p>entre</p><ol><li>b</li></ol>'],
    ['a drawing stood in for inside the list', 'o0a f o0b', '<ol><li>a<span></span></li><li>b</li></ol>'],
  ])('lists: %s', (_name, spec, html) => {
    expect(serializeBlocks(blocksOf(spec), {}, (block) => (block.type === 'image' ? '<span></span>' : undefined))).toBe(html);
  });

  it('writes leading header rows in thead and an empty tbody', () => {
    const rows: TableRow[] = [
      { repeatHeader: true, cells: [cell('a', 'A')] },
      { repeatHeader: true, rowHeight: 30, allowBreakAcrossPages: false, cells: [cell('b', 'B')] },
    ];
    expect(serializeBlock({ id: 't', type: 'table', rows }, {})).toBe(
      '<table><thead><tr data-repeat-header="true"><th><p>A</p></th></tr>' +
        '<tr data-row-height="30" style="height: 30px" data-allow-break-across-pages="false" data-repeat-header="true"><th><p>B</p></th></tr></thead><tbody></tbody></table>',
    );
  });

  it('writes column shares with the average for missing widths', () => {
    const html = serializeBlock({ id: 't', type: 'table', attrs: { columnWidths: [100, null, 300] }, rows: [{ cells: [cell('a', '1'), cell('b', '2'), cell('c', '3')] }] }, {});
    expect(html).toContain('data-column-widths="[100,null,300]"');
    expect(html).toContain('<colgroup><col style="width: 16.6667%"><col style="width: 33.3333%"><col style="width: 50.0000%"></colgroup>');
  });

  it('writes images with their wrap, float, offsets, crop and caption', () => {
    const doc = corpusDocument();
    const html = serializeBlock(doc.blocks[4], doc.assets);
    expect(html).toMatch(/^<div class="nuvra-print-image" data-wrap="square" data-float="right" data-placement-kind="anchored" style="margin-top: 17\.3333px; margin-bottom: 5\.3333px; margin-right: 50\.6667px; z-index: 3">/);
    expect(html).toContain('<span class="nuvra-print-image-caption">Figura 7: Ventas por mes</span><span class="nuvra-print-image-frame" style="width: 400px; height: 300px">');
    expect(html).toContain('src="data:image/png;base64,');
    expect(html).toContain('alt="Gráfica" title="Ventas"');
    expect(html).toContain('transform: rotate(15deg) scaleX(-1) scaleY(1); position: absolute; left: -9.0909px; width: 454.5455px; top: -15.7895px; height: 315.7895px');
    const inline = serializeBlock(doc.blocks[5], doc.assets);
    expect(inline).toContain('<span class="nuvra-print-image" data-wrap="inline" data-float="left" data-placement-kind="inline" style="z-index: 1">');
    expect(inline).toContain('src="/tmp/icono.png"');
  });
});

describe('paged HTML', () => {
  it('writes one section per page, empty pages included', () => {
    const doc = { ...newDocument('x'), blocks: [{ id: 'a', type: 'pageBreak' }, { id: 'b', type: 'pageBreak' }] };
    const html = pagedHtml(doc);
    expect(html.match(/<section /g)).toHaveLength(3);
    expect(html.match(/<p><br \/><\/p>/g)).toHaveLength(3);
  });

  it('writes the layout with headers filled per page and the real column count', () => {
    const doc = corpusDocument();
    const html = pagedHtml(doc);
    expect(html).toContain('data-page-size="a4" data-page-number="3" data-header-text="Informe {PAGE}" data-footer-text="Pie" data-columns="2">');
    expect(html).toContain('<header data-page-header="true">Informe III</header>');
    expect(html).toContain('<header data-page-header="true">Informe IV</header>');
    expect(html).toContain('<footer data-page-footer="true">Pie</footer>');
  });

  it('reads back into the same layout and blocks', () => {
    const doc = corpusDocument();
    const back = editorToDocument(htmlToEditorPages(pagedHtml(doc)), { title: 'Corpus', now: new Date(0) });
    expect(back.layout).toMatchObject({ pageSize: 'a4', marginPreset: 'moderate', columns: 2, headerText: 'Informe {PAGE}', footerText: 'Pie' });
    expect(back.blocks.filter((b) => b.type === 'pageBreak')).toHaveLength(1);
    expect(back.blocks.find((b) => b.type === 'table')!.attrs?.columnWidths).toEqual([100, null, 200]);
  });
});
