// The paged surface's attributes and CSS variables, the running header and
// footer of each page, and where their in-place editing box sits.
import { fillPageNumber, layoutConfig, TYPOGRAPHY, type LayoutConfig } from '../../document/pageGeometry';
import type { DocumentLayout } from '../../document/types';

export const PAGE_GAP = 42;
export const LARGE_DOCUMENT_NODES = 350;
export const EMPTY_CHROME_TEXT = '[Escriba aquí]';
export const NOTE_MARGINS = { top: 24, right: 20, bottom: 24, left: 20 };

export type ContentKind = 'document' | 'note';
export type ChromeTarget = 'header' | 'footer' | null;
export type ViewMode = 'document' | 'index' | 'presentation' | 'split';

export function isLargeDocument(kind: ContentKind, topLevelNodes: number): boolean {
  return kind === 'document' && topLevelNodes >= LARGE_DOCUMENT_NODES;
}

export const chromePreviewOffset = (margin: number) => Math.max(20, Math.round(margin * 0.45) - 14);

export interface SurfaceState {
  pageCount: number;
  contentKind: ContentKind;
  large: boolean;
  chromeTarget: ChromeTarget;
}

export interface SurfaceProps {
  attributes: Record<string, string>;
  variables: Record<string, string>;
}

export function surfaceProps(layout: DocumentLayout, state: SurfaceState): SurfaceProps {
  const config = layoutConfig(layout);
  const note = state.contentKind === 'note';
  const pages = note ? 1 : Math.max(1, state.pageCount);
  const m = note ? NOTE_MARGINS : config.margins;
  const { width, height } = config.page;
  const surfaceHeight = state.large ? height : height * pages + PAGE_GAP * (pages - 1);
  const px = (v: number) => `${v}px`;
  const attributes: Record<string, string> = {
    'data-page-size': layout.pageSize,
    'data-orientation': layout.orientation,
    'data-margin-preset': layout.marginPreset,
    'data-page-count': String(pages),
    'data-page-flow-surface': 'true',
    'data-content-kind': state.contentKind,
  };
  if (state.large) attributes['data-large-document'] = 'true';
  if (state.chromeTarget) attributes['data-page-chrome-editing'] = 'true';
  const variables: Record<string, string> = {
    '--page-width': px(width),
    '--page-height': px(height),
    '--page-gap': px(PAGE_GAP),
    '--surface-height': px(surfaceHeight),
    '--content-min-height': px(state.large ? config.content.height : surfaceHeight - m.top - m.bottom),
    '--content-height': px(config.content.height),
    '--page-content-width': px(config.content.width),
    '--margin-top': px(m.top),
    '--margin-right': px(m.right),
    '--margin-bottom': px(m.bottom),
    '--margin-left': px(m.left),
    '--header-preview-top': px(chromePreviewOffset(m.top)),
    '--footer-preview-bottom': px(chromePreviewOffset(m.bottom)),
    '--doc-line-height': TYPOGRAPHY.lineHeight,
    '--doc-h1-size': TYPOGRAPHY.h1,
    '--doc-h2-size': TYPOGRAPHY.h2,
    '--doc-h3-size': TYPOGRAPHY.h3,
  };
  return { attributes, variables };
}

export interface ChromeText {
  text: string;
  active: boolean;
  empty: boolean;
}

export interface PageChrome {
  pageIndex: number;
  number: number;
  header: ChromeText | null;
  footer: ChromeText | null;
}

export function pageChrome(layout: DocumentLayout, pageCount: number, target: ChromeTarget): PageChrome[] {
  const start = layout.pageNumberStart ?? 1;
  const part = (which: 'header' | 'footer', raw: string, i: number, n: number): ChromeText | null => {
    const active = target === which;
    if (!raw && !target) return null;
    if (active && i === 0) return null;
    const empty = !raw;
    const text = empty ? (active ? EMPTY_CHROME_TEXT : '') : fillPageNumber(raw, n, layout.pageNumberFormat);
    return { text, active, empty };
  };
  return Array.from({ length: Math.max(1, pageCount) }, (_, i) => {
    const n = Math.max(1, start + i);
    return { pageIndex: i, number: n, header: part('header', layout.headerText ?? '', i, n), footer: part('footer', layout.footerText ?? '', i, n) };
  });
}

