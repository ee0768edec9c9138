// The user's choice of animated background, as kept in web storage, with the
// palettes offered per theme and the palette swap on a theme switch.

export type BackgroundKind = 'tunnel' | 'gradient' | 'waves' | 'minimal';
export type BackgroundTheme = 'light' | 'dark';

export interface TunnelColors {
  cableColor: string;
  pulseColor: string;
  tunnelColor: string;
}

export interface GradientPreferences {
  colors: string[];
  breathing: boolean;
  speed: number;
}

export interface BackgroundPreferences {
  kind: BackgroundKind;
  tunnel: TunnelColors;
  gradient: GradientPreferences;
}

export const BACKGROUND_STORAGE_KEY = 'nuvra-background-preferences';
export const BACKGROUND_KINDS: readonly BackgroundKind[] = ['tunnel', 'gradient', 'waves', 'minimal'];
export const GRADIENT_SPEED_MIN = 0.005;
export const GRADIENT_SPEED_MAX = 0.08;

export const DEFAULT_TUNNEL_COLORS: TunnelColors = { cableColor: '#A855F7', pulseColor: '#A855F7', tunnelColor: '#5227FF' };
export const DEFAULT_GRADIENT: GradientPreferences = {
  colors: ['#0A0A0A', '#2979FF', '#FF80AB', '#FF6D00', '#3D5AFE'],
  breathing: true,
  speed: 0.02,
};

export function defaultBackgroundPreferences(): BackgroundPreferences {
  return { kind: 'tunnel', tunnel: { ...DEFAULT_TUNNEL_COLORS }, gradient: { ...DEFAULT_GRADIENT, colors: [...DEFAULT_GRADIENT.colors] } };
}

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

export function isHexColor(value: unknown): value is string {
  return typeof value === 'string' && HEX_COLOR.test(value);
}

function asObject(value: unknown): Record<string, unknown> | undefined {
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined;
}

// Every part is checked on its own, so one bad field never costs the rest.
export function readBackgroundPreferences(text: string | null | undefined): BackgroundPreferences {
  const result = defaultBackgroundPreferences();
  if (!text) return result;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return result;
  }
  const stored = asObject(value);
  if (!stored) return result;
  if (BACKGROUND_KINDS.includes(stored.kind as BackgroundKind)) result.kind = stored.kind as BackgroundKind;
  const tunnel = asObject(stored.tunnel);
  if (tunnel) {
    for (const key of ['cableColor', 'pulseColor', 'tunnelColor'] as const) {
      if (isHexColor(tunnel[key])) result.tunnel[key] = tunnel[key];
    }
  }
  const gradient = asObject(stored.gradient);
  if (gradient) {
    const colors = gradient.colors;
    if (Array.isArray(colors) && colors.length === 5 && colors.every(isHexColor)) result.gradient.colors = [...colors];
    if (gradient.breathing === false) result.gradient.breathing = false;
    const speed = gradient.speed;
    if (typeof speed === 'number' && speed >= GRADIENT_SPEED_MIN && speed <= GRADIENT_SPEED_MAX) result.gradient.speed = speed;
  }
  return result;
}

function defaultStorage(): Storage | undefined {
  try {
    return typeof window === 'undefined' ? undefined : window.localStorage;
  } catch {
    return undefined;
  }
}

export function loadBackgroundPreferences(storage: Storage | undefined = defaultStorage()): BackgroundPreferences {
  try {
    return readBackgroundPreferences(storage?.getItem(BACKGROUND_STORAGE_KEY));
  } catch {
    return defaultBackgroundPreferences();
  }
}

export function storeBackgroundPreferences(preferences: BackgroundPreferences, storage: Storage | undefined = defaultStorage()): void {
  try {
    storage?.setItem(BACKGROUND_STORAGE_KEY, JSON.stringify(preferences));
  } catch {
    // A full or blocked storage only loses the choice for the next start.
  }
}

export interface TunnelPalette {
  id: string;
  name: string;
  preview: [string, string, string];
  colors: TunnelColors;
}

export interface GradientPalette {
  id: string;
  name: string;
  colors: string[];
}

