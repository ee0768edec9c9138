// Layout model: estimates where blocks fall on pages from their text and
// attributes alone (no browser layout), places anchored drawings with their
// wrap exclusions, and writes table-of-contents page numbers.
import { normalizeImageRecord } from './imageRecord';
import { formatPageNumber, layoutConfig, type LayoutConfig } from './pageGeometry';
import type { Block, ImageBlock, NativeDocument, PageMargins, TextRun } from './types';

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface MeasuredLine {
  start: number;
  end: number;
  rect: Rect;
}

export interface MeasuredBlock {
  blockId: string;
  block: Block;
  lines: MeasuredLine[];
  height: number;
  breakable: boolean;
}

export interface Fragment {
  blockId: string;
  block: Block;
  kind: 'block' | 'page-break';
  rect: { y: number; height: number };
}

export interface LayoutPage {
  index: number;
  rect: Rect;
  contentRect: Rect;
  fragments: Fragment[];
}

export interface PaginationResult {
  config: LayoutConfig;
  pages: LayoutPage[];
}

export type Measurer = (block: Block, config: LayoutConfig) => MeasuredBlock;

const TEXT_TYPES = new Set(['paragraph', 'heading', 'listItem']);

export function breakLines(text: string, perLine: number, lineHeight: number): MeasuredLine[] {
  const lines: MeasuredLine[] = [];
  const push = (start: number, end: number) =>
    lines.push({ start, end, rect: { x: 0, y: lines.length * lineHeight, width: 0, height: lineHeight } });
  if (!text) {
    push(0, 0);
    return lines;
  }
  let a = 0;
  while (a < text.length) {
    const windowEnd = Math.min(text.length, a + perLine);
    const feed = text.indexOf('\n', a);
    if (feed === a) {
      push(a, a + 1);
      a += 1;
      continue;
    }
    if (feed !== -1 && feed <= windowEnd) {
      push(a, feed);
      a = feed + 1;
      continue;
    }
    let end = windowEnd;
    if (windowEnd < text.length) {
      let space = -1;
      for (let i = windowEnd; i > a; i--) {
        const c = text.charCodeAt(i);
        if (c === 32 || c === 9) {
          space = i;
          break;
        }
      }
      if (space > a) end = space + 1;
    }
    push(a, end);
    a = end;
  }
  return lines;
}

function runsText(runs: TextRun[] | undefined): string {
  if (!runs) return '';
  let text = '';
  for (const run of runs) text += run.text ?? '';
  return text;
}

export function columnWidths(given: (number | null)[] | undefined, n: number, available: number): number[] {
  const m = Math.max(24, Math.min(64, Math.floor(available / n)));
  const d = Math.max(m, Math.floor(available / n));
  const widths = Array.from({ length: n }, (_, i) => {
    const w = given?.[i];
    return typeof w === 'number' && w > 0 ? Math.max(m, Math.round(w)) : d;
  });
  const target = Math.max(1, Math.round(available));
  let sum = widths.reduce((a, b) => a + b, 0);
  if (sum === target) return widths;
  for (let i = 0; i < n; i++) widths[i] = Math.max(m, Math.round((widths[i] * target) / sum));
  sum = widths.reduce((a, b) => a + b, 0);
  let diff = target - sum;
  let idle = 0;
  let i = n - 1;
  while (diff !== 0 && idle < n) {
    const step = diff > 0 ? 1 : -1;
    if (widths[i] + step >= m) {
      widths[i] += step;
      diff -= step;
      idle = 0;
    } else {
      idle++;
    }
    i = (i - 1 + n) % n;
  }
  return widths;
}

function cellText(blocks: Block[]): string {
  return blocks
    .filter((b) => TEXT_TYPES.has(b.type))
    .map((b) => runsText(b.content))
    .join('\n');
}

