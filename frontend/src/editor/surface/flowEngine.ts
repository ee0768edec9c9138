// A block-level page-flow pass for the surface: measures top-level blocks,
// pushes a block that crosses the page bottom to the next page with a spacer,
// and places anchored drawings on the resulting pages. Lines of a paragraph
// and table rows are not split here.
import type { Editor } from '@tiptap/core';
import { resolveDrawings, type DrawingInput, type PageBox, type ResolvedDrawing } from '../../document/layoutModel';
import type { ResolvedDrawings } from '../../document/printHtml';
import { flowDecorations, pageFlowKey, PAGE_FLOW_SPACER_CLASS, type FlowBoundary } from '../extensions/pageFlow';
import type { ContentKind, FlowMetrics } from './surfaceModel';

export const DRAWING_LAYOUT_EVENT = 'nuvra:drawing-layout';
const TOLERANCE = 0.5;
const PT = 72 / 96;

export interface MeasuredBlock {
  pos: number;
  top: number;
  bottom: number;
  pageBreak: boolean;
}

export interface FlowResult {
  boundaries: FlowBoundary[];
  pageCount: number;
  signature: string;
}

export function computeBlockBoundaries(blocks: MeasuredBlock[], m: Pick<FlowMetrics, 'pageHeight' | 'contentHeight' | 'gap'>): FlowResult {
  const pitch = m.pageHeight + m.gap;
  const boundaries: FlowBoundary[] = [];
  let page = 0;
  let inserted = 0;
  let hasContent = false;
  const breakAt = (pos: number, top: number) => {
    const n = page + 1;
    const space = Math.max(0, Math.ceil(n * pitch - (top + inserted)));
    if (space > 0) {
      boundaries.push({ pos, height: space, pageIndex: n });
      inserted += space;
    }
    page = n;
  };
  blocks.forEach((b, i) => {
    if (b.pageBreak) {
      const next = blocks.slice(i + 1).find((x) => !x.pageBreak);
      if (next) breakAt(next.pos, next.top);
      hasContent = false;
      return;
    }
    const usableBottom = page * pitch + m.contentHeight;
    if (hasContent && b.bottom + inserted > usableBottom + TOLERANCE) breakAt(b.pos, b.top);
    hasContent = true;
  });
  const signature = boundaries.map((b) => `${b.pos}:${b.height}:block`).join('|');
  return { boundaries, pageCount: Math.max(1, page + 1), signature };
}

export interface FlowEngineOptions {
  contentKind: ContentKind;
  large: boolean;
  metrics: FlowMetrics;
  onFlow: (result: FlowResult) => void;
  onDrawings: (drawings: ResolvedDrawings) => void;
}

export interface PageFlowEngine {
  request(reason: string): void;
  updateOptions(options: Partial<FlowEngineOptions>): void;
  clearCache(): void;
  destroy(): void;
}

function pageBoxes(count: number, m: FlowMetrics): PageBox[] {
  return Array.from({ length: count }, (_, index) => ({ index, top: index * (m.pageHeight + m.gap), width: m.pageWidth, height: m.pageHeight, margins: m.margins }));
}

function drawingInputs(editor: Editor, origin: DOMRect, m: FlowMetrics): DrawingInput[] {
  const out: DrawingInput[] = [];
  editor.state.doc.descendants((node, pos) => {
    if (node.type.name !== 'image' && node.type.name !== 'inlineImage') return;
    const a = node.attrs;
    if (!a.wrap || a.wrap === 'inline' || a.placementKind !== 'anchored') return;
    const el = editor.view.nodeDOM(pos);
    if (!(el instanceof HTMLElement)) return;
    const anchorEl = (el.parentElement?.closest('p,h1,h2,h3,h4,h5,h6,li') as HTMLElement | null) ?? el;
    const r = anchorEl.getBoundingClientRect();
    const portal = el.querySelector('[data-drawing-anchor="collapsed"]') !== null;
    const inText = anchorEl !== el;
    const dx = inText || portal ? 0 : Number(a.x) || 0;
    const dy = inText || portal ? 0 : Number(a.y) || 0;
    const top = r.top - origin.top - dy + m.margins.top;
    const bottom = r.bottom - origin.top - dy + m.margins.top;
    const left = r.left - origin.left - dx + m.margins.left;
    const right = r.right - origin.left - dx + m.margins.left;
    const wrap = ['square', 'tight', 'through', 'top-bottom'].includes(a.wrap) ? a.wrap : 'none';
    out.push({
      objectId: String(a.objectId ?? '').trim() || `pos-${pos}`,
      widthPt: (Number(a.width) || 0) * PT,
      heightPt: (Number(a.height) || 0) * PT,
      rotationDeg: Number(a.rotationDeg) || 0,
      horizontal: { relativeTo: 'character', offsetPt: (Number(a.x) || 0) * PT },
      vertical: { relativeTo: 'paragraph', offsetPt: (Number(a.y) || 0) * PT },
      wrap,
      wrapSide: a.wrapSide === 'left' || a.wrapSide === 'right' ? a.wrapSide : 'bothSides',
      behindText: a.wrap === 'behind',
      distances: { top: a.distanceTopPt, right: a.distanceRightPt, bottom: a.distanceBottomPt, left: a.distanceLeftPt },
      zIndex: a.zIndex,
      allowOverlap: a.allowOverlap,
      anchor: { paragraphTop: top, paragraphBottom: bottom, paragraphLeft: left, paragraphRight: right, lineTop: top, lineBottom: bottom, lineLeft: left, lineRight: right },
    });
  });
  return out;
}

