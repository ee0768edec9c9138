// Anchored drawings of the editor on the flowed pages: their inputs read
// from the rendered anchors, the breaks they force, and the wrap proxies
// that reserve their exclusions in the text.
import type { Node as PMNode } from '@tiptap/pm/model';
import type { Decoration, EditorView } from '@tiptap/pm/view';
import type { DrawingInput, PageBox, ResolvedDrawing } from '../../document/layoutModel';
import { imageProxyStyle } from '../../document/printHtml';
import { exclusionDecoration } from '../extensions/pageFlow';
import type { FlowMetrics } from './surfaceModel';

const PT = 72 / 96;
const WRAPS = new Set(['square', 'tight', 'through', 'top-bottom']);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : Number(v) || 0);

export interface DrawingAnchor {
  objectId: string;
  wrap: string;
  polygon: string;
  // Top-level block that moves when the drawing needs a page advance.
  blockPos: number;
  // Block holding the drawing (the image itself at top level).
  anchorPos: number;
  cellBounds?: { left: number; right: number };
}

export function isAnchoredDrawing(node: PMNode): boolean {
  if (node.type.name !== 'image' && node.type.name !== 'inlineImage') return false;
  const wrap = node.attrs.wrap;
  return !!wrap && wrap !== 'inline' && node.attrs.placementKind === 'anchored';
}

// Per top-level block, by node identity: a key changes one block.
const blockHasDrawings = new WeakMap<PMNode, boolean>();

function holdsAnchoredDrawing(node: PMNode): boolean {
  let found = isAnchoredDrawing(node);
  node.descendants((child) => {
    if (found) return false;
    if (isAnchoredDrawing(child)) found = true;
    return !child.isTextblock || child.childCount > 0;
  });
  return found;
}

export function hasAnchoredDrawings(doc: PMNode): boolean {
  for (let i = 0; i < doc.childCount; i++) {
    const node = doc.child(i);
    let found = blockHasDrawings.get(node);
    if (found === undefined) blockHasDrawings.set(node, (found = holdsAnchoredDrawing(node)));
    if (found) return true;
  }
  return false;
}

export function pageBoxes(count: number, m: FlowMetrics): PageBox[] {
  return Array.from({ length: Math.max(1, count) }, (_, index) => ({ index, top: index * (m.pageHeight + m.gap), width: m.pageWidth, height: m.pageHeight, margins: m.margins }));
}

