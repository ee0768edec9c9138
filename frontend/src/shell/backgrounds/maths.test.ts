import { describe, expect, it } from 'vitest';
import { gradientCss, initialBreath, nextBreath } from './gradientMath';
import { createNoise3, twoOctaveNoise } from './noise';
import { RippleField, splashStrength } from './ripple';
import { approachPointer, pointerOffset, pointerOverCanvas } from './tunnelMath';
import { cellShape, edgeFade, flowOffset, introScale, overshoot, toneBand, wavesGrid } from './wavesField';

describe('gradient breathing', () => {
  it('writes the five stops at their fixed places', () => {
    expect(gradientCss(['#000001', '#000002', '#000003', '#000004', '#000005'], 125)).toBe(
      'radial-gradient(125% 125% at 50% 20%, #000001 28%, #000002 46%, #000003 63%, #000004 80%, #000005 100%)',
    );
  });

  it('rises from 120 to 130, turns back, and turns again at 120', () => {
    let state = initialBreath();
    const sizes: number[] = [];
    for (let i = 0; i < 30; i++) {
      state = nextBreath(state, 1);
      sizes.push(state.size);
    }
    expect(sizes.slice(0, 12)).toEqual([121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 129, 128]);
    expect(sizes[19]).toBe(120);
    expect(sizes[20]).toBe(121);
    expect(Math.min(...sizes)).toBe(120);
    expect(Math.max(...sizes)).toBe(130);
  });
});

describe('noise', () => {
  const noise = createNoise3(7);
  it('is zero on lattice points, bounded and repeatable', () => {
    for (const [x, y, z] of [[0, 0, 0], [3, -4, 1], [255, 256, 2]]) expect(noise(x, y, z)).toBeCloseTo(0, 12);
    const again = createNoise3(7);
    let largest = 0;
    for (let i = 0; i < 2000; i++) {
      const x = i * 0.137;
      const y = i * 0.071;
      const v = twoOctaveNoise(noise, x, y, 0.3);
      expect(v).toBe(twoOctaveNoise(again, x, y, 0.3));
      largest = Math.max(largest, Math.abs(v));
    }
    expect(largest).toBeLessThanOrEqual(1);
    expect(largest).toBeGreaterThan(0.2);
  });

  it('is continuous and depends on the seed', () => {
    expect(Math.abs(noise(1.5, 2.25, 0.5) - noise(1.5001, 2.25, 0.5))).toBeLessThan(0.01);
    const other = createNoise3(8);
    const differs = [0.3, 1.7, 5.2, 9.9].some((x) => Math.abs(noise(x, 0.4, 0.6) - other(x, 0.4, 0.6)) > 1e-6);
    expect(differs).toBe(true);
  });
});

describe('ripple field', () => {
  it('splashes a capped Gaussian around the cell', () => {
    const field = new RippleField(9, 9);
    field.splash(4, 4, 1, 0.4);
    expect(field.at(4, 4)).toBeCloseTo(0.4, 6);
    expect(field.at(5, 4)).toBeCloseTo(0.4 * Math.exp(-0.5), 6);
    for (let i = 0; i < 5; i++) field.splash(4, 4, 1, 0.4);
    expect(field.at(4, 4)).toBeCloseTo(1.2, 6);
    expect(field.shown(4, 4)).toBe(1);
  });

  it('steps by the damped wave rule', () => {
    const field = new RippleField(3, 3);
    field.current[4] = 1;
    field.active = true;
    field.step();
    // centre: (1 + 0.94 × 1 + 0.42 × (0 − 4)) × 0.972; a neighbour: 0.42 × 0.972
    expect(field.at(1, 1)).toBeCloseTo((1 + 0.94 - 1.68) * 0.972, 5);
    expect(field.at(0, 1)).toBeCloseTo(0.42 * 0.972, 5);
  });

  it('runs at most four fixed steps per frame and rests below 0.01', () => {
    const field = new RippleField(20, 20);
    field.splash(10, 10, 2, 0.4);
    expect(field.advance(1 / 120)).toBe(0);
    expect(field.advance(1 / 120)).toBe(1);
    expect(field.advance(1)).toBe(4);
    let frames = 0;
    while (field.active && frames < 10000) {
      field.advance(1 / 15);
      frames++;
    }
    expect(field.active).toBe(false);
    expect(Math.max(...field.current)).toBe(0);
  });

  it.each([
    [0, 0.088],
    [1000, 0.328],
    [5000, 0.4],
  ])('splash strength at %s px/s is %s', (speed, strength) => {
    expect(splashStrength(speed)).toBeCloseTo(strength, 6);
  });
});

describe('waves field', () => {
  it.each([
    [1200, 800, 1, { columns: 100, rows: 66, edge: 12, offsetY: 4 }],
    [2400, 1600, 2, { columns: 100, rows: 66, edge: 24, offsetY: 8 }],
    [5, 5, 1, { columns: 1, rows: 1, edge: 5, offsetY: 0 }],
  ])('grid of %sx%s at ratio %s', (w, h, ratio, grid) => {
    expect(wavesGrid(w, h, 12, ratio)).toEqual(grid);
  });

  it('fades toward the edges with a rounded-square falloff', () => {
    const grid = wavesGrid(1200, 1200, 12, 1);
    expect(edgeFade(50, 50, grid, 0.18)).toBe(1);
    expect(edgeFade(0, 50, grid, 0.18)).toBeLessThan(0.1);
    expect(edgeFade(0, 0, grid, 0.18)).toBe(0);
    expect(edgeFade(0, 0, grid, 0)).toBe(1);
  });

  it('flows flow × edge per second along the direction', () => {
    const offset = flowOffset(2, 2.2, 10, -18);
    expect(Math.hypot(offset.x, offset.y)).toBeCloseTo(44, 9);
    expect(offset.y).toBeLessThan(0);
  });

  it.each([
    [0.1, 'mixed', 0, 'square', 1],
    [0.5, 'mixed', 0, 'circle', 1],
    [0.9, 'mixed', 0, 'triangle', 1],
    [0.1, 'mixed', 1, 'triangle', 1],
    [0.1, 'circle', 0, 'circle', 0.45],
    [0.9, 'circle', 0, 'circle', 1],
  ] as const)('tone %s in mode %s with charge %s draws a %s at %s', (tone, mode, charge, shape, size) => {
    expect(cellShape(mode, toneBand(tone), charge)).toEqual({ shape, size });
  });

  it('intro grows the centre first and ends at full size', () => {
    const noise = createNoise3();
    const grid = wavesGrid(1200, 1200, 12, 1);
    expect(introScale(noise, 50, 50, grid, 0.6, 1.6)).toBeGreaterThan(introScale(noise, 2, 2, grid, 0.6, 1.6));
    expect(introScale(noise, 2, 2, grid, 1.6, 1.6)).toBe(1);
    expect(Math.max(...Array.from({ length: 20 }, (_, i) => overshoot(i / 20)))).toBeGreaterThan(1);
  });
});

describe('tunnel geometry', () => {
  it('eases the pointer 5 percent per frame and offsets from the centre', () => {
    expect(approachPointer([0.5, 0.5], [1, 0])).toEqual([0.525, 0.475]);
    expect(pointerOffset([1, 0], 0.1)).toEqual([0.05, -0.05]);
    expect(pointerOverCanvas(150, 50, { left: 100, top: 0, width: 100, height: 200 })).toEqual([0.5, 0.75]);
  });
});
