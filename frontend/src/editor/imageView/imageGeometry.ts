// Pure maths of the image view: display mode, sizes, move, resize, rotation,
// crop and the wrap contour. The React view only feeds pointer numbers in.
import { PT_PER_PX, PX_PER_PT } from '../../document/imageRecord';

export type ImageMode = 'inline-floating' | 'floated' | 'translated' | 'inline';
export type Handle = 'n' | 's' | 'e' | 'w' | 'nw' | 'ne' | 'sw' | 'se';
export type ImageAttrMap = Record<string, unknown>;

export interface Size {
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

export const MIN_WIDTH = 60;
export const MIN_HEIGHT = 40;
export const SIDE_WRAPS = ['square', 'tight', 'through'];
export const CONTOUR_WRAPS = ['tight', 'through'];

export const DEFAULT_OCTAGON: Point[] = [
  { x: 8, y: 0 },
  { x: 92, y: 0 },
  { x: 100, y: 18 },
  { x: 96, y: 82 },
  { x: 84, y: 100 },
  { x: 12, y: 100 },
  { x: 0, y: 82 },
  { x: 4, y: 16 },
];

export const CONTOUR_PRESETS: Record<'rectangle' | 'octagon' | 'diamond', Point[]> = {
  rectangle: [
    { x: 0, y: 0 },
    { x: 100, y: 0 },
    { x: 100, y: 100 },
    { x: 0, y: 100 },
  ],
  octagon: DEFAULT_OCTAGON,
  diamond: [
    { x: 50, y: 0 },
    { x: 100, y: 50 },
    { x: 50, y: 100 },
    { x: 0, y: 50 },
  ],
};

const num = (v: unknown, fallback = 0): number => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const str = (v: unknown, fallback = ''): string => (typeof v === 'string' && v ? v : fallback);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
export const round2 = (v: number) => Math.round(v * 100) / 100;

export function wrapOf(attrs: ImageAttrMap): string {
  return str(attrs.wrap, 'inline');
}

export function placementKindOf(attrs: ImageAttrMap): string {
  return str(attrs.placementKind, wrapOf(attrs) === 'inline' ? 'inline' : 'anchored');
}

export function isAnchored(attrs: ImageAttrMap): boolean {
  return placementKindOf(attrs) === 'anchored' && wrapOf(attrs) !== 'inline';
}

export function imageMode(attrs: ImageAttrMap, inlineNode: boolean): ImageMode {
  const wrap = wrapOf(attrs);
  const anchored = placementKindOf(attrs) === 'anchored';
  if (inlineNode && anchored && SIDE_WRAPS.includes(wrap)) return 'inline-floating';
  if (SIDE_WRAPS.includes(wrap) || wrap === 'top-bottom') return 'floated';
  if (anchored && wrap !== 'inline') return 'translated';
  return 'inline';
}

export function floatSide(attrs: ImageAttrMap): 'left' | 'right' {
  if (attrs.wrapSide === 'left') return 'right';
  if (attrs.wrapSide === 'right') return 'left';
  const side = str(attrs.float) || str(attrs.horizontalAlign) || 'left';
  return side === 'right' ? 'right' : 'left';
}

export function imageZIndex(attrs: ImageAttrMap): number {
  const z = attrs.zIndex;
  if (typeof z === 'number' && Number.isFinite(z)) return z;
  const wrap = wrapOf(attrs);
  return wrap === 'in-front' ? 12 : wrap === 'behind' ? 0 : 1;
}

export function parseContour(json: unknown): Point[] {
  try {
    const raw: unknown = JSON.parse(typeof json === 'string' && json ? json : '[]');
    if (Array.isArray(raw)) {
      const points = raw
        .filter((p): p is Point => !!p && Number.isFinite(p.x) && Number.isFinite(p.y))
        .map((p) => ({ x: clamp(p.x, 0, 100), y: clamp(p.y, 0, 100) }));
      if (points.length >= 3) return points;
    }
  } catch {
    // A broken contour falls back to the default shape.
  }
  return DEFAULT_OCTAGON.map((p) => ({ ...p }));
}

export function hasContour(json: unknown): boolean {
  try {
    const raw: unknown = JSON.parse(typeof json === 'string' && json ? json : '[]');
    return Array.isArray(raw) && raw.filter((p) => p && Number.isFinite(p.x) && Number.isFinite(p.y)).length >= 3;
  } catch {
    return false;
  }
}

export const contourJson = (points: Point[]) => JSON.stringify(points.map((p) => ({ x: round2(p.x), y: round2(p.y) })));

function polygonCss(points: Point[]): string {
  return `polygon(${points.map((p) => `${p.x}% ${p.y}%`).join(', ')})`;
}

// The wrapper's style for the display mode (px; distances are points).
export function modeStyle(attrs: ImageAttrMap, mode: ImageMode): Record<string, string | number> {
  const x = num(attrs.x);
  const y = num(attrs.y);
  const d = (key: string) => num(attrs[key]) * PX_PER_PT;
  const side = floatSide(attrs);
  const style: Record<string, string | number> = { zIndex: imageZIndex(attrs) };
  if (mode === 'inline-floating') {
    style.position = 'absolute';
    style.top = `${y + d('distanceTopPt')}px`;
    if (side === 'right') style.right = `${-x + d('distanceRightPt')}px`;
    else style.left = `${x + d('distanceLeftPt')}px`;
  } else if (mode === 'floated') {
    style.float = side;
    style.marginTop = `${y + d('distanceTopPt')}px`;
    style.marginBottom = `${d('distanceBottomPt')}px`;
    if (side === 'right') style.marginRight = `${-x + d('distanceRightPt')}px`;
    else style.marginLeft = `${x + d('distanceLeftPt')}px`;
    if (CONTOUR_WRAPS.includes(wrapOf(attrs)) && hasContour(attrs.wrapPolygon)) style.shapeOutside = polygonCss(parseContour(attrs.wrapPolygon));
  } else if (mode === 'translated') {
    style.transform = `translate(${x}px, ${y}px)`;
  }
  return style;
}

export interface Crop {
  top: number;
  right: number;
  bottom: number;
  left: number;
  scaleX: number;
  scaleY: number;
}

export function cropOf(attrs: ImageAttrMap): Crop {
  const c = (key: string) => clamp(num(attrs[key]), 0, 49);
  const top = c('cropTop');
  const right = c('cropRight');
  const bottom = c('cropBottom');
  const left = c('cropLeft');
  return { top, right, bottom, left, scaleX: Math.max(0.02, 1 - (left + right) / 100), scaleY: Math.max(0.02, 1 - (top + bottom) / 100) };
}

// The img inside its crop frame of width × height.
export function imgStyle(attrs: ImageAttrMap, width: number, height: number): Record<string, string> {
  const c = cropOf(attrs);
  const transform = `rotate(${num(attrs.rotationDeg)}deg) scaleX(${attrs.flipHorizontal ? -1 : 1}) scaleY(${attrs.flipVertical ? -1 : 1})`;
  if (!(width > 0 && height > 0)) return { transform, height: 'auto' };
  return {
    position: 'absolute',
    left: `${(-width * c.left) / 100 / c.scaleX}px`,
    top: `${(-height * c.top) / 100 / c.scaleY}px`,
    width: `${width / c.scaleX}px`,
    height: `${height / c.scaleY}px`,
    transform,
  };
}

export function captionLine(attrs: ImageAttrMap, ordinal: number): string {
  const text = str(attrs.captionText);
  if (!text) return '';
  const n = num(attrs.captionNumber) > 0 ? num(attrs.captionNumber) : ordinal;
  return `${str(attrs.captionLabel, 'Figura')}${n > 0 ? ` ${n}` : ''}: ${text}`;
}

export function fitSize(size: Size, box: Size, keepAspect: boolean): Size {
  let width = Math.max(MIN_WIDTH, size.width);
  let height = Math.max(MIN_HEIGHT, size.height);
  if (keepAspect) {
    const k = Math.min(1, box.width / width, box.height / height);
    width *= k;
    height *= k;
  } else {
    width = Math.min(width, box.width);
    height = Math.min(height, box.height);
  }
  return { width: Math.round(width), height: Math.round(height) };
}

export function contentBox(width: number, height: number): Size {
  return { width: Math.max(60, width), height: Math.max(40, height) };
}

export function sizeAttrs(size: Size): ImageAttrMap {
  return { width: size.width, height: size.height, widthPt: round2(size.width * PT_PER_PX), heightPt: round2(size.height * PT_PER_PX) };
}

export function offsetAttrs(x: number, y: number): ImageAttrMap {
  const rx = Math.round(x);
  const ry = Math.round(y);
  return { x: rx, y: ry, horizontalOffsetPt: round2(x * PT_PER_PX), verticalOffsetPt: round2(y * PT_PER_PX) };
}

// After the image loads: the size to show, and the attributes to write when
// they differ from the stored ones (null when nothing changes).
export function loadedSizeAttrs(attrs: ImageAttrMap, natural: Size | null, box: Size): ImageAttrMap | null {
  const source = natural && natural.width > 0 && natural.height > 0 ? natural : null;
  const base = source ?? { width: 400, height: 300 };
  const ratio = source ? source.height / source.width : 0.75;
  const width = num(attrs.width) > 0 ? num(attrs.width) : base.width;
  const height = num(attrs.height) > 0 ? num(attrs.height) : width * ratio;
  const fitted = fitSize({ width, height }, box, true);
  if (fitted.width === attrs.width && fitted.height === attrs.height) return null;
  return {
    ...sizeAttrs(fitted),
    originalWidthPx: source ? source.width : fitted.width,
    originalHeightPx: source ? source.height : fitted.height,
  };
}

export interface ResizeStart {
  width: number;
  height: number;
  x: number;
  y: number;
}

export interface ResizeOptions {
  keepAspect: boolean;
  fromCentre?: boolean;
}

// Edge handles change one side, corners both; with the ratio kept the axis
// moved further decides. Left and top handles move the position by the change.
export function resizeBox(start: ResizeStart, handle: Handle, dx: number, dy: number, options: ResizeOptions): ResizeStart {
  const k = options.fromCentre ? 2 : 1;
  const sx = handle.includes('e') ? 1 : handle.includes('w') ? -1 : 0;
  const sy = handle.includes('s') ? 1 : handle.includes('n') ? -1 : 0;
  let width = start.width + sx * dx * k;
  let height = start.height + sy * dy * k;
  const corner = sx !== 0 && sy !== 0;
  if (corner && options.keepAspect && start.width > 0 && start.height > 0) {
    const ratio = start.height / start.width;
    if (Math.abs(dx) >= Math.abs(dy)) height = width * ratio;
    else width = height / ratio;
  }
  width = Math.max(MIN_WIDTH, width);
  height = Math.max(MIN_HEIGHT, height);
  const dw = width - start.width;
  const dh = height - start.height;
  let x = start.x;
  let y = start.y;
  if (options.fromCentre) {
    x -= dw / 2;
    y -= dh / 2;
  } else {
    if (sx < 0) x -= dw;
    if (sy < 0) y -= dh;
  }
  return { width, height, x, y };
}

export function normalizeAngle(deg: number): number {
  const r = deg % 360;
  return r < 0 ? r + 360 : r;
}

// Rotation follows the pointer's angle around the centre from where the drag began.
export function rotationFromPointer(centre: Point, startPointer: Point, pointer: Point, startRotation: number, snap: boolean): number {
  const angle = (p: Point) => (Math.atan2(p.y - centre.y, p.x - centre.x) * 180) / Math.PI;
  let deg = startRotation + angle(pointer) - angle(startPointer);
  if (snap) deg = Math.round(deg / 15) * 15;
  return normalizeAngle(deg);
}

export interface KeyInput {
  key: string;
  altKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
}

export type KeyboardChange = { rotateBy: number } | { dxPt: number; dyPt: number } | null;

export function keyboardChange(e: KeyInput): KeyboardChange {
  if (e.altKey && (e.key === 'ArrowLeft' || e.key === 'ArrowRight')) return { rotateBy: e.key === 'ArrowLeft' ? -15 : 15 };
  const step = e.ctrlKey || e.metaKey ? 0.25 : 1;
  switch (e.key) {
    case 'ArrowLeft':
      return { dxPt: -step, dyPt: 0 };
    case 'ArrowRight':
      return { dxPt: step, dyPt: 0 };
    case 'ArrowUp':
      return { dxPt: 0, dyPt: -step };
    case 'ArrowDown':
      return { dxPt: 0, dyPt: step };
    default:
      return null;
  }
}

export interface MoveBounds {
  // The image's left without offset, from the content box's left edge.
  baseLeft: number;
  // The image's top without offset, from the top of the surface.
  baseTop: number;
  width: number;
  height: number;
  contentWidth: number;
  // Present on the continuous paged surface.
  pages?: { pageHeight: number; gap: number; marginTop: number; marginBottom: number };
}

export function clampMoveOffset(x: number, y: number, b: MoveBounds): Point {
  const cx = clamp(x, -b.baseLeft, Math.max(-b.baseLeft, b.contentWidth - b.width - b.baseLeft));
  if (!b.pages) return { x: cx, y };
  const { pageHeight, gap, marginTop, marginBottom } = b.pages;
  const pitch = pageHeight + gap;
  const top = b.baseTop + y;
  const page = Math.max(0, Math.floor(top / pitch));
  const bandTop = page * pitch + marginTop;
  const bandBottom = page * pitch + pageHeight - marginBottom;
  const cy = clamp(top, bandTop, Math.max(bandTop, bandBottom - b.height)) - b.baseTop;
  return { x: cx, y: cy };
}

// Attributes written before the wrap command: a contour wrap needs a contour.
export function wrapChangeAttrs(attrs: ImageAttrMap, wrap: string): ImageAttrMap {
  if (CONTOUR_WRAPS.includes(wrap) && !hasContour(attrs.wrapPolygon)) return { wrapPolygon: contourJson(DEFAULT_OCTAGON) };
  return {};
}

export function resetSizeAttrs(attrs: ImageAttrMap): ImageAttrMap {
  const width = num(attrs.originalWidthPx) > 0 ? num(attrs.originalWidthPx) : num(attrs.width);
  const height = num(attrs.originalHeightPx) > 0 ? num(attrs.originalHeightPx) : num(attrs.height);
  return sizeAttrs({ width, height });
}

// The size fields of the layout dialog (points); the other side follows the
// ratio when the aspect is locked.
export function sizeFromPoints(attrs: ImageAttrMap, side: 'width' | 'height', valuePt: number): ImageAttrMap {
  const wPt = num(attrs.widthPt);
  const hPt = num(attrs.heightPt);
  const locked = attrs.lockAspectRatio !== false;
  let widthPt = wPt;
  let heightPt = hPt;
  if (side === 'width') {
    widthPt = Math.max(45, valuePt);
    if (locked) heightPt = widthPt * (wPt > 0 && hPt > 0 ? hPt / wPt : 0.75);
  } else {
    heightPt = Math.max(30, valuePt);
    if (locked) widthPt = heightPt * (wPt > 0 && hPt > 0 ? wPt / hPt : 1.33);
  }
  return {
    widthPt: round2(widthPt),
    heightPt: round2(heightPt),
    width: Math.round(widthPt * PX_PER_PT),
    height: Math.round(heightPt * PX_PER_PT),
  };
}

export function clampCrop(value: number): number {
  return clamp(Number.isFinite(value) ? value : 0, 0, 49);
}

export function moveVertex(points: Point[], index: number, to: Point): Point[] {
  return points.map((p, i) => (i === index ? { x: clamp(to.x, 0, 100), y: clamp(to.y, 0, 100) } : p));
}

export function removeVertex(points: Point[], index: number): Point[] {
  return points.length > 3 ? points.filter((_, i) => i !== index) : points;
}

export function insertVertex(points: Point[], afterIndex: number, at: Point): Point[] {
  const out = points.slice();
  out.splice(afterIndex + 1, 0, { x: clamp(at.x, 0, 100), y: clamp(at.y, 0, 100) });
  return out;
}

export const WRAP_GLYPHS: Record<string, string> = {
  inline: '↔',
  square: '▢',
  tight: '⊟',
  through: '⊠',
  'top-bottom': '▭',
  behind: '⤵',
  'in-front': '⤴',
};
