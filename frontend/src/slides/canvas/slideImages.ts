// Pictures picked or pasted into a deck: read as embedded assets and placed
// as an image block, a component property or a slide background.
import type { Asset, NativeDocument } from '../../document/types';
import { setComponentProps, setSlideBackground, insertNewBlock } from '../slideModel';
import { touch, type BlockFrame } from '../presentationState';
import { insertionFrame } from './geometry';

export function splitDataUrl(url: string): { mime: string; data: string } | undefined {
  const match = /^data:([^;,]+)(?:;[^,]*)?;base64,(.*)$/s.exec(url);
  return match && match[2] ? { mime: match[1], data: match[2] } : undefined;
}

export function pictureAssetId(now: number = Date.now(), random: () => number = Math.random): string {
  let suffix = '';
  while (suffix.length < 6) suffix += Math.floor(random() * 36).toString(36);
  return `pimg-${now}-${suffix}`;
}

export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('not a data URL')));
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(file);
  });
}

// Width over height of a picture, 1 when it cannot be measured.
export function imageRatio(url: string): Promise<number> {
  return new Promise((resolve) => {
    if (typeof Image === 'undefined') return resolve(1);
    const image = new Image();
    image.onload = () => resolve(image.naturalWidth > 0 && image.naturalHeight > 0 ? image.naturalWidth / image.naturalHeight : 1);
    image.onerror = () => resolve(1);
    image.src = url;
  });
}

export type PictureTarget =
  | { kind: 'block'; slide: number; insertFrame: BlockFrame; ratio: number; alt: string }
  | { kind: 'componentProperty'; blockId: string; property: string }
  | { kind: 'background'; slide: number };

export function placePicture(document: NativeDocument, asset: Asset, assetId: string, target: PictureTarget): { document: NativeDocument; blockId?: string } {
  const withAsset = touch({ ...document, assets: { ...document.assets, [assetId]: asset } });
  if (target.kind === 'componentProperty') return { document: setComponentProps(withAsset, target.blockId, { [target.property]: assetId }) };
  if (target.kind === 'background') return { document: setSlideBackground(withAsset, target.slide, { kind: 'image', assetId }) };
  const frame = insertionFrame(target.insertFrame, { imageRatio: target.ratio });
  const { document: next, id } = insertNewBlock(withAsset, target.slide, { kind: 'image', assetId, alt: target.alt }, frame);
  return { document: next, blockId: id };
}

// Reads a picture file and places it; failures come back as the status text.
export async function insertPictureFile(
  document: NativeDocument,
  file: Blob,
  target: PictureTarget,
  failure: { convert: string; read: string },
  ratioOf: (url: string) => Promise<number> = imageRatio,
): Promise<{ document: NativeDocument; blockId?: string } | { error: string }> {
  let url: string;
  try {
    url = await readFileAsDataUrl(file);
  } catch {
    return { error: failure.read };
  }
  const parts = splitDataUrl(url);
  if (!parts) return { error: failure.convert };
  const asset: Asset = { mime: parts.mime, storage: 'embedded', data: parts.data };
  const placed = target.kind === 'block' ? { ...target, ratio: await ratioOf(url) } : target;
  return placePicture(document, asset, pictureAssetId(), placed);
}

export const PICK_FAILURE = { convert: 'No se pudo convertir la imagen seleccionada.', read: 'No se pudo convertir la imagen seleccionada.' };
export const PASTE_FAILURE = { convert: 'No se pudo convertir la imagen pegada.', read: 'No se pudo leer la imagen pegada.' };

// Opens the system picker for one picture; undefined when cancelled.
export function pickImageFile(doc: Document = document): Promise<File | undefined> {
  return new Promise((resolve) => {
    const input = doc.createElement('input');
    input.type = 'file';
    input.accept = 'image/*';
    input.style.display = 'none';
    input.addEventListener('change', () => {
      resolve(input.files?.[0]);
      input.remove();
    });
    input.addEventListener('cancel', () => {
      resolve(undefined);
      input.remove();
    });
    doc.body.appendChild(input);
    input.click();
  });
}


