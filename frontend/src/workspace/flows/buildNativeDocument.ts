// The native document of an open document: from the editor for the active
// tab, else from the record's own document.
import { editorToDocument } from '../../document/editorMapping';
import { writeTocPageNumbers } from '../../document/layoutModel';
import { mergeExtensions, newDocument, nowIso } from '../../document/nativeDocument';
import type { Asset, EditorNode, NativeDocument } from '../../document/types';
import type { OpenDocument } from './openDocuments';

const SELF_DRAWN_KINDS = new Set(['spreadsheet', 'diagram']);

export function isSelfDrawn(document: NativeDocument | null | undefined): boolean {
  return !!document && SELF_DRAWN_KINDS.has(document.kind);
}

function retitled(document: NativeDocument, title: string, now: Date): NativeDocument {
  return { ...document, metadata: { ...document.metadata, title: title.trim() || document.metadata.title, updatedAt: nowIso(now) } };
}

export interface BuildOptions {
  active: boolean;
  editorJson?: EditorNode | null;
  now?: Date;
}

export function buildNativeDocument(record: Pick<OpenDocument, 'title' | 'nativeDocument'>, options: BuildOptions): NativeDocument {
  const now = options.now ?? new Date();
  const existing = record.nativeDocument ?? undefined;
  if (existing && isSelfDrawn(existing)) return retitled(existing, record.title, now);
  if (options.active && options.editorJson) {
    const built = editorToDocument(options.editorJson, { title: record.title, existing, now });
    return writeTocPageNumbers(mergeExtensions(existing, built));
  }
  // An active tab whose editor is not there yet keeps its own document.
  if (existing) return writeTocPageNumbers(retitled(existing, record.title, now));
  return writeTocPageNumbers(newDocument(record.title, now));
}

const WORD_IMAGE_TYPES = new Set(['image/png', 'image/jpeg', 'image/jpg', 'image/gif', 'image/bmp', 'image/tiff']);

export type PngConverter = (asset: Asset) => Promise<Asset | null>;

// Embedded images a Word file cannot hold are redrawn as PNG; one that
// cannot be converted stays as it was.
export async function withWordImages(document: NativeDocument, convert: PngConverter): Promise<NativeDocument> {
  const assets = document.assets ?? {};
  let changed = false;
  const next: Record<string, Asset> = {};
  for (const [key, asset] of Object.entries(assets)) {
    next[key] = asset;
    if (asset.storage !== 'embedded' || !asset.data || WORD_IMAGE_TYPES.has(asset.mime.toLowerCase())) continue;
    try {
      const png = await convert(asset);
      if (png) {
        next[key] = png;
        changed = true;
      }
    } catch {
      // kept as it was
    }
  }
  return changed ? { ...document, assets: next } : document;
}

// Draws the image at its natural size on a canvas and reads it back as PNG.
export function redrawAsPng(asset: Asset): Promise<Asset | null> {
  return new Promise((resolve) => {
    if (typeof Image === 'undefined' || typeof document === 'undefined') return resolve(null);
    const image = new Image();
    image.onload = () => {
      try {
        const canvas = document.createElement('canvas');
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
        const context = canvas.getContext('2d');
        if (!context || !canvas.width || !canvas.height) return resolve(null);
        context.drawImage(image, 0, 0);
        const url = canvas.toDataURL('image/png');
        const comma = url.indexOf(',');
        resolve(comma > 0 && url.startsWith('data:image/png') ? { ...asset, mime: 'image/png', data: url.slice(comma + 1) } : null);
      } catch {
        resolve(null);
      }
    };
    image.onerror = () => resolve(null);
    image.src = `data:${asset.mime};base64,${asset.data}`;
  });
}
