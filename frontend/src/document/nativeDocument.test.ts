import { describe, expect, it } from 'vitest';
import {
  INVALID_NATIVE_MESSAGE,
  isEmptyDocument,
  isPlaceholderTitle,
  makeIdsUnique,
  mergeExtensions,
  migrateDocument,
  newDocument,
  readNativeJson,
  rekeyForInsertion,
  validateDocument,
} from './nativeDocument';
import type { Block, NativeDocument } from './types';

const NOW = new Date('2026-03-01T09:30:00.000Z');

describe('new document and titles', () => {
  it('creates a valid document with the default title for a blank one', () => {
    const doc = newDocument('   ', NOW);
    expect(doc.metadata).toEqual({ title: 'Documento sin titulo', createdAt: '2026-03-01T09:30:00.000Z', updatedAt: '2026-03-01T09:30:00.000Z' });
    expect(doc.blocks).toEqual([{ id: 'b1', type: 'paragraph' }]);
    expect(validateDocument(doc)).toEqual([]);
    expect(newDocument('  Informe  ').metadata.title).toBe('Informe');
  });

  it.each([
    ['', true],
    ['Apunte sin título ', true],
    ['  PRESENTACIÓN SIN TÍTULO', true],
    ['documento sin titulo', true],
    ['Informe anual', false],
  ])('placeholder title %j -> %s', (title, expected) => {
    expect(isPlaceholderTitle(title)).toBe(expected);
  });
});

