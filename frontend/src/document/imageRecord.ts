// Image records: filling the nested records from the older flat fields, and
// the conversion between records and the editor's flat image attributes.
import type { ImageBlock, ImagePosition, PageMargins } from './types';

export const PX_PER_PT = 96 / 72;
export const PT_PER_PX = 72 / 96;
export const WRAP_VALUES = ['inline', 'square', 'tight', 'through', 'top-bottom', 'behind', 'in-front'] as const;
export const DEFAULT_WRAP_DISTANCE: PageMargins = { top: 0, right: 7.2, bottom: 0, left: 7.2 };

export function normalizeImageRecord(record: ImageBlock, key: string): ImageBlock {
  const wrap = record.wrapping?.type || record.wrap || 'inline';
  const naturalWidth = record.width || record.size?.originalWidthPx || 0;
  const naturalHeight = record.height || record.size?.originalHeightPx || 0;
  const size = record.size ?? {
    widthPt: naturalWidth * PT_PER_PX,
    heightPt: naturalHeight * PT_PER_PX,
    lockAspectRatio: true,
    ...(naturalWidth ? { originalWidthPx: naturalWidth } : {}),
    ...(naturalHeight ? { originalHeightPx: naturalHeight } : {}),
  };
  const placement =
    record.placement ??
    (wrap === 'inline'
      ? { kind: 'inline' }
      : {
          kind: 'anchored',
          behavior: 'move-with-text',
          horizontal: {
            relativeTo: 'column',
            align: record.float === 'right' ? 'right' : 'left',
            offsetPt: (record.position?.x ?? 0) * PT_PER_PX,
          },
          vertical: { relativeTo: 'paragraph', align: 'top', offsetPt: (record.position?.y ?? 0) * PT_PER_PX },
        });
  const accessibility = record.accessibility ?? { alt: record.alt ?? '' };
  const width = size.widthPt > 0 ? Math.round(size.widthPt * PX_PER_PT) : naturalWidth;
  const height = size.heightPt > 0 ? Math.round(size.heightPt * PX_PER_PT) : naturalHeight;
  const result: ImageBlock = {
    ...record,
    objectId: record.objectId || `${key}-object`,
    alt: accessibility.alt ?? '',
    wrap,
    size,
    placement,
    wrapping: record.wrapping ?? { type: wrap, side: 'both', distancePt: { ...DEFAULT_WRAP_DISTANCE } },
    transform: record.transform ?? {},
    stacking: record.stacking ?? {
      zIndex: 1,
      allowOverlap: wrap === 'behind' || wrap === 'in-front',
      behindText: wrap === 'behind',
    },
    accessibility,
  };
  if (width) result.width = width;
  else delete result.width;
  if (height) result.height = height;
  else delete result.height;
  return result;
}

// Editor image attributes (both image nodes) with their defaults.
export interface ImageAttrs {
  src: string | null;
  objectId: string;
  alt: string | null;
  title: string;
  decorative: boolean;
  width: number | null;
  height: number | null;
  widthPt: number | null;
  heightPt: number | null;
  originalWidthPx: number | null;
  originalHeightPx: number | null;
  lockAspectRatio: boolean;
  wrap: string;
  wrapSide: string;
  distanceTopPt: number;
  distanceRightPt: number;
  distanceBottomPt: number;
  distanceLeftPt: number;
  wrapPolygon: string;
  float: string;
  x: number;
  y: number;
  placementKind: string;
  anchorBlockId: string;
  positionBehavior: string;
  lockAnchor: boolean;
  horizontalRelative: string;
  horizontalAlign: string;
  horizontalOffsetPt: number;
  verticalRelative: string;
  verticalAlign: string;
  verticalOffsetPt: number;
  rotationDeg: number;
  flipHorizontal: boolean;
  flipVertical: boolean;
  cropTop: number;
  cropRight: number;
  cropBottom: number;
  cropLeft: number;
  zIndex: number;
  allowOverlap: boolean;
  behindText: boolean;
  captionLabel: string;
  captionText: string;
  captionNumber: number | null;
  captionPosition: string;
}