export function measureTableHeight(block: Block, contentWidth: number): number {
  const rows = block.rows ?? [];
  let n = 1;
  for (const row of rows) n = Math.max(n, row.cells.reduce((s, c) => s + Math.max(1, c.colSpan || 1), 0));
  const widths = columnWidths(block.attrs?.columnWidths, n, contentWidth);
  const lineHeight = 16 * 1.65;
  let total = 0;
  for (const row of rows) {
    let height = lineHeight + 20;
    let column = 0;
    for (const cell of row.cells) {
      const span = Math.max(1, cell.colSpan || 1);
      let width = 0;
      for (let k = 0; k < span; k++) width += widths[column + k] ?? 0;
      column += span;
      const perLine = Math.max(8, Math.floor(Math.max(24, width - 24) / 8));
      const text = cellText(cell.blocks ?? []);
      const lineCount = text ? text.split('\n').reduce((s, line) => s + breakLines(line, perLine, lineHeight).length, 0) : 1;
      height = Math.max(height, Math.ceil(lineCount * lineHeight + 20));
    }
    total += Math.max(height, row.rowHeight ?? 0);
  }
  return total + Math.max(1, rows.length);
}

function parsePositive(value: unknown): number | undefined {
  const n = parseFloat(String(value ?? ''));
  return Number.isFinite(n) && n > 0 ? n : undefined;
}

export function measureBlock(block: Block, config: LayoutConfig, contentWidth = config.content.width): MeasuredBlock {
  const result = (height: number, lines: MeasuredLine[] = []): MeasuredBlock => ({ blockId: block.id, block, lines, height, breakable: false });
  if (TEXT_TYPES.has(block.type)) {
    const attrs = block.attrs ?? {};
    const f =
      parsePositive(attrs.fontSize) ??
      (block.type === 'heading' ? (block.level === 1 ? 24 : block.level === 2 ? 20 : 18) : 16);
    const lh = parseFloat(attrs.lineHeight ?? '');
    const lineHeight = Number.isFinite(lh) ? (lh < 4 ? lh * f : lh) : 1.75 * f;
    const perLine = Math.max(8, Math.floor(contentWidth / (0.5 * f)));
    const lines = breakLines(runsText(block.content), perLine, lineHeight);
    const before = Math.max(0, attrs.spacingBefore ?? 0);
    const after = Math.max(0, attrs.spacingAfter ?? f);
    return result(before + lines.length * lineHeight + after, lines);
  }
  if (block.type === 'image') {
    const image = block.image ? normalizeImageRecord(block.image, block.id) : undefined;
    const width = image?.width && image.width > 0 ? image.width : Math.min(480, contentWidth);
    let height = image?.height && image.height > 0 ? image.height : Math.round(width * 0.62);
    const scale = Math.min(1, contentWidth / width, config.content.height / height);
    height = Math.round(height * scale);
    return result(height);
  }
  if (block.type === 'table') return result(measureTableHeight(block, contentWidth));
  return result(0);
}

export const defaultMeasurer: Measurer = (block, config) => measureBlock(block, config);

export function paginate(blocks: Block[], config: LayoutConfig, measure: Measurer = defaultMeasurer): PaginationResult {
  const pages: LayoutPage[] = [];
  const { page, margins, content } = config;
  let fragments: Fragment[] = [];
  let used = 0;
  const close = () => {
    const index = pages.length;
    pages.push({
      index,
      rect: { x: 0, y: index * page.height, width: page.width, height: page.height },
      contentRect: { x: margins.left, y: index * page.height + margins.top, width: content.width, height: content.height },
      fragments,
    });
    fragments = [];
    used = 0;
  };
  let lookahead: MeasuredBlock | undefined;
  for (let i = 0; i < blocks.length; i++) {
    const block = blocks[i];
    if (block.type === 'pageBreak') {
      fragments.push({ blockId: block.id, block, kind: 'page-break', rect: { y: used, height: 0 } });
      close();
      lookahead = undefined;
      continue;
    }
    if (block.attrs?.pageBreakBefore && fragments.length) close();
    const measured = lookahead?.block === block ? lookahead : measure(block, config);
    lookahead = undefined;
    const remaining = content.height - used;
    const next = blocks[i + 1];
    if (fragments.length && (block.type === 'heading' || block.attrs?.keepWithNext) && next && next.type !== 'pageBreak') {
      lookahead = measure(next, config);
      if (lookahead.height <= content.height && measured.height + lookahead.height > remaining) close();
    }
    if (measured.height <= content.height - used || fragments.length === 0) {
      fragments.push({ blockId: block.id, block, kind: 'block', rect: { y: used, height: measured.height } });
      used += measured.height;
    } else {
      close();
      fragments.push({ blockId: block.id, block, kind: 'block', rect: { y: 0, height: measured.height } });
      used = measured.height;
    }
  }
  if (fragments.length || pages.length === 0) close();
  return { config, pages };
}

