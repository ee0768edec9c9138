// The shape field of the waves background: grid, noise tone, bands, edge
// fade, flow and intro. Pure functions of their inputs; the renderer draws.
import { twoOctaveNoise, type Noise3 } from './noise';
import type { BackgroundTheme } from './preferences';

export type WaveShape = 'square' | 'circle' | 'triangle';
export type WaveShapeMode = WaveShape | 'mixed';

export interface WavesParameters {
  background: string;
  shapeColor: string;
  hoverColor: string;
  brightness: number;
  glow: number;
  cellSize: number;
  dotSize: number;
  contrast: number;
  fade: number;
  flow: number;
  directionDeg: number;
  shapes: WaveShapeMode;
  speed: number;
  scale: number;
  intro: boolean;
  introSeconds: number;
  interactive: boolean;
  running: boolean;
}

export function wavesParameters(theme: BackgroundTheme, reducedMotion: boolean): WavesParameters {
  const themed =
    theme === 'dark'
      ? { background: '#090a0d', shapeColor: '#525866', hoverColor: '#9aaeff', brightness: 0.43, glow: 0.22 }
      : { background: '#f6f7fb', shapeColor: '#c2c8d6', hoverColor: '#526fd7', brightness: 0.56, glow: 0.08 };
  return {
    ...themed,
    cellSize: 12,
    dotSize: 0.7,
    contrast: 1.1,
    fade: 0.18,
    flow: 2.2,
    directionDeg: -18,
    shapes: 'mixed',
    speed: 1,
    scale: 1,
    intro: true,
    introSeconds: 1.6,
    interactive: !reducedMotion,
    running: !reducedMotion,
  };
}

export interface WavesGrid {
  columns: number;
  rows: number;
  edge: number;
  offsetY: number;
}

// Sizes in canvas pixels; the cell size is in CSS pixels.
export function wavesGrid(width: number, height: number, cellSize: number, pixelRatio: number): WavesGrid {
  const columns = Math.max(1, Math.round(width / (cellSize * pixelRatio)));
  const edge = width / columns;
  const rows = Math.max(0, Math.floor(height / edge));
  return { columns, rows, edge, offsetY: (height - rows * edge) / 2 };
}

export function cellCentre(grid: WavesGrid, column: number, row: number): { x: number; y: number } {
  return { x: (column + 0.5) * grid.edge, y: grid.offsetY + (row + 0.5) * grid.edge };
}

// Flow offset after some seconds: flow cell edges per second along the angle.
export function flowOffset(seconds: number, flow: number, edge: number, directionDeg: number): { x: number; y: number } {
  const angle = (directionDeg * Math.PI) / 180;
  const distance = flow * edge * seconds;
  return { x: Math.cos(angle) * distance, y: Math.sin(angle) * distance };
}

// The noise field's own clock runs at a tenth of real time.
export const noiseTime = (seconds: number, speed: number) => 0.1 * speed * seconds;

export function cellTone(noise: Noise3, x: number, y: number, time: number, edge: number, p: Pick<WavesParameters, 'scale' | 'brightness' | 'contrast'>): number {
  const span = 32 * edge * p.scale;
  const n = twoOctaveNoise(noise, x / span, y / span, time);
  return Math.max(0, Math.min(1, 0.5 + (n * 0.5 + p.brightness - 0.5) * 2.8 * p.contrast));
}

export function toneBand(tone: number): 0 | 1 | 2 {
  return tone < 1 / 3 ? 0 : tone < 2 / 3 ? 1 : 2;
}

const MIXED_SHAPES: WaveShape[] = ['square', 'circle', 'triangle'];

// The ripple charge pushes a cell up the bands.
export function cellShape(mode: WaveShapeMode, band: number, charge: number): { shape: WaveShape; size: number } {
  const lifted = Math.min(2, Math.round(band + 2 * Math.max(0, Math.min(1, charge))));
  if (mode === 'mixed') return { shape: MIXED_SHAPES[lifted], size: 1 };
  return { shape: mode, size: 0.45 + (0.55 * lifted) / 2 };
}

// Rounded-square falloff: 1 inside, down to 0 over the outer fade share.
export function edgeFade(column: number, row: number, grid: WavesGrid, fade: number): number {
  if (fade <= 0) return 1;
  const u = grid.columns > 1 ? (2 * (column + 0.5)) / grid.columns - 1 : 0;
  const v = grid.rows > 1 ? (2 * (row + 0.5)) / grid.rows - 1 : 0;
  const distance = Math.pow(Math.pow(Math.abs(u), 4) + Math.pow(Math.abs(v), 4), 0.25);
  return Math.max(0, Math.min(1, (1 - distance) / fade));
}

function hash(column: number, row: number): number {
  const s = Math.sin(column * 127.1 + row * 311.7) * 43758.5453;
  return s - Math.floor(s);
}

// Overshooting ease: passes 1 and settles back.
export function overshoot(t: number): number {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  const c = 1.70158;
  const k = t - 1;
  return 1 + (c + 1) * k * k * k + c * k * k;
}

// Scale of a cell during the intro: cells start from the centre outward, the
// start warped by noise and jittered per cell.
export function introScale(noise: Noise3, column: number, row: number, grid: WavesGrid, elapsed: number, duration: number): number {
  if (duration <= 0) return 1;
  const u = grid.columns > 1 ? (2 * (column + 0.5)) / grid.columns - 1 : 0;
  const v = grid.rows > 1 ? (2 * (row + 0.5)) / grid.rows - 1 : 0;
  const distance = Math.min(1, Math.hypot(u, v) / Math.SQRT2);
  const warp = 0.12 * noise(column * 0.15, row * 0.15, 3.7);
  const jitter = 0.08 * hash(column, row);
  const start = Math.max(0, Math.min(0.7, distance * 0.6 + warp + jitter)) * duration;
  return overshoot((elapsed - start) / (0.3 * duration));
}
