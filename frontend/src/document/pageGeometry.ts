// Page geometry shared by the editor, the layout model and the print HTML:
// paper sizes, margin presets, the content box and page-number formats.
import type { DocumentLayout, PageMargins } from './types';

export const PAPER_SIZES: Record<string, { width: number; height: number; cssName: string }> = {
  letter: { width: 816, height: 1056, cssName: 'letter' },
  a4: { width: 794, height: 1123, cssName: 'A4' },
  legal: { width: 816, height: 1344, cssName: 'legal' },
};

export const MARGIN_PRESETS: Record<string, PageMargins> = {
  normal: { top: 72, right: 72, bottom: 72, left: 72 },
  narrow: { top: 36, right: 36, bottom: 36, left: 36 },
  moderate: { top: 72, right: 54, bottom: 72, left: 54 },
  wide: { top: 72, right: 144, bottom: 72, left: 144 },
};

export const TYPOGRAPHY = {
  fontFamily: "'Nunito Sans', 'Segoe UI', 'Helvetica Neue', sans-serif",
  fontSize: '16px',
  lineHeight: '1.75',
  color: '#171717',
  h1: '24px',
  h2: '20px',
  h3: '18px',
  blockMarginBottom: '1em',
  listPaddingLeft: '1.5em',
  monospace: "'SFMono-Regular', Consolas, monospace",
} as const;

export const PAGE_PLACEHOLDER = '{PAGE}';

export interface Box {
  width: number;
  height: number;
}

export interface LayoutConfig {
  page: Box;
  margins: PageMargins;
  content: Box;
  layout: DocumentLayout;
  widows: number;
  orphans: number;
}

export function paperSize(layout: Pick<DocumentLayout, 'pageSize' | 'orientation'>): Box & { cssName: string } {
  const paper = PAPER_SIZES[layout.pageSize] ?? PAPER_SIZES.letter;
  return layout.orientation === 'landscape'
    ? { width: paper.height, height: paper.width, cssName: paper.cssName }
    : { width: paper.width, height: paper.height, cssName: paper.cssName };
}

// Margins in points: explicit, else the preset, else normal; each side sane.
export function marginsInPoints(layout: Pick<DocumentLayout, 'margins' | 'marginPreset'>): PageMargins {
  const source = layout.margins ?? MARGIN_PRESETS[layout.marginPreset] ?? MARGIN_PRESETS.normal;
  const fix = (value: number, side: keyof PageMargins) => {
    const v = Number.isFinite(value) ? value : MARGIN_PRESETS.normal[side];
    return Math.max(0, v);
  };
  return { top: fix(source.top, 'top'), right: fix(source.right, 'right'), bottom: fix(source.bottom, 'bottom'), left: fix(source.left, 'left') };
}

export function layoutConfig(layout: DocumentLayout): LayoutConfig {
  const page = paperSize(layout);
  const pt = marginsInPoints(layout);
  const k = 96 / 72;
  const margins = { top: pt.top * k, right: pt.right * k, bottom: pt.bottom * k, left: pt.left * k };
  return {
    page: { width: page.width, height: page.height },
    margins,
    content: {
      width: Math.max(0, page.width - margins.left - margins.right),
      height: Math.max(0, page.height - margins.top - margins.bottom),
    },
    layout,
    widows: 2,
    orphans: 2,
  };
}

const ROMAN: [number, string][] = [
  [1000, 'M'],
  [900, 'CM'],
  [500, 'D'],
  [400, 'CD'],
  [100, 'C'],
  [90, 'XC'],
  [50, 'L'],
  [40, 'XL'],
  [10, 'X'],
  [9, 'IX'],
  [5, 'V'],
  [4, 'IV'],
  [1, 'I'],
];

export function formatPageNumber(value: number, format: string | undefined): string {
  let n = Math.max(1, Math.floor(Number.isFinite(value) ? value : 1));
  if (format !== 'upperRoman' && format !== 'lowerRoman') return String(n);
  let out = '';
  for (const [size, letters] of ROMAN) {
    while (n >= size) {
      out += letters;
      n -= size;
    }
  }
  return format === 'lowerRoman' ? out.toLowerCase() : out;
}

export function fillPageNumber(text: string, value: number, format: string | undefined): string {
  return text.split(PAGE_PLACEHOLDER).join(formatPageNumber(value, format));
}

export function ensurePageNumber(text: string): string {
  const trimmed = text.trim();
  if (trimmed.includes(PAGE_PLACEHOLDER)) return text;
  return trimmed ? `${trimmed} ${PAGE_PLACEHOLDER}` : PAGE_PLACEHOLDER;
}