// ---------- drawings ----------

export interface AxisInput {
  relativeTo?: string;
  align?: string;
  offsetPt?: number;
}

export interface DrawingInput {
  objectId: string;
  widthPt: number;
  heightPt: number;
  rotationDeg?: number;
  horizontal: AxisInput;
  vertical: AxisInput;
  wrap: 'square' | 'tight' | 'through' | 'top-bottom' | 'none';
  wrapSide: 'left' | 'right' | 'largest' | 'bothSides';
  behindText: boolean;
  distances: PageMargins;
  zIndex?: number;
  allowOverlap?: boolean;
  anchor: {
    paragraphTop: number;
    paragraphBottom: number;
    paragraphLeft: number;
    paragraphRight: number;
    lineTop: number;
    lineBottom: number;
    lineLeft: number;
    lineRight: number;
  };
  cellBounds?: { left: number; right: number };
}

export interface PageBox {
  index: number;
  top: number;
  width: number;
  height: number;
  margins: PageMargins;
}

export interface Exclusion {
  objectId: string;
  pageIndex: number;
  float: 'left' | 'right';
  top: number;
  bottom: number;
  left: number;
  right: number;
  fullWidth: boolean;
}

export interface ResolvedDrawing {
  objectId: string;
  pageIndex: number;
  x: number;
  y: number;
  width: number;
  height: number;
  rotation: number;
  behindText: boolean;
  zIndex: number;
  needsPageAdvance: boolean;
  overflowsPage: boolean;
  exclusion?: Exclusion;
}

const PX = 96 / 72;

