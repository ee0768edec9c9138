import { describe, expect, it } from 'vitest';
import { newDocument } from '../document/nativeDocument';
import type { Block, NativeDocument } from '../document/types';
import { createComponentBlock } from './componentDefinitions';
import { SLIDE_THEMES, writePresentationState } from './presentationState';
import { setBlockContent, setBlockFrame } from './slideModel';
import { deriveSelectionState, insertFrameFor } from './slideSelection';

const para = (id: string, value = id): Block => ({ id, type: 'paragraph', content: [{ text: value }] });
const deck = (): NativeDocument =>
  writePresentationState(
    { ...newDocument('d', new Date(0)), kind: 'presentation', blocks: [para('a'), { id: 'br', type: 'pageBreak' }, para('b')] },
    { extraBlocks: [{ id: 'k', slideIndex: 2, block: createComponentBlock('callout', 'k'), frame: { x: 10, y: 10, width: 30 } }], slideBackgrounds: { '2': { kind: 'color', color: '#fef3c7' } } },
  );

describe('slide selection state', () => {
  it('indexes slides and blocks and follows the primary block', () => {
    const state = deriveSelectionState(deck(), { slide: 1, blockIds: ['b', 'k', 'b'] });
    expect(state.slides.map((s) => s.id)).toEqual(['slide-1', 'slide-2']);
    expect(state.blockById.get('k')?.slide.id).toBe('slide-2');
    // Distinct, the last named is the primary.
    expect([state.selectedIds, state.primaryId, state.selectedComponent]).toEqual([['k', 'b'], 'b', undefined]);
    expect(state.slideBackground).toEqual({ kind: 'color', color: '#fef3c7' });
    expect(state.deckTheme).toBe(SLIDE_THEMES[0]);
    expect(state.textFit).toBe('wrap');
    const onComponent = deriveSelectionState(deck(), { slide: 1, blockIds: ['b', 'k'] });
    expect(onComponent.selectedComponent?.id).toBe('k');
  });

  it('keeps the selected slide within the deck', () => {
    expect(deriveSelectionState(deck(), { slide: 9, blockIds: [] }).selectedIndex).toBe(1);
    expect(deriveSelectionState(deck(), { slide: -3, blockIds: [] }).selectedIndex).toBe(0);
  });

  it('keeps the object of every unchanged slide', () => {
    const first = deriveSelectionState(deck(), { slide: 0, blockIds: [] });
    const moved = setBlockFrame(deck(), 'k', { x: 20, y: 10, width: 30 });
    const second = deriveSelectionState(moved, { slide: 0, blockIds: [] }, first.slides);
    expect(second.slides[0]).toBe(first.slides[0]);
    expect(second.slides[1]).not.toBe(first.slides[1]);
    // A changed text is a changed slide.
    const retyped = deriveSelectionState(setBlockContent(deck(), 'a', [{ text: 'otro' }]), { slide: 0, blockIds: [] }, first.slides);
    expect(retyped.slides[0]).not.toBe(first.slides[0]);
  });

  it('places new blocks by the slide block count', () => {
    expect(insertFrameFor(undefined)).toEqual({ x: 14, y: 18, width: 52, height: 38, zIndex: 20 });
    const seven = { entries: Array.from({ length: 7 }, (_, i) => ({ id: String(i) })) } as never;
    expect(insertFrameFor(seven)).toEqual({ x: 34, y: 38, width: 52, height: 38, zIndex: 27 });
  });
});