describe('reading and migration', () => {
  it.each(['[]', '{"schemaVersion":3,"blocks":[]}', '{"schemaVersion":2}', '"x"'])('refuses %s', (text) => {
    expect(() => readNativeJson(text)).toThrow(INVALID_NATIVE_MESSAGE);
  });

  it('lets a JSON syntax error through as is', () => {
    expect(() => readNativeJson('{')).toThrow(SyntaxError);
  });

  it('refuses an unknown schema version in migration', () => {
    expect(() => migrateDocument({ ...newDocument('x'), schemaVersion: 7 })).toThrow('schemaVersion no soportado: 7');
  });

  it('fills a schema-1 image from its flat fields', () => {
    const doc = readNativeJson(
      JSON.stringify({
        schemaVersion: 1,
        kind: 'document',
        metadata: { title: 'x' },
        layout: { pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal' },
        blocks: [{ id: 'i', type: 'image', image: { assetId: 'a', width: 400, height: 300, wrap: 'square' } }],
      }),
    );
    expect(doc.schemaVersion).toBe(2);
    const image = doc.blocks[0].image!;
    expect(image.size).toEqual({ widthPt: 300, heightPt: 225, lockAspectRatio: true, originalWidthPx: 400, originalHeightPx: 300 });
    expect(image.placement).toMatchObject({ kind: 'anchored', horizontal: { relativeTo: 'column' }, vertical: { relativeTo: 'paragraph' } });
    expect(image.wrapping).toEqual({ type: 'square', side: 'both', distancePt: { top: 0, right: 7.2, bottom: 0, left: 7.2 } });
    expect(image.objectId).toBe('i-object');
  });
});

describe('unique ids', () => {
  it('suffixes duplicates and fills blank ids', () => {
    const blocks = makeIdsUnique([
      { id: 'x', type: 'paragraph' },
      { id: 'x', type: 'paragraph' },
      { id: '', type: 'paragraph' },
    ]);
    expect(blocks.map((b) => b.id)).toEqual(['x', 'x-2', 'b3']);
  });

  it('counts suffixes from the trimmed id, covers table cells and renames the image object', () => {
    const cell = (id: string): Block => ({ id, type: 'paragraph' });
    const blocks = makeIdsUnique([
      { id: ' a ', type: 'paragraph' },
      { id: 'a', type: 'image', image: { assetId: 'z', objectId: 'keep' } },
      { id: 't', type: 'table', rows: [{ cells: [{ blocks: [cell('a'), cell('a-2')] }] }] },
    ]);
    expect(blocks[0].id).toBe('a');
    expect(blocks[1]).toMatchObject({ id: 'a-2', image: { objectId: 'a-2-object' } });
    expect(blocks[2].rows![0].cells[0].blocks.map((b) => b.id)).toEqual(['a-3', 'a-2-2']);
  });
});

describe('validation messages', () => {
  const base = (): NativeDocument => ({ ...newDocument('x', NOW), assets: {} });
  it.each<[string, (d: NativeDocument) => void, string[]]>([
    ['schema', (d) => (d.schemaVersion = 1), ['schemaVersion no soportado: 1']],
    ['title', (d) => (d.metadata.title = ' '), ['metadata.title es requerido']],
    ['no blocks', (d) => (d.blocks = []), ['El documento debe contener al menos un bloque']],
    ['blank id', (d) => (d.blocks = [{ id: ' ', type: 'paragraph' }]), ['blocks[0].id es requerido']],
    ['heading', (d) => (d.blocks = [{ id: 'h', type: 'heading', level: 7 }]), ['blocks[0].level debe estar entre 1 y 6']],
    ['image asset', (d) => (d.blocks = [{ id: 'i', type: 'image', image: { assetId: 'nope' } }]), ['blocks[0].image.assetId no existe: nope']],
    [
      'component',
      (d) => (d.blocks = [{ id: 'c', type: 'component', componentId: '', version: 0, props: [] as never, fallbackAssetId: 'f' }]),
      ['blocks[0].componentId es requerido', 'blocks[0].version debe ser un entero >= 1', 'blocks[0].props debe ser un objeto', 'blocks[0].fallbackAssetId no existe: f'],
    ],
    ['table rows', (d) => (d.blocks = [{ id: 't', type: 'table', rows: [] }]), ['blocks[0].rows debe contener al menos una fila']],
    [
      'table cells',
      (d) => (d.blocks = [{ id: 't', type: 'table', rows: [{ cells: [] }, { cells: [{ blocks: [] }] }] }]),
      ['blocks[0].rows[0].cells debe contener al menos una celda', 'blocks[0].rows[1].cells[0].blocks debe contener al menos un bloque'],
    ],
    [
      'duplicate inside a cell',
      (d) => (d.blocks = [{ id: 'p', type: 'paragraph' }, { id: 't', type: 'table', rows: [{ cells: [{ blocks: [{ id: 'p', type: 'paragraph' }] }] }] }]),
      ['blocks[1].rows[0].cells[0].blocks[0].id duplicado: p'],
    ],
    [
      'assets',
      (d) =>
        (d.assets = {
          '': { mime: 'x', storage: 'file', path: 'p' },
          e: { mime: ' ', storage: 'embedded' },
          f: { mime: 'image/png', storage: 'file' },
        }),
      ['asset id es requerido', 'assets.e.mime es requerido', 'assets.e.data es requerido para storage embedded', 'assets.f.path es requerido para storage file'],
    ],
  ])('%s', (_name, change, messages) => {
    const doc = base();
    change(doc);
    expect(validateDocument(doc)).toEqual(messages);
  });
});

describe('re-keying for insertion', () => {
  it('prefixes blocks, assets, image references and toc targets', () => {
    const now = 1_700_000_000_000;
    const prefix = `ai-${now.toString(36)}-`;
    const doc: NativeDocument = {
      ...newDocument('x'),
      assets: { a1: { mime: 'image/png', storage: 'file', path: 'p' } },
      blocks: [
        { id: 'h', type: 'heading', level: 1 },
        { id: 'e', type: 'paragraph', attrs: { tocTargetId: 'h' }, content: [{ image: { assetId: 'a1' } }, { image: { assetId: 'other' } }] },
        { id: 'i', type: 'image', image: { assetId: 'a1' } },
        { id: 't', type: 'table', rows: [{ cells: [{ blocks: [{ id: 'c', type: 'paragraph' }] }] }] },
        { id: 'k', type: 'component', componentId: 'x', version: 1, attrs: { tocTargetId: 'h' } },
      ],
    };
    const out = rekeyForInsertion(doc, now);
    expect(Object.keys(out.assets!)).toEqual([`${prefix}a1`]);
    expect(out.blocks.map((b) => b.id)).toEqual(['h', 'e', 'i', 't', 'k'].map((id) => prefix + id));
    expect(out.blocks[1].attrs?.tocTargetId).toBe(`${prefix}h`);
    expect(out.blocks[1].content!.map((r) => r.image!.assetId)).toEqual([`${prefix}a1`, 'other']);
    expect(out.blocks[2].image!.assetId).toBe(`${prefix}a1`);
    expect(out.blocks[3].rows![0].cells[0].blocks[0].id).toBe(`${prefix}c`);
    expect(out.blocks[4].attrs?.tocTargetId).toBe('h');
  });
});

describe('small helpers', () => {
  it('tests emptiness', () => {
    const doc = newDocument('x');
    expect(isEmptyDocument(doc)).toBe(true);
    expect(isEmptyDocument({ ...doc, blocks: [{ id: 'p', type: 'paragraph', content: [{ text: '  ' }] }] })).toBe(true);
    expect(isEmptyDocument({ ...doc, blocks: [{ id: 'p', type: 'paragraph', content: [{ text: 'a' }] }] })).toBe(false);
    expect(isEmptyDocument({ ...doc, blocks: [{ id: 'p', type: 'pageBreak' }] })).toBe(false);
  });

  it('merges extensions and omits an empty map', () => {
    const a = { ...newDocument('a'), extensions: { presentation: 1, keep: true } };
    const b = { ...newDocument('b'), extensions: { presentation: 2 } };
    expect(mergeExtensions(a, b).extensions).toEqual({ presentation: 2, keep: true });
    expect('extensions' in mergeExtensions(newDocument('a'), newDocument('b'))).toBe(false);
  });
});
