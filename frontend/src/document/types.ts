// The native document model exchanged with the backend as JSON text.
export type DocumentKind = 'document' | 'presentation' | 'spreadsheet' | 'diagram';

export interface PageMargins {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

export interface DocumentMetadata {
  title: string;
  createdAt?: string;
  updatedAt?: string;
}

export interface DocumentLayout {
  pageSize: string;
  orientation: string;
  marginPreset: string;
  columns?: number;
  margins?: PageMargins;
  headerText?: string;
  footerText?: string;
  pageNumberStart?: number;
  pageNumberFormat?: string;
}

export interface Mark {
  type: string;
  attrs?: Record<string, string>;
}

export interface ImagePosition {
  x: number;
  y: number;
}

export interface ImageSize {
  widthPt: number;
  heightPt: number;
  lockAspectRatio: boolean;
  originalWidthPx?: number;
  originalHeightPx?: number;
}

export interface ImageAxisPosition {
  relativeTo?: string;
  align?: string;
  offsetPt?: number;
}

export interface ImagePlacement {
  kind: string;
  anchorBlockId?: string;
  behavior?: string;
  lockAnchor?: boolean;
  horizontal?: ImageAxisPosition;
  vertical?: ImageAxisPosition;
}

export interface ImageWrapping {
  type: string;
  side?: string;
  distancePt: PageMargins;
  polygon?: ImagePosition[];
}

export interface ImageTransform {
  rotationDeg?: number;
  flipHorizontal?: boolean;
  flipVertical?: boolean;
  crop?: PageMargins;
}

export interface ImageStacking {
  zIndex?: number;
  allowOverlap?: boolean;
  behindText?: boolean;
}

export interface ImageAccessibility {
  alt?: string;
  title?: string;
  decorative?: boolean;
}

export interface ImageCaption {
  label?: string;
  text?: string;
  number?: number;
  position?: string;
}

export interface ImageBlock {
  objectId?: string;
  assetId: string;
  width?: number;
  height?: number;
  alt?: string;
  wrap?: string;
  float?: string;
  position?: ImagePosition;
  size?: ImageSize;
  placement?: ImagePlacement;
  wrapping?: ImageWrapping;
  transform?: ImageTransform;
  stacking?: ImageStacking;
  accessibility?: ImageAccessibility;
  caption?: ImageCaption;
}

export interface TextRun {
  text?: string;
  marks?: Mark[];
  image?: ImageBlock;
}

export interface TableCell {
  blocks: Block[];
  colSpan?: number;
  rowSpan?: number;
  columnWidths?: (number | null)[];
}

export interface TableRow {
  cells: TableCell[];
  rowHeight?: number;
  allowBreakAcrossPages?: boolean;
  repeatHeader?: boolean;
}

export interface BlockAttrs {
  textAlign?: string;
  indent?: number;
  lineHeight?: string;
  fontFamily?: string;
  fontSize?: string;
  color?: string;
  backgroundColor?: string;
  textFit?: string;
  styleRole?: string;
  spacingBefore?: number;
  spacingAfter?: number;
  keepWithNext?: boolean;
  keepTogether?: boolean;
  pageBreakBefore?: boolean;
  avoidPageBreak?: boolean;
  tocTargetId?: string;
  tocLevel?: number;
  tocPageNumber?: number;
  columnWidths?: (number | null)[];
}

export type BlockType = 'paragraph' | 'heading' | 'listItem' | 'pageBreak' | 'image' | 'table' | 'component';

export interface Block {
  id: string;
  type: BlockType | string;
  level?: number;
  ordered?: boolean;
  content?: TextRun[];
  rows?: TableRow[];
  image?: ImageBlock;
  attrs?: BlockAttrs;
  blocks?: Block[];
  componentId?: string;
  version?: number;
  props?: Record<string, unknown>;
  animation?: Record<string, unknown>;
  fallbackAssetId?: string;
}

export interface Asset {
  mime: string;
  storage: string;
  data?: string;
  path?: string;
  sourceUrl?: string;
  attribution?: string;
  license?: string;
}

export interface NativeDocument {
  schemaVersion: number;
  kind: DocumentKind | string;
  metadata: DocumentMetadata;
  layout: DocumentLayout;
  blocks: Block[];
  assets?: Record<string, Asset>;
  extensions?: Record<string, unknown>;
}

// The editor's JSON form (the engine's node tree).
export interface EditorMark {
  type: string;
  attrs?: Record<string, unknown>;
}

export interface EditorNode {
  type: string;
  attrs?: Record<string, unknown>;
  content?: EditorNode[];
  marks?: EditorMark[];
  text?: string;
}
