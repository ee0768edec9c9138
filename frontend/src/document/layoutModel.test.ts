import { describe, expect, it } from 'vitest';
import { breakLines, columnWidths, pageCount, paginateDocument, resolveDrawings, writeTocPageNumbers, type DrawingInput, type PageBox } from './layoutModel';
import { newDocument } from './nativeDocument';
import type { Block, NativeDocument } from './types';

const doc = (blocks: Block[], layout: Partial<NativeDocument['layout']> = {}): NativeDocument => {
  const d = newDocument('x');
  return { ...d, layout: { ...d.layout, ...layout }, blocks };
};
const para = (id: string, text = 'texto', attrs?: Block['attrs']): Block => ({ id, type: 'paragraph', content: [{ text }], ...(attrs ? { attrs } : {}) });
// Letter with normal margins: content box 624 x 864 px; a one-line paragraph is 28 + 16 = 44 px.
const fill = (n: number) => Array.from({ length: n }, (_, i) => para(`f${i}`));

describe('pagination', () => {
  it('gives an empty document one page without fragments', () => {
    const result = paginateDocument(doc([]));
    expect(result.pages).toHaveLength(1);
    expect(result.pages[0].fragments).toEqual([]);
  });

  it('closes a page at each break and opens no page after a trailing one', () => {
    const result = paginateDocument(doc([para('p'), { id: 'k1', type: 'pageBreak' }, { id: 'k2', type: 'pageBreak' }]));
    expect(result.pages.map((p) => p.fragments.map((f) => `${f.blockId}:${f.kind}`))).toEqual([['p:block', 'k1:page-break'], ['k2:page-break']]);
  });

  it('moves a heading to the next page with the paragraph that follows it', () => {
    // 19 paragraphs use 836 px; the heading (42 + 24) fits but heading + paragraph do not.
    const blocks = [...fill(19), { id: 'h', type: 'heading', level: 1, content: [{ text: 'T' }] }, para('after')];
    const pages = paginateDocument(doc(blocks)).pages;
    expect(pages[1].fragments.map((f) => f.blockId)).toEqual(['h', 'after']);
    const alone = paginateDocument(doc([{ id: 'h', type: 'heading', level: 1 }, { id: 'big', type: 'image', image: { assetId: 'a', width: 600, height: 2000 } }])).pages;
    expect(alone[0].fragments[0].blockId).toBe('h');
  });

  it('honours keep-with-next and page-break-before', () => {
    const kept = paginateDocument(doc([...fill(19), para('k', 'x', { keepWithNext: true }), para('n')])).pages;
    expect(kept[1].fragments.map((f) => f.blockId)).toEqual(['k', 'n']);
    const broken = paginateDocument(doc([para('a'), para('b', 'x', { pageBreakBefore: true })])).pages;
    expect(broken.map((p) => p.fragments.map((f) => f.blockId))).toEqual([['a'], ['b']]);
  });

  it('scales an oversized image to the content height and lets a tall row overflow alone', () => {
    const image = paginateDocument(doc([{ id: 'i', type: 'image', image: { assetId: 'a', width: 600, height: 2000 } }])).pages;
    expect(image[0].fragments[0].rect.height).toBe(864);
    const row = { id: 't', type: 'table', rows: [{ rowHeight: 3000, cells: [{ blocks: [para('c')] }] }] };
    const pages = paginateDocument(doc([para('a'), row, para('b')])).pages;
    expect(pages.map((p) => p.fragments.map((f) => f.blockId))).toEqual([['a'], ['t'], ['b']]);
    expect(pages[1].fragments[0].rect.height).toBe(3001);
  });

  it('counts pages, at least one', () => {
    expect(pageCount(doc([]))).toBe(1);
    expect(pageCount(doc(fill(40)))).toBe(3);
  });

  it('narrows text next to an anchored square image', () => {
    const long = 'palabra '.repeat(80);
    const image: Block = {
      id: 'img',
      type: 'image',
      image: { assetId: 'a', size: { widthPt: 300, heightPt: 300, lockAspectRatio: true }, wrap: 'square', placement: { kind: 'anchored', horizontal: { relativeTo: 'column', align: 'left' }, vertical: { relativeTo: 'margin', align: 'top' } } },
    };
    const plain = paginateDocument(doc([para('p', long)])).pages[0].fragments[0].rect.height;
    // The image is pinned to the top of the content box, beside the paragraph before it.
    const wrapped = paginateDocument(doc([para('p', long), image])).pages[0].fragments;
    expect(wrapped.find((f) => f.blockId === 'img')!.rect.height).toBe(0);
    expect(wrapped.find((f) => f.blockId === 'p')!.rect.height).toBeGreaterThan(plain);
  });
});

describe('line breaking and table columns', () => {
  it('breaks at spaces, line feeds and the window end', () => {
    const spans = (text: string, n: number) => breakLines(text, n, 10).map((l) => text.slice(l.start, l.end));
    expect(spans('', 8)).toEqual(['']);
    expect(spans('uno dos tres', 8)).toEqual(['uno dos ', 'tres']);
    expect(spans('abcdefghijk', 8)).toEqual(['abcdefgh', 'ijk']);
    expect(spans('a\n\nb', 8)).toEqual(['a', '\n', 'b']);
  });

  it('scales widths to the available width, keeping the minimum', () => {
    expect(columnWidths([100, null, 300], 3, 624)).toEqual([103, 213, 308]);
    expect(columnWidths([1, 1000], 2, 200)).toEqual([64, 136]);
    expect(columnWidths(undefined, 4, 624).reduce((a, b) => a + b)).toBe(624);
  });
});

