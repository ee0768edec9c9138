// Operations the page performs on native documents: creation, reading and
// migration, unique ids, validation, re-keying and small helpers.
import { normalizeImageRecord } from './imageRecord';
import type { Block, EditorNode, NativeDocument, TextRun } from './types';
import { userFailure } from '../platform/userErrors';

export const SCHEMA_VERSION = 2;
export const DEFAULT_TITLE = 'Documento sin titulo';
export const INVALID_NATIVE_MESSAGE = 'El archivo Nuvra no tiene un documento nativo válido.';

const PLACEHOLDER_TITLES = new Set([
  '',
  'documento sin titulo',
  'documento sin título',
  'apunte sin titulo',
  'apunte sin título',
  'presentacion sin titulo',
  'presentación sin título',
]);

export function nowIso(now: Date = new Date()): string {
  return now.toISOString();
}

export function newDocument(title: string = DEFAULT_TITLE, now: Date = new Date()): NativeDocument {
  const stamp = nowIso(now);
  return {
    schemaVersion: SCHEMA_VERSION,
    kind: 'document',
    metadata: { title: title.trim() || DEFAULT_TITLE, createdAt: stamp, updatedAt: stamp },
    layout: {
      pageSize: 'letter',
      orientation: 'portrait',
      marginPreset: 'normal',
      columns: 1,
      pageNumberStart: 1,
      pageNumberFormat: 'decimal',
    },
    blocks: [{ id: 'b1', type: 'paragraph' }],
    assets: {},
  };
}

export function isPlaceholderTitle(text: string): boolean {
  return PLACEHOLDER_TITLES.has(text.trim().toLowerCase());
}

export function readNativeJson(text: string): NativeDocument {
  const value: unknown = JSON.parse(text);
  if (
    !value ||
    typeof value !== 'object' ||
    Array.isArray(value) ||
    ![1, 2].includes((value as { schemaVersion?: unknown }).schemaVersion as number) ||
    !Array.isArray((value as { blocks?: unknown }).blocks)
  ) {
    throw userFailure(INVALID_NATIVE_MESSAGE);
  }
  return migrateDocument(value as NativeDocument);
}

function mapImageBlocks(blocks: Block[]): Block[] {
  return blocks.map((block) => {
    let next = block;
    if (block.type === 'image' && block.image) next = { ...block, image: normalizeImageRecord(block.image, block.id) };
    if (block.type === 'table' && block.rows) {
      next = {
        ...next,
        rows: block.rows.map((row) => ({ ...row, cells: row.cells.map((cell) => ({ ...cell, blocks: mapImageBlocks(cell.blocks ?? []) })) })),
      };
    }
    return next;
  });
}

export function migrateDocument(document: NativeDocument): NativeDocument {
  if (document.schemaVersion !== 1 && document.schemaVersion !== 2) {
    throw new Error(`schemaVersion no soportado: ${String(document.schemaVersion)}`);
  }
  return { ...document, schemaVersion: SCHEMA_VERSION, blocks: makeIdsUnique(mapImageBlocks(document.blocks)) };
}

export function makeIdsUnique(blocks: Block[]): Block[] {
  const seen = new Set<string>();
  const walk = (list: Block[]): Block[] =>
    list.map((block) => {
      const trimmed = (block.id ?? '').trim();
      const base = trimmed || `b${seen.size + 1}`;
      let candidate = base;
      for (let n = 2; seen.has(candidate); n++) candidate = `${base}-${n}`;
      seen.add(candidate);
      let next = block;
      if (candidate !== block.id) {
        next = { ...block, id: candidate };
        if (block.type === 'image' && block.image) next.image = { ...block.image, objectId: `${candidate}-object` };
      }
      if (block.type === 'table' && block.rows) {
        next = {
          ...next,
          rows: block.rows.map((row) => ({ ...row, cells: row.cells.map((cell) => ({ ...cell, blocks: walk(cell.blocks ?? []) })) })),
        };
      }
      return next;
    });
  return walk(blocks);
}

function isPlainObject(value: unknown): boolean {
  return !!value && typeof value === 'object' && !Array.isArray(value);
}

