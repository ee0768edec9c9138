import { describe, expect, it } from 'vitest';
import { newDocument } from '../document/nativeDocument';
import type { Block, NativeDocument } from '../document/types';
import { createComponentBlock } from './componentDefinitions';
import { readPresentationState, writePresentationState } from './presentationState';
import { activeFormatting, applyFormatting, changeCase, changeDeckTheme, changeSlideBackground, steppedFontSize, type FormatCommand, type ViewMode } from './presentationFormatting';
import { deriveSlides } from './slideModel';

const text = (id: string, runs: Block['content'], type = 'paragraph'): Block => ({ id, type, content: runs });
const deck = (blocks: Block[], extras: Block[] = []): NativeDocument =>
  writePresentationState(
    { ...newDocument('d', new Date(0)), kind: 'presentation', blocks },
    { extraBlocks: extras.map((block) => ({ id: block.id, slideIndex: 1, block, frame: { x: 10, y: 10, width: 30 } })) },
  );
// The block as the slide draws it (overrides applied).
const drawn = (document: NativeDocument, id: string) => deriveSlides(document).flatMap((slide) => slide.entries).find((entry) => entry.id === id)!.block;

function run(document: NativeDocument, id: string | undefined, command: FormatCommand, viewMode: ViewMode = 'presentation', current = {}) {
  return applyFormatting({ document, block: id ? drawn(document, id) : undefined, viewMode, current }, command);
}

describe('sizes and case', () => {
  it.each([
    [14, 'grow', 16],
    [15, 'grow', 19],
    [240, 'grow', 240],
    [300, 'grow', 375],
    [10, 'shrink', 10],
    [13, 'shrink', 10],
    [1, 'shrink', 1],
  ] as const)('%d %s → %d', (from, direction, to) => expect(steppedFontSize(from, direction)).toBe(to));

  it.each([
    ['upper', 'hola mundo', 'HOLA MUNDO'],
    ['lower', 'HoLa', 'hola'],
    ['capitalize', 'hOLA  mUNDO feliz', 'Hola  Mundo Feliz'],
    ['sentence', 'HOLA. QUÉ TAL? bien! sí', 'Hola. Qué tal? Bien! Sí'],
    ['toggle', 'ABC', 'abc'],
    ['toggle', 'Abc', 'ABC'],
  ])('%s', (mode, input, output) => expect(changeCase(input, mode)).toBe(output));
});

