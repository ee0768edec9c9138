import { fileStem } from '../platform/paths';
// View maths of the PDF reader: zoom and scale, which pages are drawn,
// page navigation, the title and the hint line.

export const CSS_PX_PER_PT = 96 / 72;
export const MIN_ZOOM = 25;
export const MAX_ZOOM = 320;
export const ZOOM_STEP = 1.15;
// Pages within this many pixels above or below the view count as visible.
export const ACTIVE_MARGIN_PX = 48;

export type ZoomMode = 'fit' | 'manual';
export type ReaderTool = 'idle' | 'highlight' | 'note';

export function stepZoom(zoom: number, direction: 'in' | 'out'): number {
  const next = Math.round(direction === 'in' ? zoom * ZOOM_STEP : zoom / ZOOM_STEP);
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, next));
}

// CSS pixels per PDF point.
export function readerScale(mode: ZoomMode, zoom: number, areaWidth: number, pageWidthPt: number): number {
  if (mode === 'fit' && areaWidth > 0 && pageWidthPt > 0) return areaWidth / pageWidthPt;
  return (CSS_PX_PER_PT * zoom) / 100;
}

export function zoomPercent(mode: ZoomMode, zoom: number, scale: number): number {
  return mode === 'fit' ? Math.round((scale / CSS_PX_PER_PT) * 100) : zoom;
}

// Pages to draw (0-based, inclusive): one before the first visible page to
// one after the last; none when nothing is visible yet.
export function drawnRange(active: ReadonlySet<number>, pageCount: number): { from: number; to: number } | null {
  if (active.size === 0 || pageCount <= 0) return null;
  const pages = [...active];
  return { from: Math.max(0, Math.min(...pages) - 1), to: Math.min(pageCount - 1, Math.max(...pages) + 1) };
}

export function clampPage(page: number, pageCount: number): number {
  if (pageCount <= 0) return 1;
  return Math.min(pageCount, Math.max(1, Math.trunc(page)));
}

export function readerTitle(payload: { title: string; path: string }): string {
  if (payload.title.trim()) return payload.title;
  return fileStem(payload.path) || 'PDF';
}

export function toolHint(tool: ReaderTool): string {
  if (tool === 'highlight') return 'Arrastra sobre el texto para resaltarlo. «Esc» sale del modo resaltado.';
  if (tool === 'note') return 'Haz clic en una página para anclar una nota. «Esc» sale del modo nota.';
  return '';
}

export type ReaderKeyAction = 'escape' | 'toggleHighlight' | 'removeSelection' | 'next' | 'previous' | null;

// Reader shortcuts; none while typing in a field.
export function readerKeyAction(key: string, inTextField: boolean): ReaderKeyAction {
  if (inTextField) return null;
  switch (key) {
    case 'Escape':
      return 'escape';
    case 'h':
    case 'H':
      return 'toggleHighlight';
    case 'Delete':
    case 'Backspace':
      return 'removeSelection';
    case 'ArrowRight':
    case 'PageDown':
    case ' ':
      return 'next';
    case 'ArrowLeft':
    case 'PageUp':
      return 'previous';
    default:
      return null;
  }
}

// Base64 (standard, padded or not) to bytes.
export function base64ToBytes(data: string): Uint8Array {
  const binary = atob(data.replace(/\s+/g, ''));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