const tunnel = (id: string, name: string, cable: string, pulse: string, tunnelColor: string, preview?: [string, string, string]): TunnelPalette => ({
  id,
  name,
  preview: preview ?? [cable, pulse, tunnelColor],
  colors: { cableColor: cable, pulseColor: pulse, tunnelColor },
});

export const TUNNEL_PALETTES: Record<BackgroundTheme, TunnelPalette[]> = {
  dark: [
    tunnel('neon', 'Neón', '#A855F7', '#A855F7', '#5227FF', ['#A855F7', '#FF80AB', '#5227FF']),
    tunnel('sky', 'Cielo', '#2979FF', '#00B0FF', '#3D5AFE'),
    tunnel('fire', 'Fuego', '#FF6D00', '#FFC400', '#FF5252'),
    tunnel('emerald', 'Esmeralda', '#00E5A5', '#FF80AB', '#2979FF'),
  ],
  light: [
    tunnel('neon', 'Violeta', '#7C3AED', '#C4B5FD', '#4F46E5'),
    tunnel('sky', 'Cielo', '#0284C7', '#7DD3FC', '#1D4ED8'),
    tunnel('fire', 'Fuego', '#EA580C', '#FBBF24', '#DC2626'),
    tunnel('emerald', 'Esmeralda', '#059669', '#F9A8D4', '#0284C7'),
  ],
};

export const GRADIENT_PALETTES: Record<BackgroundTheme, GradientPalette[]> = {
  dark: [
    { id: 'midnight', name: 'Medianoche', colors: ['#0B0B0F', '#2979FF', '#FF80AB', '#FF6D00', '#3D5AFE'] },
    { id: 'sunset', name: 'Atardecer', colors: ['#1A0614', '#FF5252', '#FF80AB', '#FFC400', '#FF6D00'] },
    { id: 'ocean', name: 'Océano', colors: ['#05131F', '#00B0FF', '#00E5A5', '#2979FF', '#3D5AFE'] },
    { id: 'lava', name: 'Lava', colors: ['#200404', '#FFC400', '#FF6D00', '#FF5252', '#8D6E63'] },
  ],
  light: [
    { id: 'midnight', name: 'Alba', colors: ['#F4F6FF', '#BBD3FF', '#FFE3EC', '#FFE2B8', '#C7B8FF'] },
    { id: 'sunset', name: 'Atardecer', colors: ['#FFF4EC', '#FFC9B0', '#FFD1E8', '#FFE9A8', '#FFB3A0'] },
    { id: 'ocean', name: 'Cielo', colors: ['#EFF8FF', '#9BD6FF', '#C8F4E0', '#6FB1FF', '#8FA3FF'] },
    { id: 'lava', name: 'Menta', colors: ['#F2FDF7', '#A8EBD0', '#BDE3FF', '#FFD6EC', '#F6D8A6'] },
  ],
};

const sameColor = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();
const sameColors = (a: string[], b: string[]) => a.length === b.length && a.every((color, i) => sameColor(color, b[i]));
const tunnelList = (colors: TunnelColors) => [colors.cableColor, colors.pulseColor, colors.tunnelColor];

// A palette chosen for one theme follows the theme to its twin; custom
// colours are the user's and stay.
export function adjustBackgroundForTheme(preferences: BackgroundPreferences, theme: BackgroundTheme): BackgroundPreferences {
  const previous: BackgroundTheme = theme === 'light' ? 'dark' : 'light';
  if (preferences.kind === 'tunnel') {
    const match = TUNNEL_PALETTES[previous].find((palette) => sameColors(tunnelList(palette.colors), tunnelList(preferences.tunnel)));
    const twin = match && TUNNEL_PALETTES[theme].find((palette) => palette.id === match.id);
    return twin ? { ...preferences, tunnel: { ...twin.colors } } : preferences;
  }
  if (preferences.kind === 'gradient') {
    const match = GRADIENT_PALETTES[previous].find((palette) => sameColors(palette.colors, preferences.gradient.colors));
    const twin = match && GRADIENT_PALETTES[theme].find((palette) => palette.id === match.id);
    return twin ? { ...preferences, gradient: { ...preferences.gradient, colors: [...twin.colors] } } : preferences;
  }
  return preferences;
}
