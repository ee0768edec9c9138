// Slide canvas geometry in percent of the slide: default frames, drags
// (move, resize, rotate), selection, marquee, insertion frames and text
// sizes. The slide is 16:9, so one percent across is 16/9 of one down.
import type { Block } from '../../document/types';
import { normalizeFrame, type BlockFrame } from '../presentationState';
import type { BlockEntry, Slide, SlideLayout } from '../slideModel';

export const SLIDE_ASPECT = 16 / 9;
export const REFERENCE_WIDTH_PX = 1280;
// Geometry of a frame whose height is not stored (text grows with content).
export const FALLBACK_HEIGHT = 10;

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));
const round2 = (value: number) => Math.round(value * 100) / 100;

// ---- text sizes ----

const PX_PER_UNIT: Record<string, number> = { px: 1, pt: 96 / 72, pc: 16, in: 96, cm: 96 / 2.54, mm: 96 / 25.4 };

// A CSS size as container-width units against the 1280 px reference slide.
export function toContainerUnits(size: string | number | undefined): string | undefined {
  if (size === undefined || size === '') return undefined;
  const match = /^\s*(-?\d*\.?\d+)\s*(px|pt|pc|in|cm|mm)?\s*$/i.exec(String(size));
  if (!match) return undefined;
  const px = Number(match[1]) * PX_PER_UNIT[(match[2] ?? 'px').toLowerCase()];
  return `${((px / REFERENCE_WIDTH_PX) * 100).toFixed(4)}cqw`;
}

// Largest font size between max(7, 0.34 × authored) and authored that fits,
// found by 12 halvings.
export function fitFontSize(authored: number, fits: (size: number) => boolean): { size: number; state: 'authored' | 'reduced' } {
  if (fits(authored)) return { size: authored, state: 'authored' };
  let low = Math.max(7, 0.34 * authored);
  let high = authored;
  // Text drawn smaller than the floor (a thumbnail) is never enlarged.
  if (low >= high) return { size: authored, state: 'authored' };
  for (let i = 0; i < 12; i++) {
    const mid = (low + high) / 2;
    if (fits(mid)) low = mid;
    else high = mid;
  }
  return { size: low, state: authored - low > 0.25 ? 'reduced' : 'authored' };
}

// ---- roles and default frames ----

export type BlockRole = 'title' | 'subtitle' | 'media' | 'body';

export function blockRole(slide: Slide, entry: BlockEntry): BlockRole {
  if (entry === slide.titleEntry || entry.id === slide.titleEntry?.id) return 'title';
  if (entry === slide.subtitleEntry || entry.id === slide.subtitleEntry?.id) return 'subtitle';
  return entry.block.type === 'image' || entry.block.type === 'table' ? 'media' : 'body';
}

type Box = [x: number, y: number, width: number, height: number];
interface TemplateFrames {
  title: Box;
  subtitle: Box;
  media: Box;
  body: [x: number, firstY: number, width: number];
}

const TEMPLATE_FRAMES: Record<string, TemplateFrames> = {
  blank: { title: [8, 12, 74, 15], subtitle: [8, 29, 64, 9], media: [56, 30, 36, 44], body: [8, 34, 70] },
  'clean-light': { title: [11, 17, 60, 17], subtitle: [11, 37, 50, 8], media: [67, 18, 25, 65], body: [11, 49, 48] },
  midnight: { title: [9, 19, 62, 18], subtitle: [9, 40, 52, 8], media: [67, 18, 25, 64], body: [9, 51, 50] },
  'academic-indigo': { title: [11, 20, 63, 17], subtitle: [11, 40, 54, 8], media: [72, 22, 19, 58], body: [11, 51, 55] },
  'research-emerald': { title: [9, 18, 53, 18], subtitle: [9, 39, 46, 8], media: [61, 20, 31, 61], body: [9, 50, 47] },
  'executive-slate': { title: [9, 17, 54, 18], subtitle: [9, 39, 48, 8], media: [66, 10, 27, 80], body: [9, 50, 48] },
  'editorial-violet': { title: [10, 21, 58, 19], subtitle: [10, 44, 50, 8], media: [67, 17, 25, 66], body: [10, 55, 51] },
};