export const CHROME_EDITOR = {
  header: { id: 'page-header-text', label: 'Encabezado', switchLabel: 'Ir al pie', other: 'footer' as const, field: 'headerText' as const },
  footer: { id: 'page-footer-text', label: 'Pie de página', switchLabel: 'Ir al encabezado', other: 'header' as const, field: 'footerText' as const },
};
export const CLOSE_CHROME_LABEL = 'Cerrar encabezado y pie';

// Top of the editing box over the first page.
export function chromeEditorTop(target: 'header' | 'footer', config: LayoutConfig): number {
  return target === 'header' ? chromePreviewOffset(config.margins.top) : config.page.height - config.margins.bottom + 8;
}

export function chromeTextChange(target: 'header' | 'footer', text: string): Partial<DocumentLayout> {
  return { [CHROME_EDITOR[target].field]: text };
}

// Metrics of the page-flow engine in CSS px.
export interface FlowMetrics {
  pageHeight: number;
  contentHeight: number;
  gap: number;
  pageWidth: number;
  margins: { top: number; right: number; bottom: number; left: number };
}

export function flowMetrics(layout: DocumentLayout): FlowMetrics {
  const c = layoutConfig(layout);
  return { pageHeight: c.page.height, contentHeight: c.content.height, gap: PAGE_GAP, pageWidth: c.page.width, margins: c.margins };
}

// ---------- rulers ----------

// Rulers count centimetres from where the text starts (the margin), in both
// directions, as the page setup speaks of margins in centimetres.
export const PX_PER_CM = 96 / 2.54;
const RULER_STEPS_PER_CM = 4;

export interface RulerTick {
  at: number; // px from the ruler's start
  size: 'major' | 'half' | 'minor';
  label?: string; // whole centimetres away from the margin, on major ticks but the margin itself
}

export interface RulerSegment {
  offset: number; // px from the ruler's start (one segment per page on the left ruler)
  length: number;
  marginStart: number;
  marginEnd: number;
  ticks: RulerTick[];
}

export function rulerSegment(offset: number, length: number, marginStart: number, marginEnd: number): RulerSegment {
  const step = PX_PER_CM / RULER_STEPS_PER_CM;
  const ticks: RulerTick[] = [];
  const first = -Math.floor(marginStart / step + 1e-9);
  const last = Math.floor((length - marginStart) / step + 1e-9);
  for (let i = first; i <= last; i++) {
    const at = Math.round((marginStart + i * step) * 100) / 100;
    const quarter = Math.abs(i) % RULER_STEPS_PER_CM;
    const size = quarter === 0 ? 'major' : quarter === 2 ? 'half' : 'minor';
    ticks.push(size === 'major' && i !== 0 ? { at, size, label: String(Math.abs(i) / RULER_STEPS_PER_CM) } : { at, size });
  }
  return { offset, length, marginStart, marginEnd, ticks };
}

// The top ruler spans the page width; the left one has a segment per page
// shown (pages are stacked with the page gap between them).
export function rulerScales(layout: DocumentLayout, pagesShown: number, contentKind: ContentKind): { top: RulerSegment; left: RulerSegment[] } {
  const config = layoutConfig(layout);
  const m = contentKind === 'note' ? NOTE_MARGINS : config.margins;
  const { width, height } = config.page;
  const left = Array.from({ length: Math.max(1, pagesShown) }, (_, i) => rulerSegment(i * (height + PAGE_GAP), height, m.top, m.bottom));
  return { top: rulerSegment(0, width, m.left, m.right), left };
}
