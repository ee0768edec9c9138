import { describe, expect, it } from 'vitest';
import { newDocument } from '../document/nativeDocument';
import type { NativeDocument } from '../document/types';
import { blankDiagramDocument } from './blankDiagram';
import { DEFAULT_DIAGRAM_SCENE, DIAGRAM_EXTENSION_KEY, readDiagramPayload, writeDiagramScene } from './diagramPayload';

const now = new Date('2026-03-04T05:06:07.000Z');
const stored = '2025-01-02T03:04:05.000Z';

function diagramWith(extensions: Record<string, unknown> | undefined, updatedAt = stored): NativeDocument {
  const base = newDocument('Flujo', new Date(updatedAt));
  return { ...base, kind: 'diagram', blocks: [{ id: 'diagram-canvas', type: 'paragraph' }], extensions };
}

describe('diagram payload', () => {
  it('a blank diagram is one empty canvas block with the default scene', () => {
    const doc = blankDiagramDocument(undefined, now);
    expect(doc.kind).toBe('diagram');
    expect(doc.metadata.title).toBe('Diagrama sin título');
    expect(doc.blocks).toEqual([{ id: 'diagram-canvas', type: 'paragraph' }]);
    expect(doc.assets ?? {}).toEqual({});
    expect(doc.extensions).toEqual({ [DIAGRAM_EXTENSION_KEY]: { schemaVersion: 1, scene: DEFAULT_DIAGRAM_SCENE, updatedAt: now.toISOString() } });
    expect(JSON.parse(DEFAULT_DIAGRAM_SCENE)).toEqual({ type: 'excalidraw', version: 2, source: 'Nuvra Diagrams', elements: [], appState: { viewBackgroundColor: '#f8fafc' } });
    expect(blankDiagramDocument('Mapa', now).metadata.title).toBe('Mapa');
  });

  const fallback = { schemaVersion: 1, scene: DEFAULT_DIAGRAM_SCENE, updatedAt: stored };
  it.each<[string, Record<string, unknown> | undefined, unknown]>([
    ['a stored scene', { [DIAGRAM_EXTENSION_KEY]: { schemaVersion: 1, scene: '{"elements":[1]}', updatedAt: 'x' } }, { schemaVersion: 1, scene: '{"elements":[1]}', updatedAt: 'x' }],
    ['a stored scene without its time', { [DIAGRAM_EXTENSION_KEY]: { schemaVersion: 1, scene: '' } }, { schemaVersion: 1, scene: '', updatedAt: '' }],
    ['no extensions', undefined, fallback],
    ['another key only', { presentation: {} }, fallback],
    ['schema 2', { [DIAGRAM_EXTENSION_KEY]: { schemaVersion: 2, scene: '{}' } }, fallback],
    ['schema as text', { [DIAGRAM_EXTENSION_KEY]: { schemaVersion: '1', scene: '{}' } }, fallback],
    ['a scene that is not text', { [DIAGRAM_EXTENSION_KEY]: { schemaVersion: 1, scene: { elements: [] } } }, fallback],
    ['an array', { [DIAGRAM_EXTENSION_KEY]: [1] }, fallback],
    ['null', { [DIAGRAM_EXTENSION_KEY]: null }, fallback],
  ])('reads %s', (_name, extensions, expected) => {
    expect(readDiagramPayload(diagramWith(extensions))).toEqual(expected);
  });

  it('a document without a time reads an empty one', () => {
    const doc = diagramWith(undefined);
    expect(readDiagramPayload({ ...doc, metadata: { ...doc.metadata, updatedAt: undefined as unknown as string } }).updatedAt).toBe('');
  });

  it('writing a scene replaces the payload, stamps both times and keeps other extensions', () => {
    const doc = diagramWith({ presentation: { theme: 'x' }, [DIAGRAM_EXTENSION_KEY]: { schemaVersion: 2, scene: 'old', extra: true } });
    const next = writeDiagramScene(doc, '{"elements":[]}', now);
    expect(next.metadata).toEqual({ ...doc.metadata, updatedAt: now.toISOString() });
    expect(next.extensions).toEqual({ presentation: { theme: 'x' }, [DIAGRAM_EXTENSION_KEY]: { schemaVersion: 1, scene: '{"elements":[]}', updatedAt: now.toISOString() } });
    expect(readDiagramPayload(next).scene).toBe('{"elements":[]}');
    // The input is left as it was.
    expect(doc.extensions?.[DIAGRAM_EXTENSION_KEY]).toEqual({ schemaVersion: 2, scene: 'old', extra: true });
  });
});