export function createPageFlowEngine(editor: Editor, initial: FlowEngineOptions): PageFlowEngine {
  let options = initial;
  let generation = 0;
  let frame = 0;
  let destroyed = false;
  let lastWidth = -1;
  let suspended = false;
  const dom = editor.view.dom as HTMLElement;

  const setDecorations = (decorations: ReturnType<typeof flowDecorations>) => {
    const tr = editor.state.tr.setMeta(pageFlowKey, decorations).setMeta('addToHistory', false);
    editor.view.dispatch(tr);
  };

  const pass = (gen: number) => {
    if (destroyed || gen !== generation || editor.isDestroyed) return;
    suspended = true;
    const m = options.metrics;
    setDecorations([]);
    const origin = dom.getBoundingClientRect();
    if (options.contentKind === 'note') {
      options.onFlow({ boundaries: [], pageCount: 1, signature: '' });
    } else if (options.large) {
      const count = Math.max(1, Math.ceil(Math.max(m.contentHeight, dom.scrollHeight) / Math.max(1, m.contentHeight)));
      options.onFlow({ boundaries: [], pageCount: count, signature: `continuous:${count}` });
    } else {
      const scale = dom.offsetWidth > 0 && origin.width > 0 ? origin.width / dom.offsetWidth : 1;
      const blocks: MeasuredBlock[] = [];
      editor.state.doc.forEach((node, pos) => {
        const el = editor.view.nodeDOM(pos);
        if (!(el instanceof HTMLElement)) return;
        const box = (el.querySelector('[data-layout-object="image"]') as HTMLElement | null) ?? el;
        const wrap = node.attrs.wrap;
        if (node.type.name === 'image' && (wrap === 'behind' || wrap === 'in-front')) return;
        const r = box.getBoundingClientRect();
        const marginBottom = parseFloat(getComputedStyle(box).marginBottom) || 0;
        const top = (r.top - origin.top) / scale;
        blocks.push({ pos, top, bottom: top + r.height / scale + marginBottom, pageBreak: node.type.name === 'pageBreak' });
      });
      const result = computeBlockBoundaries(blocks, m);
      setDecorations(flowDecorations(result.boundaries, PAGE_FLOW_SPACER_CLASS));
      options.onFlow(result);
      const pages = pageBoxes(result.pageCount, m);
      const resolved: Record<string, ResolvedDrawing> = {};
      const inputs = drawingInputs(editor, dom.getBoundingClientRect(), m);
      if (inputs.length) for (const d of resolveDrawings(inputs, pages)) resolved[d.objectId] = d;
      options.onDrawings({ drawings: resolved, pages });
    }
    dom.dispatchEvent(new CustomEvent(DRAWING_LAYOUT_EVENT));
    requestAnimationFrame(() => requestAnimationFrame(() => (suspended = false)));
  };

  const request = (reason: string) => {
    const gen = ++generation;
    cancelAnimationFrame(frame);
    if (reason === 'document-transaction') queueMicrotask(() => pass(gen));
    else frame = requestAnimationFrame(() => pass(gen));
  };

  const resize = typeof ResizeObserver === 'function'
    ? new ResizeObserver(() => {
        const width = dom.offsetWidth;
        if (suspended || width === lastWidth) return;
        lastWidth = width;
        request('container-width');
      })
    : null;
  resize?.observe(dom);
  const onResource = (e: Event) => {
    if (e.target instanceof HTMLImageElement) request('image-resource');
  };
  dom.addEventListener('load', onResource, true);
  dom.addEventListener('error', onResource, true);
  const fonts = typeof document !== 'undefined' ? document.fonts : undefined;
  const onFonts = () => request('font-resource');
  fonts?.addEventListener?.('loadingdone', onFonts);
  fonts?.ready?.then(() => !destroyed && request('fonts-ready'));
  request('start');

  return {
    request,
    updateOptions(next) {
      options = { ...options, ...next };
      request('layout-options');
    },
    clearCache() {},
    destroy() {
      destroyed = true;
      generation++;
      cancelAnimationFrame(frame);
      resize?.disconnect();
      dom.removeEventListener('load', onResource, true);
      dom.removeEventListener('error', onResource, true);
      fonts?.removeEventListener?.('loadingdone', onFonts);
    },
  };
}
