import { describe, expect, it } from 'vitest';
import type { Slide } from '../../slides/slideModel';
import { isTypingTarget, layerFrames, nudgeFrames } from './slideCommands';

const entry = (id: string, zIndex: number) => ({ id, source: 'presentation' as const, block: { id, type: 'paragraph' }, frame: { x: 10, y: 10, width: 20, zIndex } });
const slide = { entries: [entry('a', 21), entry('b', 22), entry('c', 23)] } as unknown as Slide;
const order = (frames: ReturnType<typeof layerFrames>) => Object.entries(frames ?? {}).sort((x, y) => x[1].zIndex! - y[1].zIndex!).map(([id]) => id);

describe('layer order', () => {
  it.each([
    ['a', 'front', ['b', 'c', 'a']],
    ['c', 'back', ['c', 'a', 'b']],
    ['a', 'up', ['b', 'a', 'c']],
    ['c', 'down', ['a', 'c', 'b']],
  ] as const)('%s %s', (id, move, expected) => {
    const frames = layerFrames(slide, id, move);
    expect(order(frames)).toEqual(expected);
    expect(Object.values(frames!).map((f) => f.zIndex).sort()).toEqual([1, 2, 3]);
  });

  it('changes nothing at the ends', () => {
    expect(layerFrames(slide, 'c', 'up')).toBeNull();
    expect(layerFrames(slide, 'a', 'down')).toBeNull();
    expect(layerFrames(slide, 'x', 'front')).toBeNull();
  });
});

describe('nudging', () => {
  it('moves the selected blocks by half a percent, two with Shift', () => {
    expect(nudgeFrames(slide, ['a', 'b'], 'ArrowRight', false)).toMatchObject({ a: { x: 10.5, y: 10 }, b: { x: 10.5 } });
    expect(nudgeFrames(slide, ['c'], 'ArrowUp', true)).toMatchObject({ c: { x: 10, y: 8 } });
    expect(nudgeFrames(slide, ['a'], 'Enter', false)).toBeNull();
    expect(nudgeFrames(slide, [], 'ArrowLeft', false)).toBeNull();
  });

  it('never counts typing in a field', () => {
    const input = document.createElement('input');
    const div = document.createElement('div');
    div.setAttribute('contenteditable', 'true');
    expect([isTypingTarget(input), isTypingTarget(div), isTypingTarget(document.createElement('section'))]).toEqual([true, true, false]);
  });
});