describe('formatting a slide block', () => {
  it('toggles a mark on all runs: removed from all when any has it', () => {
    const doc = deck([text('p', [{ text: 'a', marks: [{ type: 'bold' }] }, { text: 'b' }])]);
    const off = run(doc, 'p', { kind: 'mark', mark: 'bold' });
    expect(off.applied).toBe(true);
    expect(drawn(off.document, 'p').content).toEqual([{ text: 'a' }, { text: 'b' }]);
    const on = run(off.document, 'p', { kind: 'mark', mark: 'bold' });
    expect(drawn(on.document, 'p').content!.every((r) => r.marks?.some((m) => m.type === 'bold'))).toBe(true);
    // The main flow keeps its runs; the slide's override carries the change.
    expect(on.document.blocks[0].content![1]).toEqual({ text: 'b' });
  });

  it('edits runs only outside the document view, and only of text blocks', () => {
    const doc = deck([text('p', [{ text: 'hola' }]), { id: 't', type: 'table', rows: [] }]);
    expect(run(doc, 'p', { kind: 'case', mode: 'upper' }, 'document').applied).toBe(false);
    expect(run(doc, 't', { kind: 'mark', mark: 'italic' }).applied).toBe(false);
    // A block without runs counts as one empty run.
    const empty = run(deck([text('e', undefined)]), 'e', { kind: 'mark', mark: 'underline' });
    expect(drawn(empty.document, 'e').content).toEqual([{ text: '', marks: [{ type: 'underline' }] }]);
    expect(drawn(run(doc, 'p', { kind: 'case', mode: 'upper' }).document, 'p').content).toEqual([{ text: 'HOLA' }]);
  });

  it('takes family, size and colour into the component, else the block, else the new-text default', () => {
    const stat = createComponentBlock('stat-highlight', 'k');
    const doc = deck([text('p', [{ text: 'x' }])], [stat]);
    const component = run(doc, 'k', { kind: 'color', value: '#ff0000' });
    expect(drawn(component.document, 'k').props).toMatchObject({ accent: '#ff0000' });
    const block = run(doc, 'p', { kind: 'fontSize', value: '24' });
    expect([block.applied, drawn(block.document, 'p').attrs?.fontSize, block.current]).toEqual([true, '24px', { fontSize: '24px' }]);
    const none = run(doc, undefined, { kind: 'fontFamily', value: 'Georgia' });
    expect([none.applied, none.textDefault, none.current]).toEqual([false, { fontFamily: 'Georgia' }, { fontFamily: 'Georgia' }]);
    // A value with its own unit is kept as typed.
    expect(drawn(run(doc, 'p', { kind: 'fontSize', value: '1.2em' }).document, 'p').attrs?.fontSize).toBe('1.2em');
  });

  it('grows from the block size, else the current size', () => {
    const doc = deck([text('p', [{ text: 'x' }])]);
    const sized = run(doc, 'p', { kind: 'fontSize', value: '14px' }).document;
    expect(drawn(run(sized, 'p', { kind: 'grow' }).document, 'p').attrs?.fontSize).toBe('16px');
    expect(run(doc, undefined, { kind: 'shrink' }, 'presentation', { fontSize: '20px' }).textDefault).toEqual({ fontSize: '18px' });
  });

  it('aligns a component only to one of its options; line height empty removes it', () => {
    const animated = createComponentBlock('animated-text', 'k');
    const doc = deck([text('p', [{ text: 'x' }])], [animated]);
    expect(drawn(run(doc, 'k', { kind: 'align', value: 'center' }).document, 'k').props).toMatchObject({ align: 'center' });
    expect(run(doc, 'k', { kind: 'align', value: 'justify' }).applied).toBe(false);
    const tall = run(doc, 'p', { kind: 'lineHeight', value: '1.5' }).document;
    expect(drawn(tall, 'p').attrs?.lineHeight).toBe('1.5');
    expect(drawn(run(tall, 'p', { kind: 'lineHeight', value: '' }).document, 'p').attrs?.lineHeight).toBeUndefined();
    expect(drawn(run(doc, 'p', { kind: 'textFit', fit: 'clip' }).document, 'p').attrs?.textFit).toBe('clip');
  });

  it('reports what the ribbons may do for the selection', () => {
    const text1 = activeFormatting(text('p', [{ text: 'a', marks: [{ type: 'italic' }] }, { text: 'b' }]));
    expect([text1.italic, text1.bold, text1.capabilities.textFit, text1.capabilities.lineHeight]).toEqual([true, false, true, true]);
    const chart = activeFormatting(createComponentBlock('chart', 'c'));
    expect(Object.values(chart.capabilities).some(Boolean)).toBe(false);
    const callout = activeFormatting(createComponentBlock('callout', 'c'));
    expect([callout.capabilities.color, callout.capabilities.bold, callout.capabilities.lineHeight, callout.capabilities.textFit]).toEqual([true, false, false, false]);
    expect(activeFormatting({ id: 'i', type: 'image' }).capabilities.fontFamily).toBe(false);
  });
});

describe('deck look', () => {
  it('changes the theme by id, ignoring unknown ids, and the slide background', () => {
    const doc = deck([text('p', [{ text: 'x' }])]);
    expect(readPresentationState(changeDeckTheme(doc, 'midnight')).theme?.id).toBe('midnight');
    expect(changeDeckTheme(doc, 'nope')).toBe(doc);
    const coloured = changeSlideBackground(doc, 0, { kind: 'color', color: '#0f172a' });
    expect(readPresentationState(coloured).slideBackgrounds).toEqual({ '1': { kind: 'color', color: '#0f172a' } });
    expect(readPresentationState(changeSlideBackground(coloured, 0, { kind: 'inherit' })).slideBackgrounds).toBeUndefined();
  });
});
