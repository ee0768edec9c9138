import { describe, expect, it } from 'vitest';
import type { Block } from '../../document/types';
import type { BlockFrame } from '../presentationState';
import {
  angleStep,
  contextMenuItems,
  defaultFrame,
  fitFontSize,
  insertionFrame,
  menuInsertFrame,
  moveFrame,
  resizeFrame,
  rotationTurn,
  selectByClick,
  selectByMarquee,
  slideHop,
  toContainerUnits,
  type PlacedEntry,
} from './geometry';

const f = (x: number, y: number, width: number, height?: number, extra: Partial<BlockFrame> = {}): BlockFrame => ({ x, y, width, ...(height !== undefined ? { height } : {}), ...extra });
const para: Block = { id: 'p', type: 'paragraph' };

describe('moving frames', () => {
  it.each([
    ['inside moves freely', f(10, 10, 20, 10), { dx: 5, dy: -5 }, { x: 15, y: 5 }],
    ['stops at the right and bottom edges', f(70, 80, 20, 10), { dx: 30, dy: 30 }, { x: 80, y: 90 }],
    ['stops at the left and top edges', f(5, 5, 20, 10), { dx: -30, dy: -30 }, { x: 0, y: 0 }],
    ['already outside may come back but not go further', f(-5, 95, 20, 10), { dx: -10, dy: 10 }, { x: -5, y: 95 }],
    ['already outside moving back in', f(-5, 95, 20, 10), { dx: 4, dy: -20 }, { x: -1, y: 75 }],
  ])('%s', (_name, frame, delta, expected) => {
    const moved = moveFrame(frame, delta);
    expect({ x: moved.x, y: moved.y }).toEqual(expected);
  });
});

describe('resizing frames', () => {
  it.each([
    ['grows by the delta', f(10, 10, 20, 10), { dx: 10, dy: 5 }, { width: 30, height: 15 }],
    ['clamps to the lower bounds', f(10, 10, 20, 10), { dx: -50, dy: -50 }, { width: 8, height: 4 }],
    ['clamps to the upper bounds', f(0, 0, 90, 90), { dx: 50, dy: 50 }, { width: 100, height: 100 }],
  ])('%s', (_name, frame, delta, expected) => {
    const resized = resizeFrame(frame, delta);
    expect({ width: resized.width, height: resized.height }).toEqual(expected);
    expect({ x: resized.x, y: resized.y }).toEqual({ x: frame.x, y: frame.y });
  });

  it('uses the rotated axes and keeps the top-left corner in place on screen', () => {
    const frame = f(40, 40, 20, 20, { rotation: 90 });
    // Turned a quarter, dragging down on screen widens the block.
    const resized = resizeFrame(frame, { dx: 0, dy: 16 });
    expect(resized.width).toBeCloseTo(20 + (16 * 9) / 16, 5);
    expect(resized.height).toBe(20);
    const corner = (g: BlockFrame) => {
      // Screen position of the block's own top-left corner in 16 × 9 units.
      const w = (g.width * 16) / 100;
      const h = ((g.height ?? 10) * 9) / 100;
      const cx = (g.x * 16) / 100 + w / 2;
      const cy = (g.y * 9) / 100 + h / 2;
      const a = ((g.rotation ?? 0) * Math.PI) / 180;
      return [cx + (-w / 2) * Math.cos(a) - (-h / 2) * Math.sin(a), cy + (-w / 2) * Math.sin(a) + (-h / 2) * Math.cos(a)];
    };
    const [x0, y0] = corner(frame);
    const [x1, y1] = corner(resized);
    expect(x1).toBeCloseTo(x0, 1);
    expect(y1).toBeCloseTo(y0, 1);
  });
});

describe('rotation', () => {
  it.each([
    [0, 37, false, 37],
    [0, 37, true, 30],
    [10, 34, true, 35],
    [350, 40, false, 10],
    [-350, -40, true, -10],
  ])('start %d turned %d (snap %s) turns by %d', (start, accumulated, snap, turn) => {
    expect(rotationTurn(start, accumulated, snap)).toBe(turn);
  });

  it('accumulates the short way round across ±180°', () => {
    expect(angleStep(170, -170)).toBe(20);
    expect(angleStep(-170, 170)).toBe(-20);
  });
});