export const IMAGE_ATTR_DEFAULTS: ImageAttrs = {
  src: null,
  objectId: '',
  alt: null,
  title: '',
  decorative: false,
  width: null,
  height: null,
  widthPt: 0,
  heightPt: 0,
  originalWidthPx: 0,
  originalHeightPx: 0,
  lockAspectRatio: true,
  wrap: 'inline',
  wrapSide: 'both',
  distanceTopPt: 0,
  distanceRightPt: 7.2,
  distanceBottomPt: 0,
  distanceLeftPt: 7.2,
  wrapPolygon: '',
  float: 'left',
  x: 0,
  y: 0,
  placementKind: 'inline',
  anchorBlockId: '',
  positionBehavior: 'move-with-text',
  lockAnchor: false,
  horizontalRelative: 'column',
  horizontalAlign: 'left',
  horizontalOffsetPt: 0,
  verticalRelative: 'paragraph',
  verticalAlign: 'top',
  verticalOffsetPt: 0,
  rotationDeg: 0,
  flipHorizontal: false,
  flipVertical: false,
  cropTop: 0,
  cropRight: 0,
  cropBottom: 0,
  cropLeft: 0,
  zIndex: 1,
  allowOverlap: false,
  behindText: false,
  captionLabel: 'Figura',
  captionText: '',
  captionNumber: 0,
  captionPosition: 'below',
};

// Editor attributes of a normalised image record and its source address.
export function imageAttrsFromRecord(image: ImageBlock, src: string): ImageAttrs {
  const anchored = image.placement?.kind === 'anchored' ? image.placement : undefined;
  const wd = image.wrapping?.distancePt;
  const ptToPx = (pt: number | undefined) => Math.round((pt ?? 0) * PX_PER_PT);
  return {
    src,
    objectId: image.objectId ?? '',
    alt: image.accessibility?.alt || image.alt || '',
    title: image.accessibility?.title || '',
    decorative: image.accessibility?.decorative ?? false,
    width: image.width || (image.size?.widthPt ? ptToPx(image.size.widthPt) : null),
    height: image.height || (image.size?.heightPt ? ptToPx(image.size.heightPt) : null),
    widthPt: image.size?.widthPt ?? null,
    heightPt: image.size?.heightPt ?? null,
    originalWidthPx: image.size?.originalWidthPx ?? null,
    originalHeightPx: image.size?.originalHeightPx ?? null,
    lockAspectRatio: image.size?.lockAspectRatio ?? true,
    wrap: image.wrapping?.type || image.wrap || 'inline',
    wrapSide: image.wrapping?.side || 'both',
    distanceTopPt: wd?.top ?? DEFAULT_WRAP_DISTANCE.top,
    distanceRightPt: wd?.right ?? DEFAULT_WRAP_DISTANCE.right,
    distanceBottomPt: wd?.bottom ?? DEFAULT_WRAP_DISTANCE.bottom,
    distanceLeftPt: wd?.left ?? DEFAULT_WRAP_DISTANCE.left,
    wrapPolygon: image.wrapping?.polygon ? JSON.stringify(image.wrapping.polygon) : '',
    float: image.float || anchored?.horizontal?.align || 'left',
    x: image.position?.x ?? ptToPx(anchored?.horizontal?.offsetPt),
    y: image.position?.y ?? ptToPx(anchored?.vertical?.offsetPt),
    placementKind: image.placement?.kind || 'inline',
    anchorBlockId: anchored?.anchorBlockId ?? '',
    positionBehavior: anchored?.behavior || 'move-with-text',
    lockAnchor: anchored?.lockAnchor ?? false,
    horizontalRelative: anchored?.horizontal?.relativeTo || 'column',
    horizontalAlign: anchored?.horizontal?.align || 'left',
    horizontalOffsetPt: anchored?.horizontal?.offsetPt ?? 0,
    verticalRelative: anchored?.vertical?.relativeTo || 'paragraph',
    verticalAlign: anchored?.vertical?.align || 'top',
    verticalOffsetPt: anchored?.vertical?.offsetPt ?? 0,
    rotationDeg: image.transform?.rotationDeg ?? 0,
    flipHorizontal: image.transform?.flipHorizontal ?? false,
    flipVertical: image.transform?.flipVertical ?? false,
    cropTop: image.transform?.crop?.top ?? 0,
    cropRight: image.transform?.crop?.right ?? 0,
    cropBottom: image.transform?.crop?.bottom ?? 0,
    cropLeft: image.transform?.crop?.left ?? 0,
    zIndex: image.stacking?.zIndex || 1,
    allowOverlap: image.stacking?.allowOverlap ?? false,
    behindText: image.stacking?.behindText ?? false,
    captionLabel: image.caption?.label ?? '',
    captionText: image.caption?.text ?? '',
    captionNumber: image.caption?.number ?? null,
    captionPosition: image.caption?.position ?? 'below',
  };
}

