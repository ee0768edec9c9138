// What a reader carries through one conversion: the limits, the document being
// built, and where skipped parts are recorded.
import { Budget, type Limits } from './limits';
import { MARKDOWN_IMAGE_TYPES, emptyDocument, type ConvertedDocument, type Inline } from './model';

export class ReadContext {
  readonly budget: Budget;
  readonly doc: ConvertedDocument = emptyDocument();
  private assetIds = new Map<string, string>();

  constructor(limits?: Partial<Limits>) {
    this.budget = new Budget(limits);
  }

  warn(message: string): void {
    this.doc.warnings.push(message);
  }

  // Keeps a picture when its format is one Markdown carries; the same part is kept once.
  image(bytes: Uint8Array | undefined, mediaType: string | undefined, originPart: string, alt: string): Inline | undefined {
    const type = normaliseImageType(mediaType);
    if (!bytes || !type || !MARKDOWN_IMAGE_TYPES.has(type)) {
      this.warn(`skipping picture in unsupported format: ${originPart}`);
      return undefined;
    }
    let id = this.assetIds.get(originPart);
    if (!id) {
      this.budget.chargeAsset(bytes.length);
      id = `asset${this.doc.assets.length + 1}`;
      this.assetIds.set(originPart, id);
      this.doc.assets.push({ id, mediaType: type, originPart, bytes });
    }
    return { kind: 'image', alt, source: { kind: 'asset', assetId: id }, style: {} };
  }
}

function normaliseImageType(type: string | undefined): string | undefined {
  if (!type) return undefined;
  const t = type.toLowerCase();
  if (t === 'image/jpg' || t === 'image/pjpeg') return 'image/jpeg';
  if (t === 'image/x-emf') return 'image/emf';
  if (t === 'image/x-wmf') return 'image/wmf';
  return t;
}