describe('dragging a block to a neighbouring slide', () => {
  it.each([
    ['down past 16 px goes to the next slide at y 4', 517, 1, 3, { slide: 2, y: 4 }],
    ['up past 16 px goes to the previous slide at y 86', 83, 2, 3, { slide: 1, y: 86 }],
    ['within 16 px stays', 515, 1, 3, undefined],
    ['on the last slide it only clamps', 600, 3, 3, undefined],
    ['on the first slide upwards it only clamps', 0, 1, 3, undefined],
  ])('%s', (_name, pointerY, slide, count, expected) => {
    expect(slideHop(pointerY, 100, 500, slide, count)).toEqual(expected);
  });
});

describe('insertion frames', () => {
  const insert = f(24, 20, 52, 40);
  it.each([
    ['portrait picture 0.5', { imageRatio: 0.5 }, { width: 12.94, height: 46 }],
    ['square picture', { imageRatio: 1 }, { width: 25.88, height: 46 }],
    ['wide picture', { imageRatio: 4 }, { width: 42, height: 18.67 }],
    ['very wide picture keeps the minimum height', { imageRatio: 20 }, { width: 42, height: 10 }],
    ['unknown ratio counts as square', { imageRatio: NaN }, { width: 25.88, height: 46 }],
    ['text', 'text' as const, { width: 34, height: 12 }],
    ['table', 'table' as const, { width: 42, height: 24 }],
  ])('%s', (_name, kind, size) => {
    const frame = insertionFrame(insert, kind);
    expect({ width: frame.width, height: frame.height }).toEqual(size);
    // Centred on the insert frame.
    expect(frame.x + frame.width / 2).toBeCloseTo(50, 1);
    expect(frame.y + (frame.height ?? 0) / 2).toBeCloseTo(40, 1);
  });

  it('keeps a centred frame inside the slide', () => {
    const frame = insertionFrame(f(90, 90, 20, 20), 'table');
    expect(frame.x + frame.width).toBeLessThanOrEqual(100);
    expect(frame.y + (frame.height ?? 0)).toBeLessThanOrEqual(100);
  });

  it.each([
    ['under the default spot', undefined, 0, { x: 14, y: 29, width: 34, height: 10, zIndex: 1 }],
    ['under a selected block, sizes bounded', f(10, 20, 80, 90, { zIndex: 5 }), 3, { x: 10, y: 18, width: 48, height: 82, zIndex: 9 }],
    ['under a block without height', f(10, 20, 10), 2, { x: 10, y: 31, width: 18, height: 10, zIndex: 3 }],
  ])('context menu: %s', (_name, selected, entries, expected) => {
    expect(menuInsertFrame(selected, entries)).toEqual(expected);
  });

  it.each([
    [undefined, ['Texto', 'Imagen', 'Tabla']],
    [{ id: 'i', type: 'image' }, ['Texto', 'Imagen', 'Tabla', 'Eliminar']],
    [{ id: 't', type: 'table' }, ['Texto', 'Imagen', 'Eliminar']],
    [para, ['Texto', 'Imagen', 'Tabla', 'Eliminar']],
  ])('context menu items for %j', (block, items) => {
    expect(contextMenuItems(block as Block | undefined)).toEqual(items);
  });
});

