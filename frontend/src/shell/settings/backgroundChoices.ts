// The choices of the personalisation section and how each one changes the
// stored background preferences (only the part chosen changes).
import {
  GRADIENT_PALETTES,
  TUNNEL_PALETTES,
  type BackgroundKind,
  type BackgroundPreferences,
  type BackgroundTheme,
  type GradientPalette,
  type TunnelPalette,
} from '../backgrounds';

export interface BackgroundChoice {
  kind: BackgroundKind;
  label: string;
  description: string;
}

export const BACKGROUND_CHOICES: readonly BackgroundChoice[] = [
  { kind: 'tunnel', label: 'Túnel de luz', description: 'Profundidad luminosa con pulsos sutiles.' },
  { kind: 'gradient', label: 'Gradiente animado', description: 'Color ambiental con respiración suave.' },
  { kind: 'waves', label: 'Ondas geométricas', description: 'Formas dinámicas que reaccionan con fluidez.' },
  { kind: 'minimal', label: 'Minimalista', description: 'Blanco o negro puro, sin movimiento.' },
];

const same = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

export function isTunnelPaletteActive(preferences: BackgroundPreferences, palette: TunnelPalette): boolean {
  const t = preferences.tunnel;
  return same(t.cableColor, palette.colors.cableColor) && same(t.pulseColor, palette.colors.pulseColor) && same(t.tunnelColor, palette.colors.tunnelColor);
}

export function isGradientPaletteActive(preferences: BackgroundPreferences, palette: GradientPalette): boolean {
  const colors = preferences.gradient.colors;
  return colors.length === palette.colors.length && palette.colors.every((color, i) => same(color, colors[i]));
}

export const tunnelPalettes = (theme: BackgroundTheme) => TUNNEL_PALETTES[theme];
export const gradientPalettes = (theme: BackgroundTheme) => GRADIENT_PALETTES[theme];

export const chooseKind = (preferences: BackgroundPreferences, kind: BackgroundKind): BackgroundPreferences => ({ ...preferences, kind });

export const chooseTunnelPalette = (preferences: BackgroundPreferences, palette: TunnelPalette): BackgroundPreferences => ({
  ...preferences,
  tunnel: { ...palette.colors },
});

export const chooseGradientPalette = (preferences: BackgroundPreferences, palette: GradientPalette): BackgroundPreferences => ({
  ...preferences,
  gradient: { ...preferences.gradient, colors: [...palette.colors] },
});

export const setBreathing = (preferences: BackgroundPreferences, breathing: boolean): BackgroundPreferences => ({
  ...preferences,
  gradient: { ...preferences.gradient, breathing },
});

export const tunnelPreview = (palette: TunnelPalette) => `linear-gradient(90deg, ${palette.preview.join(', ')})`;