const box = ([x, y, width, height]: Box, zIndex: number): BlockFrame => ({ x, y, width, height, zIndex });

export interface DefaultFrameInput {
  role: BlockRole;
  block: Block;
  template: string;
  layout: SlideLayout;
  // Position among the slide's entries and among its content entries.
  entryPosition: number;
  contentPosition: number;
}

export function defaultFrame({ role, block, template, layout, entryPosition, contentPosition }: DefaultFrameInput): BlockFrame {
  const frames = TEMPLATE_FRAMES[template] ?? TEMPLATE_FRAMES.blank;
  const z = 10 + entryPosition;
  if (role === 'title') {
    if (layout !== 'titleOnly') return box(frames.title, z);
    if (!TEMPLATE_FRAMES[template] || template === 'blank') return box([9, 37, 78, 18], z);
    const [x, , width, height] = frames.title;
    return box([Math.max(8, x), 37, Math.max(70, width), height], z);
  }
  if (role === 'subtitle') return box(frames.subtitle, z);
  if (role === 'media') {
    if (block.type === 'table' || layout === 'tableFocus') return box([10, 31, 80, 52], z);
    if (layout === 'mediaOnly') return box([12, 18, 76, 64], z);
    return box(frames.media, z);
  }
  if (block.type === 'component') return box([12, Math.min(60, 30 + 6 * contentPosition), 60, 40], z);
  const [x, firstY, width] = (template === 'blank' || !TEMPLATE_FRAMES[template]) && layout === 'mediaRight' ? [8, 40, 43] : frames.body;
  return box([x, Math.min(78, firstY + 12 * contentPosition), width, 10], z);
}

// Every entry of a slide with the frame it is drawn at, in drawing order
// (z-index, then entry order).
export interface PlacedEntry {
  entry: BlockEntry;
  role: BlockRole;
  frame: BlockFrame;
  stored: boolean;
}

export function placeEntries(slide: Slide, template: string): PlacedEntry[] {
  const placed = slide.entries
    .filter((entry) => entry.block.type !== 'pageBreak')
    .map((entry, entryPosition): PlacedEntry => {
      const role = blockRole(slide, entry);
      const contentPosition = slide.contentEntries.findIndex((e) => e.id === entry.id);
      const frame = entry.frame ?? defaultFrame({ role, block: entry.block, template, layout: slide.layout, entryPosition, contentPosition: Math.max(0, contentPosition) });
      return { entry, role, frame, stored: !!entry.frame };
    });
  return placed.map((p, i) => ({ p, i })).sort((a, b) => (a.p.frame.zIndex ?? 0) - (b.p.frame.zIndex ?? 0) || a.i - b.i).map(({ p }) => p);
}

// ---- dragging ----

export interface Delta {
  dx: number;
  dy: number;
}

const heightOf = (frame: BlockFrame) => frame.height ?? FALLBACK_HEIGHT;

// Moves a frame by the delta, never letting it leave the slide further than
// it already did.
export function moveFrame(frame: BlockFrame, { dx, dy }: Delta): BlockFrame {
  const maxX = Math.max(100 - frame.width, frame.x);
  const maxY = Math.max(100 - heightOf(frame), frame.y);
  return {
    ...frame,
    x: round2(clamp(frame.x + dx, Math.min(0, frame.x), maxX)),
    y: round2(clamp(frame.y + dy, Math.min(0, frame.y), maxY)),
  };
}

export function moveFrames(frames: Record<string, BlockFrame>, delta: Delta): Record<string, BlockFrame> {
  return Object.fromEntries(Object.entries(frames).map(([id, frame]) => [id, moveFrame(frame, delta)]));
}

const toRadians = (degrees: number) => (degrees * Math.PI) / 180;

