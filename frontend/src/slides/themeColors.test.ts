import { describe, expect, it } from 'vitest';
import type { Block, NativeDocument } from '../document/types';
import { readPresentationState, SLIDE_THEMES, type PresentationState, type SlideTheme } from './presentationState';
import { deriveSlides, setTheme } from './slideModel';
import { changeDeckTheme } from './presentationFormatting';

const theme = (id: string): SlideTheme => SLIDE_THEMES.find((t) => t.id === id)!;
const MIDNIGHT = theme('midnight');
const CLEAN = theme('clean-light');
const BLANK = theme('blank');

const para = (id: string, color?: string, extra: Partial<Block> = {}): Block => ({ id, type: 'paragraph', content: [{ text: id }], ...(color ? { attrs: { color } } : {}), ...extra });

// A generated deck: slide 1 plain, slide 2 on the theme's emphasis background.
function deck(state: PresentationState, blocks: Block[] = [{ id: 'br', type: 'pageBreak' }]): NativeDocument {
  return {
    schemaVersion: 2,
    kind: 'presentation',
    metadata: { title: 'Deck', updatedAt: '2000-01-01T00:00:00.000Z' },
    layout: { pageSize: 'letter', orientation: 'landscape', marginPreset: 'normal' },
    blocks,
    extensions: { presentation: state },
  };
}

const extra = (slideIndex: number, block: Block) => ({ id: block.id, slideIndex, block, frame: { x: 10, y: 10, width: 50 } });
const colorOf = (doc: NativeDocument, id: string) => readPresentationState(doc).extraBlocks!.find((e) => e.id === id)!.block;

describe('changing the deck theme', () => {
  // colour on the block, slide (1 plain, 2 emphasis), theme before and after -> colour after
  const cases: [string, string | undefined, number, SlideTheme, SlideTheme, string | undefined][] = [
    ['a title in the old title colour', MIDNIGHT.titleColor, 1, MIDNIGHT, CLEAN, CLEAN.titleColor],
    ['the same written in capitals', MIDNIGHT.titleColor.toUpperCase(), 1, MIDNIGHT, CLEAN, CLEAN.titleColor],
    ['a body in the old body colour', MIDNIGHT.bodyColor, 1, MIDNIGHT, CLEAN, CLEAN.bodyColor],
    ['a chip in the old accent', MIDNIGHT.accent, 1, MIDNIGHT, CLEAN, CLEAN.accent],
    ['a colour the user chose', '#ff0066', 1, MIDNIGHT, CLEAN, '#ff0066'],
    ['no colour at all', undefined, 1, MIDNIGHT, CLEAN, undefined],
    ['an emphasis title to a theme with emphasis', MIDNIGHT.emphasisTitleColor, 2, MIDNIGHT, CLEAN, CLEAN.emphasisTitleColor],
    ['an emphasis body to a theme without emphasis', MIDNIGHT.emphasisBodyColor, 2, MIDNIGHT, BLANK, BLANK.bodyColor],
    ['a plain title colour on the emphasis slide is the user\'s there', '#0f172a', 2, CLEAN, MIDNIGHT, '#0f172a'],
  ];
  it.each(cases)('%s', (_name, color, slide, from, to, expected) => {
    const state: PresentationState = {
      theme: from,
      slideBackgrounds: { '2': from.emphasisBackground! },
      extraBlocks: [extra(slide, para('t', color))],
    };
    const after = setTheme(deck(state), to);
    expect(colorOf(after, 't').attrs?.color).toBe(expected);
    expect(readPresentationState(after).theme).toEqual(to);
  });

  it('recolours runs, table cells and component colour properties, and leaves other properties alone', () => {
    const run = { text: 'x', marks: [{ type: 'textStyle', attrs: { color: MIDNIGHT.titleColor, fontSize: '20px' } }, { type: 'bold' }] };
    const table: Block = { id: 'tb', type: 'table', rows: [{ cells: [{ blocks: [para('c1', MIDNIGHT.bodyColor)] }, { blocks: [para('c2', '#123456')] }] }] };
    const chip: Block = { id: 'k', type: 'component', componentId: 'callout', props: { accent: MIDNIGHT.accent, textColor: MIDNIGHT.titleColor, text: MIDNIGHT.accent, fontSize: 3 } };
    const after = setTheme(deck({ theme: MIDNIGHT, extraBlocks: [extra(1, { id: 'r', type: 'paragraph', content: [run] }), extra(1, table), extra(1, chip)] }), CLEAN);
    expect(colorOf(after, 'r').content![0].marks).toEqual([{ type: 'textStyle', attrs: { color: CLEAN.titleColor, fontSize: '20px' } }, { type: 'bold' }]);
    const cells = colorOf(after, 'tb').rows![0].cells.map((c) => c.blocks[0].attrs?.color);
    expect(cells).toEqual([CLEAN.bodyColor, '#123456']);
    expect(colorOf(after, 'k').props).toEqual({ accent: CLEAN.accent, textColor: CLEAN.titleColor, text: MIDNIGHT.accent, fontSize: 3 });
  });

  it('moves the theme\'s own slide backgrounds to the new theme and keeps the user\'s', () => {
    const state: PresentationState = {
      theme: MIDNIGHT,
      slideBackgrounds: { '1': { ...MIDNIGHT.background }, '2': MIDNIGHT.emphasisBackground!, '3': { kind: 'color', color: '#fef3c7' } },
    };
    const blocks: Block[] = [para('a'), { id: 'b1', type: 'pageBreak' }, para('b'), { id: 'b2', type: 'pageBreak' }, para('c')];
    const toClean = setTheme(deck(state, blocks), CLEAN);
    expect(readPresentationState(toClean).slideBackgrounds).toEqual({ '2': CLEAN.emphasisBackground, '3': { kind: 'color', color: '#fef3c7' } });
    expect(deriveSlides(toClean).map((s) => s.background)).toEqual([CLEAN.background, CLEAN.emphasisBackground, { kind: 'color', color: '#fef3c7' }]);
    // A theme without an emphasis background: the slide takes the theme's own.
    expect(readPresentationState(setTheme(deck(state, blocks), BLANK)).slideBackgrounds).toEqual({ '3': { kind: 'color', color: '#fef3c7' } });
  });

  it('recolours the overrides of the document\'s own blocks on their slide', () => {
    const blocks: Block[] = [para('a'), { id: 'b1', type: 'pageBreak' }, para('b')];
    const state: PresentationState = {
      theme: MIDNIGHT,
      slideBackgrounds: { '2': MIDNIGHT.emphasisBackground! },
      blockOverrides: { a: { attrs: { color: MIDNIGHT.titleColor } }, b: { attrs: { color: MIDNIGHT.emphasisTitleColor } } },
    };
    const after = readPresentationState(changeDeckTheme(deck(state, blocks), 'academic-indigo'));
    expect(after.blockOverrides).toEqual({ a: { attrs: { color: theme('academic-indigo').titleColor } }, b: { attrs: { color: theme('academic-indigo').emphasisTitleColor } } });
  });

  it('a deck without a stored theme changes from the default theme', () => {
    const after = setTheme(deck({ extraBlocks: [extra(1, para('t', BLANK.titleColor))] }), MIDNIGHT);
    expect(colorOf(after, 't').attrs?.color).toBe(MIDNIGHT.titleColor);
  });
});