export function readBoolean(value: unknown, fallback: boolean): boolean {
  if (typeof value === 'boolean') return value;
  if (value === 'true' || value === 1 || value === '1') return true;
  if (value === 'false' || value === 0 || value === '0') return false;
  return fallback;
}

function num(value: unknown): number | undefined {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    if (Number.isFinite(n)) return n;
  }
  return undefined;
}

function str(value: unknown): string | undefined {
  return typeof value === 'string' && value.trim() !== '' ? value : undefined;
}

function positive(value: unknown): number | undefined {
  const n = num(value);
  return n !== undefined && n > 0 ? n : undefined;
}

function parsePolygon(text: unknown): ImagePosition[] | undefined {
  if (typeof text !== 'string' || !text.trim()) return undefined;
  try {
    const parsed: unknown = JSON.parse(text);
    if (!Array.isArray(parsed)) return undefined;
    const points = parsed
      .filter(
        (p): p is { x: number; y: number } =>
          !!p && typeof p === 'object' && Number.isFinite((p as ImagePosition).x) && Number.isFinite((p as ImagePosition).y),
      )
      .map((p) => ({ x: p.x, y: p.y }));
    return points.length >= 3 ? points : undefined;
  } catch {
    return undefined;
  }
}

const H_RELATIVE = ['page', 'margin', 'character'];
const H_ALIGN = ['center', 'right', 'inside', 'outside'];
const V_RELATIVE = ['page', 'margin', 'line'];