// Resizes along the block's own (rotated) axes; the top-left corner stays
// where it is on screen. Works in slide units of 16 × 9 so angles are true.
export function resizeFrame(frame: BlockFrame, { dx, dy }: Delta): BlockFrame {
  const W = 16;
  const H = 9;
  const angle = toRadians(frame.rotation ?? 0);
  const cos = Math.cos(angle);
  const sin = Math.sin(angle);
  const px = (dx * W) / 100;
  const py = (dy * H) / 100;
  const du = px * cos + py * sin;
  const dv = -px * sin + py * cos;
  const w0 = (frame.width * W) / 100;
  const h0 = (heightOf(frame) * H) / 100;
  const width = clamp(frame.width + (du / W) * 100, 8, 100);
  const height = clamp(heightOf(frame) + (dv / H) * 100, 4, 100);
  const w1 = (width * W) / 100;
  const h1 = (height * H) / 100;
  // The centre moves by the rotated half of the size change.
  const hw = (w1 - w0) / 2;
  const hh = (h1 - h0) / 2;
  const cx = (frame.x * W) / 100 + w0 / 2 + hw * cos - hh * sin;
  const cy = (frame.y * H) / 100 + h0 / 2 + hw * sin + hh * cos;
  return { ...frame, x: round2(((cx - w1 / 2) / W) * 100), y: round2(((cy - h1 / 2) / H) * 100), width: round2(width), height: round2(height) };
}

// Signed change between two pointer angles (degrees), the short way round.
export function angleStep(from: number, to: number): number {
  let step = (to - from) % 360;
  if (step > 180) step -= 360;
  if (step <= -180) step += 360;
  return step;
}

export function pointerAngle(centre: { x: number; y: number }, pointer: { x: number; y: number }): number {
  return (Math.atan2(pointer.y - centre.y, pointer.x - centre.x) * 180) / Math.PI;
}

// The turn every selected block gets: the grabbed block's start rotation
// plus the accumulated angle, snapped to 15° with Shift, within ±360°.
export function rotationTurn(startRotation: number, accumulated: number, snap: boolean): number {
  let target = startRotation + accumulated;
  if (snap) target = Math.round(target / 15) * 15;
  target = clamp(target, -360, 360);
  return target - startRotation;
}

export function rotateFrames(frames: Record<string, BlockFrame>, turn: number): Record<string, BlockFrame> {
  return Object.fromEntries(Object.entries(frames).map(([id, frame]) => [id, { ...frame, rotation: clamp((frame.rotation ?? 0) + turn, -360, 360) }]));
}

// A single moved block dragged past the slide's bottom or top edge goes to
// the neighbouring slide.
export const SLIDE_HOP_PX = 16;

export function slideHop(pointerY: number, slideTop: number, slideBottom: number, slide: number, slideCount: number): { slide: number; y: number } | undefined {
  if (pointerY > slideBottom + SLIDE_HOP_PX && slide < slideCount) return { slide: slide + 1, y: 4 };
  if (pointerY < slideTop - SLIDE_HOP_PX && slide > 1) return { slide: slide - 1, y: 86 };
  return undefined;
}

export const DRAG_THRESHOLD_PX = 4;

// ---- selection ----

export interface Selection {
  primary: string | null;
  ids: string[];
}

export interface ClickModifiers {
  toggle?: boolean; // Command or Control
  range?: boolean; // Shift
}

export function selectByClick(order: string[], current: Selection, clicked: string, { toggle, range }: ClickModifiers): Selection {
  if (range && current.primary && order.includes(current.primary)) {
    const a = order.indexOf(current.primary);
    const b = order.indexOf(clicked);
    const run = order.slice(Math.min(a, b), Math.max(a, b) + 1);
    const ids = toggle ? [...current.ids, ...run.filter((id) => !current.ids.includes(id))] : run;
    return { primary: current.primary, ids };
  }
  if (toggle) {
    if (current.ids.includes(clicked)) {
      const ids = current.ids.filter((id) => id !== clicked);
      return { primary: current.primary === clicked ? (ids[ids.length - 1] ?? null) : current.primary, ids };
    }
    return { primary: clicked, ids: [...current.ids, clicked] };
  }
  return { primary: clicked, ids: [clicked] };
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function rectFromPoints(a: { x: number; y: number }, b: { x: number; y: number }): Rect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
}

const intersects = (a: Rect, b: Rect) => a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;