function intersects(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

export function resolveDrawings(drawings: DrawingInput[], pages: PageBox[]): ResolvedDrawing[] {
  if (!pages.length) throw new Error('resolveDrawings: pages must not be empty');
  const placed: { pageIndex: number; rect: Rect }[] = [];
  return drawings.map((d) => {
    const top = d.anchor.paragraphTop;
    const page =
      pages.find((p) => top >= p.top && top < p.top + p.height) ?? (top < pages[0].top ? pages[0] : pages[pages.length - 1]);
    const width = d.widthPt * PX;
    const height = d.heightPt * PX;
    const m = page.margins;
    const marginRange: [number, number] = [m.left, page.width - m.right];
    let h: [number, number];
    switch (d.horizontal.relativeTo) {
      case 'page':
        h = [0, page.width];
        break;
      case 'margin':
      case 'column':
        h = marginRange;
        break;
      case 'leftMargin':
      case 'insideMargin':
        h = [m.left, m.left];
        break;
      case 'rightMargin':
      case 'outsideMargin':
        h = [page.width - m.right, page.width - m.right];
        break;
      case 'character':
        h = [d.anchor.lineLeft, d.anchor.lineLeft];
        break;
      default:
        h = marginRange;
    }
    if (d.cellBounds) h = [Math.max(h[0], d.cellBounds.left), Math.min(h[1], d.cellBounds.right)];
    const contentTop = page.top + m.top;
    const contentBottom = page.top + page.height - m.bottom;
    let v: [number, number];
    switch (d.vertical.relativeTo) {
      case 'page':
        v = [page.top, page.top + page.height];
        break;
      case 'paragraph':
        v = [d.anchor.paragraphTop, d.anchor.paragraphBottom];
        break;
      case 'line':
        v = [d.anchor.lineTop, d.anchor.lineBottom];
        break;
      case 'topMargin':
        v = [contentTop, contentTop];
        break;
      case 'bottomMargin':
        v = [contentBottom, contentBottom];
        break;
      default:
        v = [contentTop, contentBottom];
    }
    const position = (range: [number, number], axis: AxisInput, size: number, start: string[], end: string[]) => {
      if (axis.align && start.includes(axis.align)) return range[0];
      if (axis.align && end.includes(axis.align)) return range[1] - size;
      if (axis.align === 'center') return range[0] + (range[1] - range[0] - size) / 2;
      return range[0] + (axis.offsetPt ?? 0) * PX;
    };
    let x = position(h, d.horizontal, width, ['left', 'inside'], ['right', 'outside']);
    let y = position(v, d.vertical, height, ['top', 'inside'], ['bottom', 'outside']);
    let needsPageAdvance = false;
    let overflowsPage = false;
    if (y + height > contentBottom + 0.5) {
      if (height <= contentBottom - contentTop) needsPageAdvance = true;
      else {
        y = contentTop;
        overflowsPage = true;
      }
    }
    const [L, R] = d.cellBounds ? [d.cellBounds.left, d.cellBounds.right] : [0, page.width];
    x = Math.min(Math.max(x, L), Math.max(L, R - width));
    if (d.allowOverlap === false) {
      let moved = true;
      while (moved) {
        moved = false;
        for (const other of placed) {
          if (other.pageIndex === page.index && intersects({ x, y, width, height }, other.rect)) {
            y = other.rect.y + other.rect.height;
            moved = true;
          }
        }
      }
      placed.push({ pageIndex: page.index, rect: { x, y, width, height } });
    }
    const rotation = d.rotationDeg ?? 0;
    const resolved: ResolvedDrawing = {
      objectId: d.objectId,
      pageIndex: page.index,
      x,
      y,
      width,
      height,
      rotation,
      behindText: d.behindText,
      zIndex: d.zIndex ?? (d.behindText ? 0 : 1),
      needsPageAdvance,
      overflowsPage,
    };
    if (d.wrap !== 'none') {
      let box: Rect = { x, y, width, height };
      if (d.wrap === 'tight' || d.wrap === 'through') {
        const rad = (rotation * Math.PI) / 180;
        const bw = width * Math.abs(Math.cos(rad)) + height * Math.abs(Math.sin(rad));
        const bh = width * Math.abs(Math.sin(rad)) + height * Math.abs(Math.cos(rad));
        box = { x: x + width / 2 - bw / 2, y: y + height / 2 - bh / 2, width: bw, height: bh };
      }
      const dist = { top: d.distances.top * PX, right: d.distances.right * PX, bottom: d.distances.bottom * PX, left: d.distances.left * PX };
      const [EL, ER] = d.cellBounds ? [d.cellBounds.left, d.cellBounds.right] : [m.left, page.width - m.right];
      const exTop = Math.max(contentTop, box.y - dist.top);
      const exBottom = Math.min(contentBottom, box.y + box.height + dist.bottom);
      if (d.wrap === 'top-bottom') {
        resolved.exclusion = { objectId: d.objectId, pageIndex: page.index, float: 'left', top: exTop, bottom: exBottom, left: EL, right: ER, fullWidth: true };
      } else {
        const float: 'left' | 'right' =
          d.wrapSide === 'left' ? 'right' : d.wrapSide === 'right' ? 'left' : box.x - EL >= ER - (box.x + box.width) ? 'right' : 'left';
        resolved.exclusion = {
          objectId: d.objectId,
          pageIndex: page.index,
          float,
          top: exTop,
          bottom: exBottom,
          left: Math.max(EL, box.x - dist.left),
          right: Math.min(ER, box.x + box.width + dist.right),
          fullWidth: false,
        };
      }
    }
    return resolved;
  });
}

// ---------- document pagination ----------

function anchoredDrawingImage(block: Block): ImageBlock | undefined {
  if (block.type !== 'image' || !block.image) return undefined;
  const image = normalizeImageRecord(block.image, block.id);
  const wrap = image.wrapping?.type ?? image.wrap;
  if (image.placement?.kind !== 'anchored') return undefined;
  if (!['square', 'tight', 'through', 'top-bottom'].includes(wrap ?? '')) return undefined;
  if (!(image.size && image.size.widthPt > 0 && image.size.heightPt > 0)) return undefined;
  return image;
}

export function paginateDocument(document: NativeDocument, measure: Measurer = defaultMeasurer): PaginationResult {
  const config = layoutConfig(document.layout);
  const first = paginate(document.blocks, config, measure);
  const images = new Map<string, ImageBlock>();
  for (const block of document.blocks) {
    const image = anchoredDrawingImage(block);
    if (image) images.set(block.id, image);
  }
  if (!images.size) return first;
  const inputs: DrawingInput[] = [];
  const pageOfBlock = new Map<string, number>();
  const { page, margins, content } = config;
  for (const p of first.pages) {
    for (const fragment of p.fragments) {
      if (!pageOfBlock.has(fragment.blockId)) pageOfBlock.set(fragment.blockId, p.index);
      const image = images.get(fragment.blockId);
      if (!image || fragment.kind !== 'block') continue;
      const top = p.index * page.height + margins.top + fragment.rect.y;
      const bottom = top + fragment.rect.height;
      const left = margins.left;
      const right = margins.left + content.width;
      const side = image.wrapping?.side;
      inputs.push({
        objectId: image.objectId ?? fragment.blockId,
        widthPt: image.size!.widthPt,
        heightPt: image.size!.heightPt,
        rotationDeg: image.transform?.rotationDeg,
        horizontal: { ...image.placement?.horizontal },
        vertical: { ...image.placement?.vertical },
        wrap: (image.wrapping?.type ?? image.wrap) as DrawingInput['wrap'],
        wrapSide: side === 'left' || side === 'right' || side === 'largest' ? side : 'bothSides',
        behindText: false,
        distances: image.wrapping?.distancePt ?? { top: 0, right: 7.2, bottom: 0, left: 7.2 },
        zIndex: image.stacking?.zIndex,
        allowOverlap: image.stacking?.allowOverlap,
        anchor: {
          paragraphTop: top,
          paragraphBottom: bottom,
          paragraphLeft: left,
          paragraphRight: right,
          lineTop: top,
          lineBottom: bottom,
          lineLeft: left,
          lineRight: right,
        },
      });
    }
  }
  if (!inputs.length) return first;
  const boxes: PageBox[] = first.pages.map((p) => ({ index: p.index, top: p.index * page.height, width: page.width, height: page.height, margins }));
  const exclusions = new Map<number, Exclusion[]>();
  for (const drawing of resolveDrawings(inputs, boxes)) {
    const ex = drawing.exclusion;
    if (!ex || ex.fullWidth) continue;
    const list = exclusions.get(ex.pageIndex) ?? [];
    list.push(ex);
    exclusions.set(ex.pageIndex, list);
  }
  const firstRects = new Map<string, { pageIndex: number; top: number; bottom: number }>();
  for (const p of first.pages) {
    for (const f of p.fragments) {
      if (firstRects.has(f.blockId)) continue;
      const top = p.index * page.height + margins.top + f.rect.y;
      firstRects.set(f.blockId, { pageIndex: p.index, top, bottom: top + f.rect.height });
    }
  }
  const wrapped: Measurer = (block, cfg) => {
    if (images.has(block.id)) return { blockId: block.id, block, lines: [], height: 0, breakable: false };
    const where = firstRects.get(block.id);
    const list = where ? exclusions.get(where.pageIndex) : undefined;
    if (!where || !list) return measure(block, cfg);
    let reduce = 0;
    for (const ex of list) if (ex.top < where.bottom && ex.bottom > where.top) reduce += ex.right - ex.left;
    if (!reduce) return measure(block, cfg);
    return measureBlock(block, cfg, Math.max(40, cfg.content.width - reduce));
  };
  return paginate(document.blocks, config, wrapped);
}

export function pageCount(document: NativeDocument): number {
  return Math.max(1, paginateDocument(document).pages.length);
}

// ---------- table-of-contents page numbers ----------

function copyBlocks(blocks: Block[]): Block[] {
  return blocks.map((block) => ({
    ...block,
    ...(block.attrs ? { attrs: { ...block.attrs } } : {}),
    ...(block.content ? { content: block.content.map((run) => ({ ...run })) } : {}),
  }));
}

export function writeTocPageNumbers(document: NativeDocument): NativeDocument {
  const copy: NativeDocument = { ...document, blocks: copyBlocks(document.blocks) };
  const start = Math.max(1, copy.layout.pageNumberStart ?? 1);
  const format = copy.layout.pageNumberFormat;
  for (let pass = 0; pass < 2; pass++) {
    const pages = paginateDocument(copy).pages;
    const pageOf = new Map<string, number>();
    for (const page of pages) for (const f of page.fragments) if (!pageOf.has(f.blockId)) pageOf.set(f.blockId, page.index + start);
    for (const block of copy.blocks) {
      const target = block.attrs?.tocTargetId;
      if (block.attrs?.styleRole !== 'toc-entry' || !target || !block.content?.length) continue;
      const p = pageOf.get(target);
      if (p === undefined) continue;
      // The entry's last run is its page number (the leader and the title
      // sit in runs of their own before it).
      const last = block.content.length - 1;
      block.content[last] = { ...block.content[last], text: formatPageNumber(p, format) };
      block.attrs = { ...block.attrs, tocPageNumber: p };
    }
  }
  return copy;
}
