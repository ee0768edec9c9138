// Canvas 2D drawing of the waves field: one shape per cell, tinted by the
// ripple charge, with an optional half-resolution glow.
import { createNoise3 } from './noise';
import { RippleField, splashStrength } from './ripple';
import { cellCentre, cellShape, cellTone, edgeFade, flowOffset, introScale, noiseTime, toneBand, wavesGrid, type WavesGrid, type WavesParameters } from './wavesField';
import { hexToRgb } from './tunnelMath';

const SPLASH_RADIUS_PX = 40;

export interface WavesRenderer {
  resize(width: number, height: number, pixelRatio: number): void;
  // Draws the frame at `seconds` since start; answers whether anything still moves.
  render(seconds: number, delta: number): boolean;
  pointerMove(x: number, y: number, speed: number): void;
  dispose(): void;
}

function mix(a: [number, number, number], b: [number, number, number], t: number): string {
  const c = a.map((value, i) => Math.round(255 * (value + (b[i] - value) * t)));
  return `rgb(${c[0]}, ${c[1]}, ${c[2]})`;
}

export function createWavesRenderer(canvas: HTMLCanvasElement, parameters: WavesParameters): WavesRenderer | null {
  const context = canvas.getContext('2d');
  if (!context) return null;
  const noise = createNoise3();
  const shape = hexToRgb(parameters.shapeColor);
  const hover = hexToRgb(parameters.hoverColor);
  let grid: WavesGrid = wavesGrid(1, 1, parameters.cellSize, 1);
  let ripple = new RippleField(grid.columns, Math.max(1, grid.rows));
  let ratio = 1;
  const glowCanvas = parameters.glow > 0 && typeof document !== 'undefined' ? document.createElement('canvas') : null;
  const glowContext = glowCanvas?.getContext('2d') ?? null;

  const drawShape = (kind: string, x: number, y: number, half: number) => {
    context.beginPath();
    if (kind === 'circle') context.arc(x, y, half, 0, Math.PI * 2);
    else if (kind === 'triangle') {
      context.moveTo(x, y - half);
      context.lineTo(x + half, y + half * 0.85);
      context.lineTo(x - half, y + half * 0.85);
      context.closePath();
    } else context.rect(x - half, y - half, half * 2, half * 2);
    context.fill();
  };

  return {
    resize(width, height, pixelRatio) {
      ratio = pixelRatio;
      canvas.width = Math.max(1, Math.floor(width));
      canvas.height = Math.max(1, Math.floor(height));
      grid = wavesGrid(canvas.width, canvas.height, parameters.cellSize, ratio);
      ripple = new RippleField(grid.columns, Math.max(1, grid.rows));
      if (glowCanvas) {
        glowCanvas.width = Math.max(1, Math.floor(canvas.width / 2));
        glowCanvas.height = Math.max(1, Math.floor(canvas.height / 2));
      }
    },
    render(seconds, delta) {
      ripple.advance(delta);
      const time = noiseTime(seconds, parameters.speed);
      const offset = flowOffset(seconds, parameters.flow, grid.edge, parameters.directionDeg);
      const introDone = !parameters.intro || seconds >= parameters.introSeconds;
      context.clearRect(0, 0, canvas.width, canvas.height);
      for (let row = 0; row < grid.rows; row++) {
        for (let column = 0; column < grid.columns; column++) {
          const fade = edgeFade(column, row, grid, parameters.fade);
          if (fade <= 0) continue;
          const grow = introDone ? 1 : introScale(noise, column, row, grid, seconds, parameters.introSeconds);
          if (grow <= 0) continue;
          const centre = cellCentre(grid, column, row);
          const tone = cellTone(noise, centre.x + offset.x, centre.y + offset.y, time, grid.edge, parameters);
          const charge = ripple.shown(column, row);
          const picked = cellShape(parameters.shapes, toneBand(tone), charge);
          context.globalAlpha = fade * (0.35 + 0.65 * tone);
          context.fillStyle = mix(shape, hover, charge);
          drawShape(picked.shape, centre.x, centre.y, 0.5 * grid.edge * parameters.dotSize * picked.size * grow);
        }
      }
      context.globalAlpha = 1;
      if (glowCanvas && glowContext) {
        // Two blurs at half size stand for the two Gaussian passes.
        glowContext.clearRect(0, 0, glowCanvas.width, glowCanvas.height);
        glowContext.filter = 'blur(4px)';
        glowContext.drawImage(canvas, 0, 0, glowCanvas.width, glowCanvas.height);
        glowContext.drawImage(glowCanvas, 0, 0);
        glowContext.filter = 'none';
        context.save();
        context.globalCompositeOperation = 'lighter';
        context.globalAlpha = Math.min(1, 2 * parameters.glow);
        context.drawImage(glowCanvas, 0, 0, canvas.width, canvas.height);
        context.restore();
      }
      return parameters.running && (parameters.flow !== 0 || ripple.active || !introDone);
    },
    pointerMove(x, y, speed) {
      if (!parameters.interactive || grid.rows === 0) return;
      const column = Math.floor((x * ratio) / grid.edge);
      const row = Math.floor((y * ratio - grid.offsetY) / grid.edge);
      if (column < 0 || row < 0 || column >= grid.columns || row >= grid.rows) return;
      ripple.splash(column, row, (SPLASH_RADIUS_PX * ratio) / grid.edge / 2, splashStrength(speed));
    },
    dispose() {
      ripple.clear();
      if (glowCanvas) glowCanvas.width = glowCanvas.height = 0;
    },
  };
}
