// Copy and paste of slide blocks: the clipboard payload, reading it back
// defensively, and pasting with fresh ids. Pictures the blocks use travel
// with them so a paste into another document still shows them.
import type { Asset, Block, NativeDocument } from '../../document/types';
import { addExtraBlock, nextFreeBlockId, type Slide } from '../slideModel';
import { normalizeFrame, type BlockFrame } from '../presentationState';

export const CLIPBOARD_TYPE = 'application/x-nuvra-presentation-blocks';
export const PAYLOAD_KIND = 'nuvra-presentation-blocks';

export interface ClipboardPayload {
  kind: typeof PAYLOAD_KIND;
  blocks: { block: Block; frame: BlockFrame }[];
  assets?: Record<string, Asset>;
}

function assetIdsOf(block: Block, into: Set<string>) {
  if (block.image?.assetId) into.add(block.image.assetId);
  for (const run of block.content ?? []) if (run.image?.assetId) into.add(run.image.assetId);
  if (block.type === 'component' && typeof block.props?.assetId === 'string' && block.props.assetId) into.add(block.props.assetId);
  if (block.fallbackAssetId) into.add(block.fallbackAssetId);
  for (const row of block.rows ?? []) for (const cell of row.cells) for (const inner of cell.blocks ?? []) assetIdsOf(inner, into);
}

// The selected blocks that have a frame on the slide, or undefined.
export function copyPayload(slide: Slide, selectedIds: string[]): ClipboardPayload | undefined {
  const blocks = slide.entries.filter((entry) => entry.frame && selectedIds.includes(entry.id)).map((entry) => ({ block: entry.block, frame: entry.frame! }));
  if (!blocks.length) return undefined;
  const ids = new Set<string>();
  for (const { block } of blocks) assetIdsOf(block, ids);
  const assets = Object.fromEntries([...ids].filter((id) => slide.assets[id]).map((id) => [id, slide.assets[id]]));
  return { kind: PAYLOAD_KIND, blocks, ...(Object.keys(assets).length ? { assets } : {}) };
}

export const payloadPlainText = (payload: ClipboardPayload) => payload.blocks.map(({ block }) => block.id).join(', ');

export const copiedStatus = (n: number) => (n === 1 ? '1 bloque copiado.' : `${n} bloques copiados.`);
export const pastedStatus = (n: number) => (n === 1 ? '1 bloque pegado.' : `${n} bloques pegados.`);

const isObject = (value: unknown): value is Record<string, unknown> => !!value && typeof value === 'object' && !Array.isArray(value);
const isFrame = (value: unknown): value is BlockFrame =>
  isObject(value) && ['x', 'y', 'width'].every((key) => typeof value[key] === 'number' && Number.isFinite(value[key]));
const isAsset = (value: unknown): value is Asset => isObject(value) && typeof value.mime === 'string' && typeof value.storage === 'string';

// A malformed payload reads as none.
export function parsePayload(text: string | undefined | null): ClipboardPayload | undefined {
  if (!text) return undefined;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (!isObject(value) || value.kind !== PAYLOAD_KIND || !Array.isArray(value.blocks) || !value.blocks.length) return undefined;
  const blocks = value.blocks;
  if (!blocks.every((item) => isObject(item) && isObject(item.block) && typeof item.block.id === 'string' && typeof item.block.type === 'string' && isFrame(item.frame))) return undefined;
  const payload: ClipboardPayload = { kind: PAYLOAD_KIND, blocks: blocks as ClipboardPayload['blocks'] };
  if (isObject(value.assets) && Object.values(value.assets).every(isAsset)) payload.assets = value.assets as Record<string, Asset>;
  return payload;
}

function renameCells(block: Block, id: string): Block {
  const next: Block = { ...block, id };
  if (block.rows) {
    next.rows = block.rows.map((row, r) => ({
      ...row,
      cells: row.cells.map((cell, c) => ({ ...cell, blocks: (cell.blocks ?? []).map((inner, b) => renameCells(inner, `${id}-r${r + 1}c${c + 1}b${b + 1}`)) })),
    }));
  }
  return next;
}

function renameAssets(block: Block, renamed: Map<string, string>): Block {
  if (!renamed.size) return block;
  const swap = (id: string | undefined) => (id && renamed.get(id)) || id;
  const next: Block = { ...block };
  if (block.image) next.image = { ...block.image, assetId: swap(block.image.assetId)! };
  if (block.content) next.content = block.content.map((run) => (run.image ? { ...run, image: { ...run.image, assetId: swap(run.image.assetId)! } } : run));
  if (block.type === 'component' && typeof block.props?.assetId === 'string') next.props = { ...block.props, assetId: swap(block.props.assetId) };
  if (block.fallbackAssetId) next.fallbackAssetId = swap(block.fallbackAssetId);
  if (block.rows) next.rows = block.rows.map((row) => ({ ...row, cells: row.cells.map((cell) => ({ ...cell, blocks: (cell.blocks ?? []).map((b) => renameAssets(b, renamed)) })) }));
  return next;
}

// Pastes onto slide n: fresh ids, frames offset by 3 and stacked above.
// Carried pictures are added; one whose id already names a different
// picture in this document gets a new id from `newAssetId`.
export function pastePayload(document: NativeDocument, slide: number, payload: ClipboardPayload, newAssetId: () => string): { document: NativeDocument; ids: string[] } {
  const assets = { ...document.assets };
  const renamed = new Map<string, string>();
  for (const [id, asset] of Object.entries(payload.assets ?? {})) {
    const existing = assets[id];
    if (!existing) assets[id] = asset;
    else if (JSON.stringify(existing) !== JSON.stringify(asset)) {
      const fresh = newAssetId();
      renamed.set(id, fresh);
      assets[fresh] = asset;
    }
  }
  let next: NativeDocument = payload.assets ? { ...document, assets } : document;
  const ids: string[] = [];
  payload.blocks.forEach(({ block, frame }, position) => {
    const id = nextFreeBlockId(next);
    const placed = normalizeFrame({ ...frame, x: frame.x + 3, y: frame.y + 3, zIndex: (frame.zIndex ?? 0) + position + 1 });
    next = addExtraBlock(next, slide, renameAssets(renameCells(block, id), renamed), placed);
    ids.push(id);
  });
  return { document: next, ids };
}