export function validateDocument(document: NativeDocument): string[] {
  const messages: string[] = [];
  if (document.schemaVersion !== SCHEMA_VERSION) messages.push(`schemaVersion no soportado: ${String(document.schemaVersion)}`);
  if (!document.metadata?.title?.trim()) messages.push('metadata.title es requerido');
  const blocks = document.blocks ?? [];
  if (blocks.length === 0) messages.push('El documento debe contener al menos un bloque');
  const assets = document.assets ?? {};
  const seen = new Set<string>();
  const walk = (list: Block[], prefix: string) => {
    list.forEach((block, i) => {
      const path = `${prefix}blocks[${i}]`;
      const id = (block.id ?? '').trim();
      if (!id) messages.push(`${path}.id es requerido`);
      else if (seen.has(id)) messages.push(`${path}.id duplicado: ${id}`);
      else seen.add(id);
      if (block.type === 'heading' && !(Number.isInteger(block.level) && block.level! >= 1 && block.level! <= 6)) {
        messages.push(`${path}.level debe estar entre 1 y 6`);
      }
      if (block.type === 'image' && block.image && !(block.image.assetId in assets)) {
        messages.push(`${path}.image.assetId no existe: ${block.image.assetId}`);
      }
      if (block.type === 'component') {
        if (!block.componentId?.trim()) messages.push(`${path}.componentId es requerido`);
        if (!(Number.isInteger(block.version) && block.version! >= 1)) messages.push(`${path}.version debe ser un entero >= 1`);
        if (block.props !== undefined && block.props !== null && !isPlainObject(block.props)) messages.push(`${path}.props debe ser un objeto`);
        if (block.fallbackAssetId && !(block.fallbackAssetId in assets)) {
          messages.push(`${path}.fallbackAssetId no existe: ${block.fallbackAssetId}`);
        }
      }
      if (block.type === 'table') {
        const rows = block.rows ?? [];
        if (rows.length === 0) messages.push(`${path}.rows debe contener al menos una fila`);
        rows.forEach((row, r) => {
          const cells = row.cells ?? [];
          if (cells.length === 0) messages.push(`${path}.rows[${r}].cells debe contener al menos una celda`);
          cells.forEach((cell, c) => {
            const cellBlocks = cell.blocks ?? [];
            if (cellBlocks.length === 0) messages.push(`${path}.rows[${r}].cells[${c}].blocks debe contener al menos un bloque`);
            walk(cellBlocks, `${path}.rows[${r}].cells[${c}].`);
          });
        });
      }
    });
  };
  walk(blocks, '');
  for (const [key, asset] of Object.entries(assets)) {
    if (!key.trim()) {
      messages.push('asset id es requerido');
      continue;
    }
    if (!asset?.mime?.trim()) messages.push(`assets.${key}.mime es requerido`);
    if (asset?.storage === 'embedded' && !asset.data) messages.push(`assets.${key}.data es requerido para storage embedded`);
    if (asset?.storage === 'file' && !asset.path) messages.push(`assets.${key}.path es requerido para storage file`);
  }
  return messages;
}

// The editor's nodes that are blocks, each with an id of its own.
export const EDITOR_BLOCK_TYPES = ['paragraph', 'heading', 'listItem', 'table', 'image'];

let idCounter = 0;
// The id of a block the editor makes.
export function nextBlockId(now: number = Date.now()): string {
  return `block-${now.toString(36)}-${(idCounter++).toString(36)}`;
}

// Gives every block of editor content that has no id one, in place, as the
// editor would at its first change: given then, the ids would draw every
// block again at the first key typed.
export function giveBlockIds(node: EditorNode): EditorNode {
  if (EDITOR_BLOCK_TYPES.includes(node.type) && !node.attrs?.blockId) node.attrs = { ...node.attrs, blockId: nextBlockId() };
  for (const child of node.content ?? []) giveBlockIds(child);
  return node;
}

export function idPrefix(now: number = Date.now()): string {
  return `ai-${now.toString(36)}-`;
}

// Prefixes every id of content made elsewhere so it cannot collide with the
// document it is merged into.
export function rekeyForInsertion(document: NativeDocument, now: number = Date.now()): NativeDocument {
  const prefix = idPrefix(now);
  const oldAssets = document.assets ?? {};
  const assets = Object.fromEntries(Object.entries(oldAssets).map(([key, asset]) => [prefix + key, asset]));
  const assetKey = (key: string) => (key in oldAssets ? prefix + key : key);
  const runs = (content: TextRun[] | undefined) =>
    content?.map((run) => (run.image ? { ...run, image: { ...run.image, assetId: assetKey(run.image.assetId) } } : run));
  const walk = (blocks: Block[]): Block[] =>
    blocks.map((block) => {
      const next: Block = { ...block, id: prefix + block.id };
      if (block.type === 'pageBreak' || block.type === 'component') return next;
      if (block.image) next.image = { ...block.image, assetId: assetKey(block.image.assetId) };
      if (block.content) next.content = runs(block.content);
      if (block.attrs?.tocTargetId) next.attrs = { ...block.attrs, tocTargetId: prefix + block.attrs.tocTargetId };
      if (block.rows) {
        next.rows = block.rows.map((row) => ({ ...row, cells: row.cells.map((cell) => ({ ...cell, blocks: walk(cell.blocks ?? []) })) }));
      }
      return next;
    });
  return { ...document, assets, blocks: walk(document.blocks) };
}

export function isEmptyDocument(document: NativeDocument): boolean {
  return document.blocks.every(
    (block) =>
      ['paragraph', 'heading', 'listItem'].includes(block.type) &&
      !(block.content ?? []).some((run) => run.image || (run.text ?? '').trim() !== ''),
  );
}

export function mergeExtensions(existing: NativeDocument | undefined, next: NativeDocument): NativeDocument {
  const merged = { ...(existing?.extensions ?? {}), ...(next.extensions ?? {}) };
  const result = { ...next };
  if (Object.keys(merged).length) result.extensions = merged;
  else delete result.extensions;
  return result;
}
