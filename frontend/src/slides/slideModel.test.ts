import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Block, NativeDocument } from '../document/types';
import { normalizeFrame, readPresentationState, SLIDE_THEMES, themeTemplateStyle, writePresentationState, type PresentationState } from './presentationState';
import {
  createSlideAfter,
  deleteBlock,
  deleteSlide,
  deriveSlides,
  insertNewBlock,
  moveBlockToSlide,
  moveSlide,
  nextFreeBlockId,
  setBlockAttrs,
  setBlockContent,
  setBlockFrame,
  setBlockFrames,
  setComponentAnimation,
  setComponentProps,
  setSlideBackground,
  setSlideTransition,
  toBasicPresentation,
} from './slideModel';

const NOW = new Date(Date.UTC(2026, 0, 2, 3, 4, 5));
beforeAll(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterAll(() => vi.useRealTimers());

const p = (id: string, text = id): Block => ({ id, type: 'paragraph', content: [{ text }] });
const h = (id: string, level: number, text = id): Block => ({ id, type: 'heading', level, content: [{ text }] });
const br = (id: string): Block => ({ id, type: 'pageBreak' });
const li = (id: string, text = id): Block => ({ id, type: 'listItem', content: [{ text }] });
const img = (id: string): Block => ({ id, type: 'image', image: { assetId: 'a1' } });
const cell = (id: string, text: string) => ({ blocks: [p(id, text)] });
const table = (id: string, rows: string[][]): Block => ({
  id,
  type: 'table',
  rows: rows.map((cells, r) => ({ cells: cells.map((text, c) => cell(`${id}-${r}-${c}`, text)) })),
});

function deck(blocks: Block[], presentation?: unknown): NativeDocument {
  return {
    schemaVersion: 2,
    kind: 'presentation',
    metadata: { title: 'Deck', updatedAt: '2000-01-01T00:00:00.000Z' },
    layout: { pageSize: 'letter', orientation: 'landscape', marginPreset: 'normal' },
    blocks,
    assets: { a1: { mime: 'image/png', storage: 'embedded', data: 'AA==' } },
    ...(presentation === undefined ? {} : { extensions: { presentation, ai: { keep: true } } }),
  };
}

const ids = (doc: NativeDocument) => deriveSlides(doc).map((s) => s.entries.map((e) => e.id));
const state = (doc: NativeDocument) => readPresentationState(doc);

describe('slide derivation', () => {
  it('cuts at page breaks and, with auto-split, at level-1 headings after content', () => {
    const blocks = [h('t', 1), p('a'), h('u', 1), br('x'), h('v', 1), p('b')];
    expect(ids(deck(blocks))).toEqual([['t', 'a', 'u'], ['v', 'b']]);
    expect(ids(deck(blocks, { autoSplit: 'heading1' }))).toEqual([['t', 'a'], ['u'], ['v', 'b']]);
    expect(deriveSlides(deck(blocks, { autoSplit: 'heading1' })).map((s) => s.splitReason)).toEqual(['documentStart', 'heading1', 'pageBreak']);
    // A leading heading makes no empty first slide; a caller may override the mode.
    expect(ids(deck([h('t', 1), p('a')], { autoSplit: 'heading1' }))).toEqual([['t', 'a']]);
    expect(deriveSlides(deck(blocks), 'heading1AndPageBreak')).toHaveLength(3);
    expect(deriveSlides(deck(blocks, { autoSplit: 'heading1' }), null)).toHaveLength(2);
  });

  it('applies overrides, hides blocks (also inside tables) and a hidden break does not split', () => {
    const doc = deck([h('t', 1, 'Old'), table('tb', [['x', '1']]), br('x'), p('a')], {
      blockOverrides: {
        t: { content: [{ text: 'New' }], attrs: { color: '#f00' }, frame: { x: 1, y: 2, width: 30 } },
        'tb-0-1': { hidden: true },
        x: { hidden: true },
      },
    });
    doc.blocks[0].attrs = { textAlign: 'center' };
    const [slide, ...rest] = deriveSlides(doc);
    expect(rest).toHaveLength(0);
    expect(slide.title).toEqual([{ text: 'New' }]);
    expect(slide.titleEntry).toMatchObject({ source: 'document', frame: { x: 1, y: 2, width: 30 }, block: { attrs: { textAlign: 'center', color: '#f00' } } });
    expect(slide.entries[1].block.rows![0].cells[1].blocks).toEqual([]);
    expect(doc.blocks[0].content).toEqual([{ text: 'Old' }]);
  });

  it('places extra blocks by rounded slide index, sorted by z-index then id, after the flow', () => {
    const doc = deck([p('a'), br('x'), p('b')], {
      extraBlocks: [
        { id: 'e2', slideIndex: 1, block: p('e2'), frame: { x: 0, y: 0, width: 10, zIndex: 5 } },
        { id: 'e1', slideIndex: -3, block: p('e1'), frame: { x: 0, y: 0, width: 10, zIndex: 5 } },
        { id: 'e0', slideIndex: 0.4, block: p('e0') },
        { id: 'e3', slideIndex: 1.6, block: img('e3') },
      ],
    });
    expect(ids(doc)).toEqual([['a', 'e0', 'e1', 'e2'], ['b', 'e3']]);
    expect(deriveSlides(doc)[1].entries[1].source).toBe('presentation');
  });

  it.each([
    ['blank', []],
    ['titleOnly', [h('t', 1)]],
    ['mediaOnly', [img('i')]],
    ['tableFocus', [h('t', 1), table('tb', [['a', 'b']]), p('a')]],
    ['mediaRight', [h('t', 1), img('i'), p('a')]],
    ['mediaRight', [h('s', 2), img('i')]],
    ['contentOnly', [h('t', 1), h('s', 2), p('a')]],
  ] as [string, Block[]][])('layout %s', (layout, blocks) => {
    expect(deriveSlides(deck(blocks))[0].layout).toBe(layout);
  });

  it('picks title, subtitle, media and content', () => {
    const [slide] = deriveSlides(deck([p('a'), h('s', 2, 'Sub'), h('t', 1, 'Title'), h('s2', 2), img('i')]));
    expect(slide.title).toEqual([{ text: 'Title' }]);
    expect(slide.subtitle).toEqual([{ text: 'Sub' }]);
    expect(slide.contentEntries.map((e) => e.id)).toEqual(['a', 's2']);
    expect(slide.mediaEntries.map((e) => e.id)).toEqual(['i']);
    expect(slide.assets).toHaveProperty('a1');
  });

  it('reads transitions and backgrounds per slide, falling back to fade and the theme', () => {
    const theme = SLIDE_THEMES.find((t) => t.id === 'midnight')!;
    const doc = deck([p('a'), br('x'), p('b'), br('y'), p('c')], {
      slideTransitions: { '2': 'zoom' },
      slideBackgrounds: { '1': { kind: 'color', color: '#123456' }, '2': { kind: 'inherit' } },
      theme,
    });
    const slides = deriveSlides(doc);
    expect(slides.map((s) => s.transition)).toEqual(['fade', 'zoom', 'fade']);
    expect(slides.map((s) => s.background)).toEqual([{ kind: 'color', color: '#123456' }, theme.background, theme.background]);
    expect(deriveSlides(deck([p('a')]))[0].background).toEqual({ kind: 'color', color: '#ffffff' });
  });

  it('treats a part of the state with a bad shape as absent', () => {
    const read = readPresentationState(
      deck([p('a')], {
        autoSplit: 'everything',
        slideTransitions: { '1': 'zoom', '2': 'spin' },
        slideBackgrounds: { '1': { kind: 'gradient', from: '#000' } },
        extraBlocks: [{ id: 'e', slideIndex: 1, block: p('e') }, { id: 'f', slideIndex: 'x', block: {} }],
        blockOverrides: { a: { hidden: true } },
        theme: { id: 'x', name: 'X' },
      }),
    );
    expect(read).toEqual({ blockOverrides: { a: { hidden: true } } });
  });
});

describe('presentation state', () => {
  it('writes only non-empty parts, keeps foreign keys and drops the key when empty', () => {
    const doc = deck([p('a')], { autoSplit: 'heading1', custom: 1 });
    const written = writePresentationState(doc, { blockOverrides: {}, extraBlocks: [], slideTransitions: { '2': 'zoom' } });
    expect(written.extensions!.presentation).toEqual({ custom: 1, slideTransitions: { '2': 'zoom' } });
    expect(written.metadata.updatedAt).toBe(NOW.toISOString());
    expect(written.extensions!.ai).toEqual({ keep: true });
    const emptied = writePresentationState(deck([p('a')], { autoSplit: 'heading1' }), {});
    expect(emptied.extensions).toEqual({ ai: { keep: true } });
  });

  it.each([
    [{ x: 10.126, y: -5, width: 3 }, { x: 10.13, y: 0, width: 8 }],
    [{ x: 200, y: 50, width: 120, height: 1, zIndex: -2, rotation: 400 }, { x: 100, y: 50, width: 100, height: 4, zIndex: 0, rotation: 360 }],
    [{ zIndex: 2.6, rotation: Number.NaN, height: 50 }, { x: 0, y: 0, width: 8, height: 50, zIndex: 3, rotation: 0 }],
  ])('normalises frame %j', (input, expected) => {
    expect(normalizeFrame(input)).toEqual(expected);
  });

  it('names template styles', () => {
    expect(SLIDE_THEMES.map((t) => t.id)).toEqual(['blank', 'clean-light', 'midnight', 'academic-indigo', 'research-emerald', 'executive-slate', 'editorial-violet']);
    const base = SLIDE_THEMES[2];
    expect(themeTemplateStyle({ ...base, templateStyle: undefined })).toBe('midnight');
    expect(themeTemplateStyle({ ...base, id: 'mine', templateStyle: undefined })).toBe('blank');
    expect(themeTemplateStyle({ ...base, id: 'mine', templateStyle: 'editorial-violet' })).toBe('editorial-violet');
  });
});

describe('block edits', () => {
  const base = () => deck([h('t', 1), p('a'), br('x'), p('b')], { extraBlocks: [{ id: 'e', slideIndex: 2, block: p('e') }], custom: 'x' });

  it('edits an extra block in place and a main-flow block through its override', () => {
    let doc = setBlockContent(base(), 'e', [{ text: 'E!' }]);
    doc = setBlockContent(doc, 'a', [{ text: 'A!' }]);
    doc = setBlockFrame(doc, 'a', { x: 5, y: 5, width: 2 });
    doc = setBlockAttrs(doc, 'e', { color: '#111' });
    expect(state(doc).extraBlocks).toEqual([{ id: 'e', slideIndex: 2, block: { ...p('e', 'E!'), attrs: { color: '#111' } } }]);
    expect(state(doc).blockOverrides).toEqual({ a: { content: [{ text: 'A!' }], frame: { x: 5, y: 5, width: 8 } } });
    expect(doc.blocks).toEqual(base().blocks);
    expect(doc.metadata.updatedAt).toBe(NOW.toISOString());
    expect((doc.extensions!.presentation as { custom: string }).custom).toBe('x');
  });

  it('removes an override once nothing is left in it', () => {
    let doc = setBlockAttrs(base(), 'a', { color: '#111', fontSize: '12pt' });
    doc = setBlockFrame(doc, 'a', { x: 1, y: 1, width: 10 });
    doc = setBlockAttrs(doc, 'a', { color: '', fontSize: undefined });
    expect(state(doc).blockOverrides).toEqual({ a: { frame: { x: 1, y: 1, width: 10 } } });
    doc = setBlockFrame(doc, 'a', undefined);
    expect(state(doc).blockOverrides).toBeUndefined();
  });

  it('changes several frames at once and leaves unknown ids alone', () => {
    const before = base();
    const doc = setBlockFrames(before, { a: { x: 1, y: 2, width: 30 }, e: { x: 3, y: 4, width: 40, zIndex: 2 } });
    expect(state(doc).blockOverrides!.a.frame).toEqual({ x: 1, y: 2, width: 30 });
    expect(state(doc).extraBlocks![0].frame).toEqual({ x: 3, y: 4, width: 40, zIndex: 2 });
    expect(setBlockContent(before, 'nope', [])).toBe(before);
    expect(moveBlockToSlide(before, 'nope', 1)).toBe(before);
    expect(deleteBlock(before, 'nope')).toBe(before);
  });

  it('moves blocks between slides, keeping edits made through the override', () => {
    let doc = setBlockContent(base(), 'a', [{ text: 'edited' }]);
    doc = moveBlockToSlide(doc, 'a', 2, { x: 1, y: 1, width: 20 });
    expect(ids(doc)).toEqual([['t'], ['b', 'a', 'e']]);
    expect(deriveSlides(doc)[1].entries[1]).toMatchObject({ source: 'presentation', block: { content: [{ text: 'edited' }] }, frame: { x: 1, y: 1, width: 20 } });
    doc = moveBlockToSlide(doc, 'e', 1.2);
    expect(ids(doc)).toEqual([['t', 'e'], ['b', 'a']]);
    const inTable = moveBlockToSlide(deck([table('tb', [['x', 'y']]), br('z')]), 'tb-0-1', 2);
    expect(ids(inTable)).toEqual([['tb'], ['tb-0-1']]);
    expect(deriveSlides(inTable)[0].entries[0].block.rows![0].cells[1].blocks).toEqual([]);
  });

  it('deletes extra and main-flow blocks', () => {
    const doc = deleteBlock(deleteBlock(base(), 'e'), 'a');
    expect(ids(doc)).toEqual([['t'], ['b']]);
    expect(state(doc).extraBlocks).toBeUndefined();
    expect(state(doc).blockOverrides).toEqual({ a: { hidden: true } });
  });

  it('adds blocks of every kind with free, unique ids', () => {
    let doc = base();
    const made: string[] = [];
    for (const spec of [{ kind: 'text' }, { kind: 'image', assetId: 'a1', alt: 'Foto' }, { kind: 'table' }, { kind: 'component', componentId: 'chart' }] as const) {
      const out = insertNewBlock(doc, 0, spec, { x: 50, y: 50, width: 30 });
      doc = out.document;
      made.push(out.id);
    }
    // Cell ids count towards the start of the search, so the component skips ahead.
    expect(made).toEqual(['b6', 'b7', 'b8', 'b13']);
    const all = [...doc.blocks, ...state(doc).extraBlocks!.map((e) => e.block)].flatMap(function walk(b: Block): string[] {
      return [b.id, ...(b.rows ?? []).flatMap((r) => r.cells.flatMap((c) => c.blocks.flatMap(walk)))];
    });
    expect(new Set(all).size).toBe(all.length);
    const extras = state(doc).extraBlocks!;
    expect(extras.slice(1).map((e) => [e.slideIndex, e.block.type])).toEqual([
      [1, 'paragraph'],
      [1, 'image'],
      [1, 'table'],
      [1, 'component'],
    ]);
    expect(extras[1].block).toEqual({ id: 'b6', type: 'paragraph', content: [{ text: '' }] });
    expect(extras[2].block.image).toEqual({ assetId: 'a1', alt: 'Foto' });
    expect(extras[3].block.rows!.flatMap((r) => r.cells.map((c) => c.blocks[0].id))).toEqual(['b8-cell-1', 'b8-cell-2', 'b8-cell-3', 'b8-cell-4']);
    expect(extras[4].block).toMatchObject({ id: 'b13', componentId: 'chart', version: 1, props: { title: 'Resultados' } });
  });

  it('finds the next free id past ids inside tables and extra blocks', () => {
    expect(nextFreeBlockId(deck([p('b1'), p('b2')]))).toBe('b3');
    expect(nextFreeBlockId(deck([p('b3'), table('b4', [['x']])], { extraBlocks: [{ id: 'b5', slideIndex: 1, block: p('b6') }] }))).toBe('b7');
  });

  it('edits only component extra blocks, cleaning their props', () => {
    const doc = deck([p('a')], {
      extraBlocks: [
        { id: 'c', slideIndex: 1, block: { id: 'c', type: 'component', componentId: 'chart', version: 1, props: { title: 'T' }, animation: { preset: 'fade' } } },
        { id: 'e', slideIndex: 1, block: p('e') },
      ],
    });
    let next = setComponentProps(doc, 'c', { data: [{ label: 'x', value: -5 }], bogus: 1 });
    next = setComponentAnimation(next, 'c', { speed: 2 });
    const block = state(next).extraBlocks![0].block;
    expect(block.props).toEqual({ title: 'T', data: [{ label: 'x', value: 0 }], accent: '#6366f1' });
    expect(block.animation).toEqual({ preset: 'fade', speed: 2 });
    expect(setComponentProps(doc, 'e', { title: 'x' })).toBe(doc);
  });
});

describe('slide edits', () => {
  const three = (presentation: unknown = {}) => deck([p('a'), br('x1'), p('b'), br('x2'), p('c')], presentation);
  const shifted = {
    extraBlocks: [
      { id: 'e2', slideIndex: 2, block: p('e2') },
      { id: 'e3', slideIndex: 3, block: p('e3') },
    ],
    slideTransitions: { '2': 'zoom', '3': 'slideUp' },
    slideBackgrounds: { '3': { kind: 'color', color: '#333' } },
  };

  it('creates a slide after slide n, shifting later slide data up', () => {
    const doc = createSlideAfter(three(shifted), 2);
    expect(doc.blocks.map((b) => b.id)).toEqual(['a', 'x1', 'b', 'b8', 'b9', 'x2', 'c']);
    expect(doc.blocks.slice(3, 5)).toEqual([{ id: 'b8', type: 'pageBreak' }, { id: 'b9', type: 'paragraph' }]);
    const s = state(doc);
    expect(s.slideTransitions).toEqual({ '2': 'zoom', '4': 'slideUp' });
    expect(s.slideBackgrounds).toEqual({ '4': { kind: 'color', color: '#333' } });
    expect(s.extraBlocks!.map((e) => [e.id, e.slideIndex])).toEqual([['e2', 2], ['e3', 4]]);
    expect(ids(createSlideAfter(three()))).toEqual([['a'], ['b'], ['c'], ['b7']]);
    expect(ids(createSlideAfter(three(), 0))).toEqual([['a'], ['b7'], ['b'], ['c']]);
  });

  it('creates a slide before a heading that opens the next slide under auto-split', () => {
    const doc = createSlideAfter(deck([h('t', 1), p('a'), h('u', 1), p('b')], { autoSplit: 'heading1' }), 1);
    expect(ids(doc)).toEqual([['t', 'a'], ['b6'], ['u', 'b']]);
  });

  it('deletes a slide with one page break and shifts later slide data down', () => {
    const doc = deleteSlide(three({ ...shifted, blockOverrides: { b: { hidden: true }, c: { frame: { x: 1, y: 1, width: 9 } } } }), 2);
    expect(doc.blocks.map((b) => b.id)).toEqual(['a', 'x2', 'c']);
    const s = state(doc);
    expect(s.blockOverrides).toEqual({ c: { frame: { x: 1, y: 1, width: 9 } } });
    expect(s.slideTransitions).toEqual({ '2': 'slideUp' });
    expect(s.slideBackgrounds).toEqual({ '2': { kind: 'color', color: '#333' } });
    expect(s.extraBlocks!.map((e) => [e.id, e.slideIndex])).toEqual([['e3', 2]]);
    expect(deleteSlide(three(), 1).blocks.map((b) => b.id)).toEqual(['b', 'x2', 'c']);
    const only = deck([p('a')]);
    expect(deleteSlide(only, 1)).toBe(only);
  });

  it('moves a slide, its breaks and its slide data', () => {
    const doc = moveSlide(three(shifted), 3, 1);
    expect(doc.blocks.map((b) => b.id)).toEqual(['c', 'x1', 'a', 'x2', 'b']);
    const s = state(doc);
    expect(s.slideTransitions).toEqual({ '3': 'zoom', '1': 'slideUp' });
    expect(s.extraBlocks!.map((e) => [e.id, e.slideIndex])).toEqual([['e2', 3], ['e3', 1]]);
    expect(moveSlide(three(), 1, 3).blocks.map((b) => b.id)).toEqual(['b', 'x2', 'c', 'x1', 'a']);
    const before = three();
    expect(moveSlide(before, 2, 2)).toBe(before);
    expect(moveSlide(before, 0, 2)).toBe(before);
    expect(moveSlide(before, 1, 4)).toBe(before);
  });

  it('moves slides of an auto-split deck by its heading cuts', () => {
    const doc = deck([h('t', 1), p('a'), h('u', 1), p('b'), br('x'), p('c')], { autoSplit: 'heading1' });
    expect(ids(moveSlide(doc, 2, 1))).toEqual([['u', 'b'], ['t', 'a'], ['c']]);
    const moved = moveSlide(doc, 3, 1);
    expect(ids(moved)).toEqual([['c'], ['t', 'a'], ['u', 'b']]);
    expect(moved.blocks.filter((b) => b.type === 'pageBreak').map((b) => b.id)).toEqual(['x']);
  });

  it('stores backgrounds and transitions, removing inherit and fade', () => {
    let doc = setSlideBackground(three(), 2.4, { kind: 'gradient', from: '#000', to: '#fff', angle: 90 });
    doc = setSlideTransition(doc, 0, 'zoom');
    expect(state(doc).slideBackgrounds).toEqual({ '2': { kind: 'gradient', from: '#000', to: '#fff', angle: 90 } });
    expect(state(doc).slideTransitions).toEqual({ '1': 'zoom' });
    doc = setSlideTransition(setSlideBackground(doc, 2, { kind: 'inherit' }), 1, 'fade');
    expect(doc.extensions).toEqual({ ai: { keep: true } });
  });
});

describe('basic conversion to a presentation', () => {
  it('turns long lists into carousels and numeric tables into charts', () => {
    const long = 'x'.repeat(49);
    const doc = deck([
      h('t', 1),
      li('l1', long),
      li('l2'),
      li('l3'),
      p('gap'),
      li('s1'),
      li('s2'),
      h('u', 1),
      table('tb', [
        ['Mes', 'Ventas'],
        ['Enero con nombre largo', '1,5 %'],
        ['', '$ 20'],
      ]),
      table('one', [
        ['Mes', 'Ventas'],
        ['Ene', '3'],
      ]),
      table('words', [
        ['a', '1'],
        ['b', 'x'],
      ]),
    ]);
    delete doc.extensions;
    const out = toBasicPresentation(doc);
    const s: PresentationState = state(out);
    expect(out.kind).toBe('presentation');
    expect(s.autoSplit).toBe('heading1AndPageBreak');
    expect(Object.keys(s.blockOverrides!)).toEqual(['l1', 'l2', 'l3', 'tb']);
    const [carousel, chart] = s.extraBlocks!;
    expect(carousel).toMatchObject({ slideIndex: 1, frame: { x: 16, y: 34, width: 62, height: 46, zIndex: 40 } });
    expect(carousel.block.props!.slides).toEqual([
      { title: 'x'.repeat(47) + '…', body: '' },
      { title: 'l2', body: '' },
      { title: 'l3', body: '' },
    ]);
    expect(chart).toMatchObject({ slideIndex: 2, frame: { x: 16, y: 32, width: 62, height: 48, zIndex: 40 } });
    expect(chart.block.props).toMatchObject({ title: '', data: [{ label: 'Enero con nombr…', value: 1.5 }, { label: '#3', value: 20 }] });
    const all = [...out.blocks.map((b) => b.id), ...s.extraBlocks!.map((e) => e.id)];
    expect(new Set(all).size).toBe(all.length);
    expect(deriveSlides(out).map((sl) => sl.entries.map((e) => e.id))).toEqual([
      ['t', 'gap', 's1', 's2', carousel.id],
      ['u', 'one', 'words', chart.id],
    ]);
  });
});
