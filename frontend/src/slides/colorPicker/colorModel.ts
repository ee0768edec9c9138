// Colour arithmetic of the colour picker: hex, RGB and HSV, the palette, the
// recent colours, and reading a colour off the page where the system offers
// no eye-dropper.

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

export interface Hsv {
  // 0..360, 0..1, 0..1
  h: number;
  s: number;
  v: number;
}

export const FALLBACK_COLOUR = '#007AFF';

const HEX6 = /^#?([0-9a-f]{6})$/i;

// A six-digit hex colour in lower case, or undefined.
export function normalizeHex(value: unknown): string | undefined {
  if (typeof value !== 'string') return undefined;
  const match = HEX6.exec(value.trim());
  return match ? `#${match[1].toLowerCase()}` : undefined;
}

export const shownColour = (value: unknown) => normalizeHex(value) ?? FALLBACK_COLOUR;

export function hexToRgb(hex: string): Rgb {
  const six = (normalizeHex(hex) ?? FALLBACK_COLOUR).slice(1);
  return { r: parseInt(six.slice(0, 2), 16), g: parseInt(six.slice(2, 4), 16), b: parseInt(six.slice(4, 6), 16) };
}

const channel = (n: number) => Math.min(255, Math.max(0, Math.round(n))).toString(16).padStart(2, '0');

export const rgbToHex = ({ r, g, b }: Rgb) => `#${channel(r)}${channel(g)}${channel(b)}`;

export function rgbToHsv({ r, g, b }: Rgb): Hsv {
  const [rr, gg, bb] = [r / 255, g / 255, b / 255];
  const max = Math.max(rr, gg, bb);
  const min = Math.min(rr, gg, bb);
  const d = max - min;
  let h = 0;
  if (d > 0) {
    if (max === rr) h = ((gg - bb) / d) % 6;
    else if (max === gg) h = (bb - rr) / d + 2;
    else h = (rr - gg) / d + 4;
    h *= 60;
    if (h < 0) h += 360;
  }
  return { h, s: max === 0 ? 0 : d / max, v: max };
}

export function hsvToRgb({ h, s, v }: Hsv): Rgb {
  const c = v * s;
  const hh = (((h % 360) + 360) % 360) / 60;
  const x = c * (1 - Math.abs((hh % 2) - 1));
  const [r, g, b] = hh < 1 ? [c, x, 0] : hh < 2 ? [x, c, 0] : hh < 3 ? [0, c, x] : hh < 4 ? [0, x, c] : hh < 5 ? [x, 0, c] : [c, 0, x];
  const m = v - c;
  return { r: (r + m) * 255, g: (g + m) * 255, b: (b + m) * 255 };
}

const hslToHex = (h: number, s: number, l: number) => {
  // HSL to HSV, then to RGB.
  const v = l + s * Math.min(l, 1 - l);
  return rgbToHex(hsvToRgb({ h, s: v === 0 ? 0 : 2 * (1 - l / v), v }));
};

// 13 columns (a grey ramp and twelve hues) by 6 rows of lightness.
export const PALETTE: string[] = (() => {
  const lightness = [0.92, 0.8, 0.65, 0.5, 0.36, 0.22];
  const out: string[] = [];
  lightness.forEach((l, row) => {
    out.push(hslToHex(0, 0, row === 0 ? 1 : 1 - row / 5));
    for (let hue = 0; hue < 360; hue += 30) out.push(hslToHex(hue, 0.78, l));
  });
  return out;
})();

export const INITIAL_RECENTS = ['#0f172a', '#334155', '#64748b', '#ffffff', '#6366f1', '#0ea5e9', '#10b981', '#f59e0b', '#ef4444', '#ec4899'];
export const MAX_RECENTS = 12;

// The colour goes first; the list keeps one of each and at most twelve.
export function withRecentColour(list: readonly string[], colour: string): string[] {
  const hex = normalizeHex(colour);
  if (!hex) return list.slice();
  return [hex, ...list.filter((other) => normalizeHex(other) !== hex)].slice(0, MAX_RECENTS);
}

// "rgb(1, 2, 3)", "rgba(1, 2, 3, 0.5)" or a hex text to a hex colour;
// undefined when fully transparent or unreadable.
export function cssColourToHex(css: string): string | undefined {
  const hex = normalizeHex(css);
  if (hex) return hex;
  const match = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)(?:[\s,/]+([\d.]+%?))?\s*\)$/i.exec(css.trim());
  if (!match) return undefined;
  const alpha = match[4] === undefined ? 1 : match[4].endsWith('%') ? Number(match[4].slice(0, -1)) / 100 : Number(match[4]);
  if (alpha === 0) return undefined;
  return rgbToHex({ r: Number(match[1]), g: Number(match[2]), b: Number(match[3]) });
}

export interface SampledStyle {
  backgroundColor: string;
  color: string;
  borderColor: string;
  borderWidth: number;
  hasText: boolean;
}

// The colour an element shows: its own background, else its text colour when
// it holds text, else its border; undefined sends the search to the parent.
export function colourOfStyle(style: SampledStyle): string | undefined {
  const background = cssColourToHex(style.backgroundColor);
  if (background) return background;
  if (style.hasText) return cssColourToHex(style.color);
  if (style.borderWidth > 0) return cssColourToHex(style.borderColor);
  return undefined;
}

function imagePixel(image: HTMLImageElement, clientX: number, clientY: number): string | undefined {
  const box = image.getBoundingClientRect();
  if (!image.naturalWidth || !box.width || !box.height) return undefined;
  try {
    const canvas = document.createElement('canvas');
    canvas.width = 1;
    canvas.height = 1;
    const context = canvas.getContext('2d');
    if (!context) return undefined;
    const sx = ((clientX - box.left) / box.width) * image.naturalWidth;
    const sy = ((clientY - box.top) / box.height) * image.naturalHeight;
    context.drawImage(image, sx, sy, 1, 1, 0, 0, 1, 1);
    const [r, g, b, a] = context.getImageData(0, 0, 1, 1).data;
    return a === 0 ? undefined : rgbToHex({ r, g, b });
  } catch {
    // A picture from elsewhere taints the canvas.
    return undefined;
  }
}

// The colour under the pointer, for web views without an eye-dropper.
export function sampleColourAt(element: Element | null, clientX: number, clientY: number): string | undefined {
  if (element instanceof HTMLImageElement) {
    const pixel = imagePixel(element, clientX, clientY);
    if (pixel) return pixel;
  }
  for (let node: Element | null = element; node; node = node.parentElement) {
    const style = getComputedStyle(node);
    const hasText = [...node.childNodes].some((child) => child.nodeType === Node.TEXT_NODE && !!child.textContent?.trim());
    const found = colourOfStyle({
      backgroundColor: style.backgroundColor,
      color: style.color,
      borderColor: style.borderTopColor,
      borderWidth: parseFloat(style.borderTopWidth) || 0,
      hasText,
    });
    if (found) return found;
  }
  return undefined;
}

interface EyeDropperResult {
  sRGBHex: string;
}
type EyeDropperConstructor = new () => { open(): Promise<EyeDropperResult> };

// The system eye-dropper, where the web view has one.
export function systemEyeDropper(): EyeDropperConstructor | undefined {
  const candidate = (globalThis as { EyeDropper?: EyeDropperConstructor }).EyeDropper;
  return typeof candidate === 'function' ? candidate : undefined;
}