export function collectDrawings(view: EditorView, m: FlowMetrics, scale: number): { inputs: DrawingInput[]; anchors: DrawingAnchor[] } {
  const origin = (view.dom as HTMLElement).getBoundingClientRect();
  const px = (v: number) => v / scale;
  const inputs: DrawingInput[] = [];
  const anchors: DrawingAnchor[] = [];
  const doc = view.state.doc;
  doc.descendants((node, pos) => {
    if (!isAnchoredDrawing(node)) return;
    const nodeEl = view.nodeDOM(pos);
    if (!(nodeEl instanceof HTMLElement)) return;
    const el = nodeEl.matches('[data-layout-object="image"]') ? nodeEl : (nodeEl.querySelector<HTMLElement>('[data-layout-object="image"]') ?? nodeEl);
    const a = node.attrs;
    const textAnchor = el.parentElement?.closest<HTMLElement>('p,h1,h2,h3,h4,h5,h6,li') ?? null;
    const anchorEl = textAnchor ?? el;
    const portal = el.matches('[data-drawing-anchor="collapsed"]') || nodeEl.matches('[data-drawing-anchor="collapsed"]');
    const r = anchorEl.getBoundingClientRect();
    const dx = textAnchor || portal ? 0 : num(a.x);
    const dy = textAnchor || portal ? 0 : num(a.y);
    const top = px(r.top - origin.top) - dy + m.margins.top;
    const bottom = px(r.bottom - origin.top) - dy + m.margins.top;
    const left = px(r.left - origin.left) - dx + m.margins.left;
    const right = px(r.right - origin.left) - dx + m.margins.left;
    const cell = el.closest('td,th');
    const cellRect = cell?.getBoundingClientRect();
    const cellBounds = cellRect ? { left: px(cellRect.left - origin.left) + m.margins.left, right: px(cellRect.right - origin.left) + m.margins.left } : undefined;
    const $pos = doc.resolve(pos);
    const objectId = String(a.objectId ?? '').trim() || `pos-${pos}`;
    const wrap = WRAPS.has(a.wrap) ? (a.wrap as DrawingInput['wrap']) : 'none';
    inputs.push({
      objectId,
      widthPt: num(a.width) * PT,
      heightPt: num(a.height) * PT,
      rotationDeg: num(a.rotationDeg),
      horizontal: { relativeTo: 'character', offsetPt: num(a.x) * PT },
      vertical: { relativeTo: 'paragraph', offsetPt: num(a.y) * PT },
      wrap,
      wrapSide: a.wrapSide === 'left' || a.wrapSide === 'right' ? a.wrapSide : 'bothSides',
      behindText: a.wrap === 'behind',
      distances: { top: num(a.distanceTopPt), right: num(a.distanceRightPt), bottom: num(a.distanceBottomPt), left: num(a.distanceLeftPt) },
      zIndex: typeof a.zIndex === 'number' ? a.zIndex : undefined,
      allowOverlap: typeof a.allowOverlap === 'boolean' ? a.allowOverlap : undefined,
      anchor: { paragraphTop: top, paragraphBottom: bottom, paragraphLeft: left, paragraphRight: right, lineTop: top, lineBottom: bottom, lineLeft: left, lineRight: right },
      ...(cellBounds ? { cellBounds } : {}),
    });
    anchors.push({
      objectId,
      wrap: String(a.wrap),
      polygon: String(a.wrapPolygon ?? ''),
      blockPos: $pos.depth === 0 ? pos : $pos.before(1),
      anchorPos: $pos.depth === 0 ? pos : $pos.before($pos.depth),
      ...(cellBounds ? { cellBounds } : {}),
    });
  });
  return { inputs, anchors };
}

export function forcedBreaks(resolved: ResolvedDrawing[], anchors: DrawingAnchor[]): Set<number> {
  const out = new Set<number>();
  resolved.forEach((d, i) => {
    if (d.needsPageAdvance) out.add(anchors[i].blockPos);
  });
  return out;
}

// Where a drawing's proxy goes: the start of the text block it sits in, or
// of the text block right after a block picture.
export function proxyPosition(doc: PMNode, anchorPos: number): number | null {
  if (anchorPos < 0 || anchorPos >= doc.content.size) return null;
  const node = doc.nodeAt(anchorPos);
  if (!node) return null;
  if (node.isTextblock) return anchorPos + 1;
  if (node.type.name !== 'image') return null;
  const after = anchorPos + node.nodeSize;
  const next = after < doc.content.size ? doc.nodeAt(after) : null;
  return next?.isTextblock ? after + 1 : null;
}

export interface ExclusionProxy {
  pos: number;
  objectId: string;
  style: string[];
}

export function exclusionProxies(doc: PMNode, resolved: ResolvedDrawing[], anchors: DrawingAnchor[], m: FlowMetrics): ExclusionProxy[] {
  const out: ExclusionProxy[] = [];
  resolved.forEach((d, i) => {
    const ex = d.exclusion;
    if (!ex) return;
    const anchor = anchors[i];
    const pos = proxyPosition(doc, anchor.anchorPos);
    if (pos === null) return;
    const edges = anchor.cellBounds ?? { left: m.margins.left, right: m.pageWidth - m.margins.right };
    out.push({ pos, objectId: d.objectId, style: imageProxyStyle(ex, anchor.wrap, anchor.polygon, edges) });
  });
  return out;
}

export function proxyDecorations(proxies: ExclusionProxy[]): Decoration[] {
  return proxies.map((p) => exclusionDecoration(p.pos, p.objectId, p.style));
}
