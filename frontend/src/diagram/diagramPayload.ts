// The diagram of a native document: the engine's scene kept as text under
// the document's extensions, with its schema and time of last change.
import { nowIso } from '../document/nativeDocument';
import type { NativeDocument } from '../document/types';
import { DEFAULT_DIAGRAM_SCENE, DIAGRAM_EXTENSION_KEY } from './blankDiagram';

export { DEFAULT_DIAGRAM_SCENE, DIAGRAM_EXTENSION_KEY };

export const DIAGRAM_SCHEMA_VERSION = 1;

export interface DiagramPayload {
  schemaVersion: number;
  scene: string;
  updatedAt: string;
}

export function readDiagramPayload(document: NativeDocument): DiagramPayload {
  const value = document.extensions?.[DIAGRAM_EXTENSION_KEY];
  if (value && typeof value === 'object' && !Array.isArray(value)) {
    const record = value as Record<string, unknown>;
    if (record.schemaVersion === DIAGRAM_SCHEMA_VERSION && typeof record.scene === 'string') {
      return { schemaVersion: DIAGRAM_SCHEMA_VERSION, scene: record.scene, updatedAt: typeof record.updatedAt === 'string' ? record.updatedAt : '' };
    }
  }
  return { schemaVersion: DIAGRAM_SCHEMA_VERSION, scene: DEFAULT_DIAGRAM_SCENE, updatedAt: document.metadata?.updatedAt ?? '' };
}

export function writeDiagramScene(document: NativeDocument, scene: string, now: Date = new Date()): NativeDocument {
  const at = nowIso(now);
  return {
    ...document,
    metadata: { ...document.metadata, updatedAt: at },
    extensions: { ...document.extensions, [DIAGRAM_EXTENSION_KEY]: { schemaVersion: DIAGRAM_SCHEMA_VERSION, scene, updatedAt: at } },
  };
}