describe('default frames', () => {
  const base = { block: para, entryPosition: 2, contentPosition: 0 } as const;
  it.each([
    ['title on blank', { role: 'title', template: 'blank', layout: 'contentOnly' }, f(8, 12, 74, 15, { zIndex: 12 })],
    ['title alone on blank', { role: 'title', template: 'blank', layout: 'titleOnly' }, f(9, 37, 78, 18, { zIndex: 12 })],
    ['title alone on midnight', { role: 'title', template: 'midnight', layout: 'titleOnly' }, f(9, 37, 70, 18, { zIndex: 12 })],
    ['third body block', { role: 'body', template: 'clean-light', layout: 'contentOnly', contentPosition: 2 }, f(11, 73, 48, 10, { zIndex: 12 })],
    ['body is capped at y 78', { role: 'body', template: 'blank', layout: 'contentOnly', contentPosition: 9 }, f(8, 78, 70, 10, { zIndex: 12 })],
    ['body beside media on blank', { role: 'body', template: 'blank', layout: 'mediaRight' }, f(8, 40, 43, 10, { zIndex: 12 })],
    ['media alone', { role: 'media', template: 'midnight', layout: 'mediaOnly', block: { id: 'i', type: 'image' } }, f(12, 18, 76, 64, { zIndex: 12 })],
    ['a table', { role: 'media', template: 'midnight', layout: 'mediaRight', block: { id: 't', type: 'table' } }, f(10, 31, 80, 52, { zIndex: 12 })],
    ['a component among the content', { role: 'body', template: 'midnight', layout: 'contentOnly', contentPosition: 1, block: { id: 'c', type: 'component' } }, f(12, 36, 60, 40, { zIndex: 12 })],
  ])('%s', (_name, input, expected) => {
    expect(defaultFrame({ ...base, ...input } as Parameters<typeof defaultFrame>[0])).toEqual(expected);
  });
});

describe('selection', () => {
  const order = ['a', 'b', 'c', 'd'];
  it.each([
    ['a click selects one', { primary: 'a', ids: ['a', 'b'] }, 'c', {}, { primary: 'c', ids: ['c'] }],
    ['toggle adds', { primary: 'a', ids: ['a'] }, 'c', { toggle: true }, { primary: 'c', ids: ['a', 'c'] }],
    ['toggle removes', { primary: 'c', ids: ['a', 'c'] }, 'c', { toggle: true }, { primary: 'a', ids: ['a'] }],
    ['shift selects the run', { primary: 'b', ids: ['b'] }, 'd', { range: true }, { primary: 'b', ids: ['b', 'c', 'd'] }],
    ['shift with toggle adds the run', { primary: 'c', ids: ['a', 'c'] }, 'd', { range: true, toggle: true }, { primary: 'c', ids: ['a', 'c', 'd'] }],
  ])('%s', (_name, current, clicked, modifiers, expected) => {
    expect(selectByClick(order, current, clicked, modifiers)).toEqual(expected);
  });

  const placed = [
    { entry: { id: 'a', source: 'presentation', block: para }, role: 'body', frame: f(0, 0, 10, 10), stored: true },
    { entry: { id: 'b', source: 'presentation', block: para }, role: 'body', frame: f(50, 50, 10), stored: false },
  ] as PlacedEntry[];
  it.each([
    ['replaces the selection', false, { primary: 'b', ids: ['b'] }],
    ['adds with a modifier', true, { primary: 'b', ids: ['x', 'b'] }],
  ])('marquee %s', (_name, additive, expected) => {
    expect(selectByMarquee(placed, { x: 40, y: 55, width: 15, height: 10 }, { primary: 'x', ids: ['x'] }, additive)).toEqual(expected);
  });
});

describe('text sizes', () => {
  it.each([
    ['24pt', '2.5000cqw'],
    ['12.8', '1.0000cqw'],
    ['1in', '7.5000cqw'],
    ['2.54cm', '7.5000cqw'],
    ['1pc', '1.2500cqw'],
    ['large', undefined],
  ])('%s', (input, expected) => {
    expect(toContainerUnits(input)).toBe(expected);
  });

  it.each([
    ['fits as authored', 40, 100, { size: 40, state: 'authored' }],
    ['shrinks to the largest size that fits', 40, 30, { state: 'reduced' } as { size?: number; state: string }],
    ['never below 0.34 × authored', 40, 5, { size: 13.6, state: 'reduced' }],
    ['never below 7 px', 12, 1, { size: 7, state: 'reduced' }],
    ['never enlarged past its authored size below 7 px (a thumbnail)', 4, 1, { size: 4, state: 'authored' }],
  ])('auto-fit %s', (_name, authored, limit, expected) => {
    const result = fitFontSize(authored, (size) => size <= limit);
    expect(result.state).toBe(expected.state);
    if (expected.size !== undefined) expect(result.size).toBeCloseTo(expected.size, 6);
    if (expected.state === 'reduced' && limit > 14) {
      expect(result.size).toBeLessThanOrEqual(limit);
      expect(limit - result.size).toBeLessThan(0.05);
    }
  });
});