// Image record from editor attributes (before asset resolution and normalisation).
export function imageRecordFromAttrs(attrs: Record<string, unknown>, assetId: string): ImageBlock {
  const wrapValue = typeof attrs.wrap === 'string' && (WRAP_VALUES as readonly string[]).includes(attrs.wrap) ? attrs.wrap : undefined;
  const wrap = wrapValue ?? 'inline';
  const width = positive(attrs.width);
  const height = positive(attrs.height);
  const x = Math.round(num(attrs.x) ?? 0);
  const y = Math.round(num(attrs.y) ?? 0);
  const record: ImageBlock = { assetId };
  const objectId = str(attrs.objectId);
  if (objectId) record.objectId = objectId;
  if (width) record.width = Math.round(width);
  if (height) record.height = Math.round(height);
  const alt = str(attrs.alt);
  if (alt) record.alt = alt;
  if (wrapValue) record.wrap = wrapValue;
  if (attrs.float === 'left' || attrs.float === 'right') record.float = attrs.float;
  record.position = { x, y };

  const widthPt = positive(attrs.widthPt);
  const heightPt = positive(attrs.heightPt);
  const origW = positive(attrs.originalWidthPx);
  const origH = positive(attrs.originalHeightPx);
  record.size = {
    widthPt: widthPt ? Math.round(widthPt) : (width ?? 0) * PT_PER_PX,
    heightPt: heightPt ? Math.round(heightPt) : (height ?? 0) * PT_PER_PX,
    lockAspectRatio: readBoolean(attrs.lockAspectRatio, true),
  };
  const ow = origW ? Math.round(origW) : width ? Math.round(width) : undefined;
  const oh = origH ? Math.round(origH) : height ? Math.round(height) : undefined;
  if (ow) record.size.originalWidthPx = ow;
  if (oh) record.size.originalHeightPx = oh;

  const kind = typeof attrs.placementKind === 'string' && attrs.placementKind ? attrs.placementKind : wrap === 'inline' ? 'inline' : 'anchored';
  if (kind === 'anchored') {
    const hOffset = num(attrs.horizontalOffsetPt);
    const vOffset = num(attrs.verticalOffsetPt);
    const hAlignSource = str(attrs.horizontalAlign) ?? str(attrs.float);
    const anchorBlockId = str(attrs.anchorBlockId);
    record.placement = {
      kind: 'anchored',
      ...(anchorBlockId ? { anchorBlockId } : {}),
      behavior: attrs.positionBehavior === 'fixed-on-page' ? 'fixed-on-page' : 'move-with-text',
      lockAnchor: readBoolean(attrs.lockAnchor, false),
      horizontal: {
        relativeTo: H_RELATIVE.includes(String(attrs.horizontalRelative)) ? String(attrs.horizontalRelative) : 'column',
        align: hAlignSource && H_ALIGN.includes(hAlignSource) ? hAlignSource : 'left',
        offsetPt: hOffset ? Math.round(hOffset) : Math.round(x * PT_PER_PX),
      },
      vertical: {
        relativeTo: V_RELATIVE.includes(String(attrs.verticalRelative)) ? String(attrs.verticalRelative) : 'paragraph',
        align: attrs.verticalAlign === 'center' || attrs.verticalAlign === 'bottom' ? attrs.verticalAlign : 'top',
        offsetPt: vOffset ? Math.round(vOffset) : Math.round(y * PT_PER_PX),
      },
    };
  } else {
    record.placement = { kind: 'inline' };
  }

  const distance = (value: unknown, fallback: number) => {
    const n = num(value);
    return n === undefined ? fallback : Math.round(n);
  };
  const side = attrs.wrapSide === 'left' || attrs.wrapSide === 'right' || attrs.wrapSide === 'largest' ? attrs.wrapSide : 'both';
  const polygon = parsePolygon(attrs.wrapPolygon);
  record.wrapping = {
    type: wrap,
    side,
    distancePt: {
      top: distance(attrs.distanceTopPt, DEFAULT_WRAP_DISTANCE.top),
      right: distance(attrs.distanceRightPt, DEFAULT_WRAP_DISTANCE.right),
      bottom: distance(attrs.distanceBottomPt, DEFAULT_WRAP_DISTANCE.bottom),
      left: distance(attrs.distanceLeftPt, DEFAULT_WRAP_DISTANCE.left),
    },
    ...(polygon ? { polygon } : {}),
  };

  const crop = (value: unknown) => {
    const n = positive(value);
    return n ? Math.round(n) : 0;
  };
  record.transform = {
    rotationDeg: Math.round(num(attrs.rotationDeg) ?? 0),
    flipHorizontal: readBoolean(attrs.flipHorizontal, false),
    flipVertical: readBoolean(attrs.flipVertical, false),
    crop: { top: crop(attrs.cropTop), right: crop(attrs.cropRight), bottom: crop(attrs.cropBottom), left: crop(attrs.cropLeft) },
  };
  const z = positive(attrs.zIndex);
  record.stacking = {
    zIndex: z ? Math.round(z) : 1,
    allowOverlap: readBoolean(attrs.allowOverlap, false),
    behindText: readBoolean(attrs.behindText, wrap === 'behind') || wrap === 'behind',
  };
  const title = str(attrs.title);
  record.accessibility = {
    ...(alt ? { alt } : {}),
    ...(title ? { title } : {}),
    decorative: readBoolean(attrs.decorative, false),
  };
  const captionText = str(attrs.captionText);
  const captionNumber = positive(attrs.captionNumber);
  if (captionText || captionNumber) {
    record.caption = {
      label: str(attrs.captionLabel) ?? 'Figura',
      ...(captionText ? { text: captionText } : {}),
      ...(captionNumber ? { number: Math.round(captionNumber) } : {}),
      position: attrs.captionPosition === 'above' ? 'above' : 'below',
    };
  }
  return record;
}
