import { describe, expect, it } from 'vitest';
import { newDocument } from '../../document/nativeDocument';
import type { Block } from '../../document/types';
import { writePresentationState } from '../../slides/presentationState';
import { deriveSlides } from '../../slides/slideModel';
import { isTypingTarget, layerFrames, nudgeFrames } from './slideCommands';

const paragraph = (id: string): Block => ({ id, type: 'paragraph', content: [{ text: id }] });
const extra = (id: string, zIndex: number) => ({ id, slideIndex: 1, block: paragraph(id), frame: { x: 10, y: 10, width: 20, zIndex } });
const deck = (blocks: Block[] = []) =>
  writePresentationState({ ...newDocument('d', new Date(0)), kind: 'presentation', blocks }, { extraBlocks: [extra('a', 21), extra('b', 22), extra('c', 23)] });
const slide = deriveSlides(deck())[0];
const order = (frames: ReturnType<typeof layerFrames>) => Object.entries(frames ?? {}).sort((x, y) => x[1].zIndex! - y[1].zIndex!).map(([id]) => id);

describe('layer order', () => {
  it.each([
    ['a', 'front', ['b', 'c', 'a']],
    ['c', 'back', ['c', 'a', 'b']],
    ['a', 'up', ['b', 'a', 'c']],
    ['c', 'down', ['a', 'c', 'b']],
  ] as const)('%s %s', (id, move, expected) => {
    const frames = layerFrames(slide, 'blank', id, move);
    expect(order(frames)).toEqual(expected);
    expect(Object.values(frames!).map((f) => f.zIndex).sort()).toEqual([1, 2, 3]);
  });

  it('changes nothing at the ends', () => {
    expect(layerFrames(slide, 'blank', 'c', 'up')).toBeNull();
    expect(layerFrames(slide, 'blank', 'a', 'down')).toBeNull();
    expect(layerFrames(slide, 'blank', 'x', 'front')).toBeNull();
  });

  it('counts a block of the document at the frame it is drawn with', () => {
    // The paragraph has no stored frame: drawn at the template's body frame, z-index 10.
    const withText = deriveSlides(deck([paragraph('p')]))[0];
    const frames = layerFrames(withText, 'blank', 'p', 'front');
    expect(order(frames)).toEqual(['a', 'b', 'c', 'p']);
    expect(frames!.p).toMatchObject({ x: 8, y: 34, width: 70, zIndex: 4 });
  });
});

describe('nudging', () => {
  it('moves the selected blocks by half a percent, two with Shift', () => {
    expect(nudgeFrames(slide, 'blank', ['a', 'b'], 'ArrowRight', false)).toMatchObject({ a: { x: 10.5, y: 10 }, b: { x: 10.5 } });
    expect(nudgeFrames(slide, 'blank', ['c'], 'ArrowUp', true)).toMatchObject({ c: { x: 10, y: 8 } });
    expect(nudgeFrames(slide, 'blank', ['a'], 'Enter', false)).toBeNull();
    expect(nudgeFrames(slide, 'blank', [], 'ArrowLeft', false)).toBeNull();
  });

  it('never counts typing in a field', () => {
    const input = document.createElement('input');
    const div = document.createElement('div');
    div.setAttribute('contenteditable', 'true');
    expect([isTypingTarget(input), isTypingTarget(div), isTypingTarget(document.createElement('section'))]).toEqual([true, true, false]);
  });
});
