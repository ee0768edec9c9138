// The tunnel's parameters and geometry. The fragment program in
// tunnelRenderer.ts computes the same formulas per pixel.
import type { BackgroundTheme, TunnelColors } from './preferences';

export interface TunnelParameters {
  cableColor: [number, number, number];
  pulseColor: [number, number, number];
  tunnelColor: [number, number, number];
  tunnelOpacity: number;
  speed: number;
  pulseSpeed: number;
  pulseLength: number;
  pulseBlend: number;
  pulseWidth: number;
  cableCount: number;
  thickness: number;
  waviness: number;
  sway: number;
  brightness: number;
  opacity: number;
  grainIntensity: number;
  flowOutward: boolean;
  rimWidth: number;
  size: number;
  centre: [number, number];
  glow: number;
  fadeNear: number;
  fadeFar: number;
  colorVariance: boolean;
  grain: boolean;
  interactive: boolean;
  interactionStrength: number;
}

export function hexToRgb(hex: string): [number, number, number] {
  const match = /^#?([0-9a-fA-F]{6})$/.exec(hex);
  const value = match ? parseInt(match[1], 16) : 0;
  return [((value >> 16) & 255) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255];
}

export function tunnelParameters(colors: TunnelColors, theme: BackgroundTheme): TunnelParameters {
  return {
    cableColor: hexToRgb(colors.cableColor),
    pulseColor: hexToRgb(colors.pulseColor),
    tunnelColor: hexToRgb(colors.tunnelColor),
    tunnelOpacity: 0,
    speed: 0.05,
    pulseSpeed: 1.6,
    pulseLength: 0.34,
    pulseBlend: 1,
    pulseWidth: 1,
    cableCount: 8,
    thickness: 0.32,
    waviness: 1,
    sway: 0.5,
    brightness: theme === 'light' ? 0.7 : 0.55,
    opacity: theme === 'light' ? 0.2 : 0.4,
    grainIntensity: 0.05,
    flowOutward: true,
    rimWidth: 0.15,
    size: 1,
    centre: [0, 0],
    glow: 1,
    fadeNear: 0.5,
    fadeFar: 2,
    colorVariance: true,
    grain: true,
    interactive: true,
    interactionStrength: 0.1,
  };
}

export const POINTER_EASING = 0.05;

// The smoothed pointer moves 5 percent of the way to its target each frame.
export function approachPointer(current: [number, number], target: [number, number], easing = POINTER_EASING): [number, number] {
  return [current[0] + (target[0] - current[0]) * easing, current[1] + (target[1] - current[1]) * easing];
}

// Pointer position over the canvas in 0..1 with y counted from the bottom.
export function pointerOverCanvas(clientX: number, clientY: number, rect: { left: number; top: number; width: number; height: number }): [number, number] {
  if (rect.width <= 0 || rect.height <= 0) return [0.5, 0.5];
  const x = (clientX - rect.left) / rect.width;
  const y = 1 - (clientY - rect.top) / rect.height;
  return [Math.max(0, Math.min(1, x)), Math.max(0, Math.min(1, y))];
}

export function pointerOffset(position: [number, number], strength: number): [number, number] {
  return [(position[0] - 0.5) * strength, (position[1] - 0.5) * strength];
}