// Blocks without a stored frame are caught where they are drawn.
export function selectByMarquee(placed: PlacedEntry[], marquee: Rect, current: Selection, additive: boolean): Selection {
  const hit = placed.filter((p) => intersects(marquee, { ...p.frame, height: heightOf(p.frame) })).map((p) => p.entry.id);
  const ids = additive ? [...current.ids, ...hit.filter((id) => !current.ids.includes(id))] : hit;
  return { primary: hit[0] ?? (additive ? current.primary : null), ids };
}

// ---- new blocks ----

function keepInside(frame: BlockFrame): BlockFrame {
  const width = clamp(frame.width, 8, 100);
  const height = clamp(heightOf(frame), 4, 100);
  return normalizeFrame({ ...frame, width, height, x: clamp(frame.x, 0, 100 - width), y: clamp(frame.y, 0, 100 - height) });
}

// Double click on the empty slide: a text block at the pointer.
export const textAtPointer = (point: { x: number; y: number }, entries: number): BlockFrame => keepInside({ x: point.x, y: point.y, width: 30, height: 9, zIndex: entries + 20 });

// A component dropped from the insert palette, centred on the pointer.
export const componentAtPointer = (point: { x: number; y: number }, entries: number): BlockFrame =>
  keepInside({ x: point.x - 25, y: point.y - 17, width: 50, height: 34, zIndex: entries + 25 });

// The "+" handle: a text block of the same size right under the block.
export const textUnder = (frame: BlockFrame): BlockFrame =>
  keepInside({ x: frame.x, y: frame.y + heightOf(frame) + 3, width: frame.width, height: heightOf(frame), zIndex: (frame.zIndex ?? 0) + 1 });

const MENU_BASE: BlockFrame = { x: 14, y: 16, width: 34, height: 10 };

// Context-menu insertion under the selected block (or a default spot).
export function menuInsertFrame(selected: BlockFrame | undefined, entries: number): BlockFrame {
  const base = selected ?? MENU_BASE;
  return keepInside({
    x: base.x,
    y: base.y + (base.height ?? 8) + 3,
    width: clamp(base.width, 18, 48),
    height: clamp(base.height ?? 10, 6, 82),
    zIndex: (base.zIndex ?? 0) + entries + 1,
  });
}

export type InsertKind = 'text' | 'table' | { componentSize: { width: number; height: number } } | { imageRatio: number };

// Frames for the insert panel's blocks, centred on the pane's insert frame.
export function insertionFrame(insertFrame: BlockFrame, kind: InsertKind): BlockFrame {
  let width: number;
  let height: number;
  if (kind === 'text') [width, height] = [34, 12];
  else if (kind === 'table') [width, height] = [42, 24];
  else if ('componentSize' in kind) [width, height] = [kind.componentSize.width, kind.componentSize.height];
  else {
    const r = kind.imageRatio > 0 && Number.isFinite(kind.imageRatio) ? kind.imageRatio : 1;
    width = Math.max(24, Math.min(insertFrame.width, 42));
    height = (width / r) * SLIDE_ASPECT;
    if (height > 46) {
      height = 46;
      width = (46 * r) / SLIDE_ASPECT;
    }
    width = round2(clamp(width, 12, 58));
    height = round2(clamp(height, 10, 46));
  }
  const cx = insertFrame.x + insertFrame.width / 2;
  const cy = insertFrame.y + heightOf(insertFrame) / 2;
  return normalizeFrame({
    x: clamp(cx - width / 2, 0, 100 - width),
    y: clamp(cy - height / 2, 0, 100 - height),
    width,
    height,
    ...(insertFrame.zIndex !== undefined ? { zIndex: insertFrame.zIndex } : {}),
  });
}

// Items of the right-button menu for what is selected.
export type MenuItem = 'Texto' | 'Imagen' | 'Tabla' | 'Eliminar';

export function contextMenuItems(selected: Block | undefined): MenuItem[] {
  if (!selected) return ['Texto', 'Imagen', 'Tabla'];
  if (selected.type === 'image') return ['Texto', 'Imagen', 'Tabla', 'Eliminar'];
  if (selected.type === 'table') return ['Texto', 'Imagen', 'Eliminar'];
  return ['Texto', 'Imagen', 'Tabla', 'Eliminar'];
}