describe('resolveDrawings', () => {
  const pages: PageBox[] = [0, 1].map((index) => ({ index, top: index * 1056, width: 816, height: 1056, margins: { top: 96, right: 96, bottom: 96, left: 96 } }));
  const anchor = (top: number, height = 40) => ({
    paragraphTop: top,
    paragraphBottom: top + height,
    paragraphLeft: 96,
    paragraphRight: 720,
    lineTop: top,
    lineBottom: top + height,
    lineLeft: 96,
    lineRight: 720,
  });
  const drawing = (over: Partial<DrawingInput>): DrawingInput => ({
    objectId: 'd',
    widthPt: 150,
    heightPt: 150,
    horizontal: { relativeTo: 'column', align: 'left' },
    vertical: { relativeTo: 'paragraph' },
    wrap: 'square',
    wrapSide: 'largest',
    behindText: false,
    distances: { top: 0, right: 7.2, bottom: 0, left: 7.2 },
    anchor: anchor(200),
    ...over,
  });

  it('fails on an empty page list', () => {
    expect(() => resolveDrawings([drawing({})], [])).toThrow('resolveDrawings: pages must not be empty');
  });

  it('flags page advance near the bottom and overflow for drawings taller than the content', () => {
    const [near, tall] = resolveDrawings([drawing({ anchor: anchor(900) }), drawing({ heightPt: 700, anchor: anchor(300) })], pages);
    expect(near).toMatchObject({ pageIndex: 0, needsPageAdvance: true, overflowsPage: false, y: 900 });
    expect(tall).toMatchObject({ y: 96, overflowsPage: true, needsPageAdvance: false });
  });

  it('floats the exclusion to the side with less room', () => {
    const [left] = resolveDrawings([drawing({})], pages);
    expect(left.exclusion).toMatchObject({ float: 'left', left: 96, right: 96 + 200 + 9.6, fullWidth: false });
    const [centre] = resolveDrawings([drawing({ horizontal: { relativeTo: 'column', align: 'center' } })], pages);
    expect(centre.exclusion!.float).toBe('right');
    const [full] = resolveDrawings([drawing({ wrap: 'top-bottom' })], pages);
    expect(full.exclusion).toMatchObject({ fullWidth: true, left: 96, right: 720, float: 'left' });
  });

  it('places drawings on the page of their anchor and stacks them when overlap is refused', () => {
    const [a, b] = resolveDrawings([drawing({ allowOverlap: false }), drawing({ objectId: 'e', allowOverlap: false, anchor: anchor(210) })], pages);
    expect(b.y).toBe(a.y + a.height);
    const [second] = resolveDrawings([drawing({ anchor: anchor(1200) })], pages);
    expect(second.pageIndex).toBe(1);
    expect(second.zIndex).toBe(1);
  });
});

describe('table-of-contents page numbers', () => {
  it('writes the target page in the layout format after the start number', () => {
    const blocks: Block[] = [
      { id: 'e', type: 'paragraph', attrs: { styleRole: 'toc-entry', tocTargetId: 'h' }, content: [{ text: '1' }, { text: ' Tercera' }, { text: ' …' }, { text: '1' }] },
      { id: 'k1', type: 'pageBreak' },
      para('p2'),
      { id: 'k2', type: 'pageBreak' },
      { id: 'h', type: 'heading', level: 1, content: [{ text: 'Tercera' }] },
      { id: 'lost', type: 'paragraph', attrs: { styleRole: 'toc-entry', tocTargetId: 'nope' }, content: [{ text: 'x' }] },
    ];
    const out = writeTocPageNumbers(doc(blocks, { pageNumberStart: 5, pageNumberFormat: 'upperRoman' }));
    expect(out.blocks[0].content!.map((r) => r.text)).toEqual(['1', ' Tercera', ' …', 'VII']);
    expect(out.blocks[0].attrs?.tocPageNumber).toBe(7);
    expect(out.blocks[5].content).toEqual([{ text: 'x' }]);
    expect(blocks[0].content![3].text).toBe('1');
  });

  it.each([
    ['the number run of a four-run entry', [{ text: '1' }, { text: ' Capítulo' }, { text: ' ····  ' }, { text: '9', marks: [{ type: 'bold' }] }], ['1', ' Capítulo', ' ····  ', '2']],
    ['a title and a number', [{ text: 'Capítulo ' }, { text: '1' }], ['Capítulo ', '2']],
    ['a single run', [{ text: 'Capítulo' }], ['2']],
  ])('rewrites the last run with the page number: %s', (_name, content, texts) => {
    const blocks: Block[] = [
      { id: 'e', type: 'paragraph', attrs: { styleRole: 'toc-entry', tocTargetId: 'h', tocPageNumber: 9 }, content },
      { id: 'k', type: 'pageBreak' },
      { id: 'h', type: 'heading', level: 1, content: [{ text: 'Capítulo' }] },
    ];
    const once = writeTocPageNumbers(doc(blocks));
    expect(once.blocks[0].content!.map((r) => r.text)).toEqual(texts);
    expect(once.blocks[0].content!.at(-1)!.marks).toEqual(content.at(-1)!.marks);
    expect(once.blocks[0].attrs?.tocPageNumber).toBe(2);
    // A second pass changes nothing, and the input keeps its runs.
    expect(writeTocPageNumbers(once).blocks[0].content).toEqual(once.blocks[0].content);
    expect(blocks[0].content).toBe(content);
  });
});
