// A new diagram: an empty scene of the engine under the document's extensions.
import { newDocument } from '../document/nativeDocument';
import type { NativeDocument } from '../document/types';

export const DIAGRAM_EXTENSION_KEY = 'nuvra.diagram';
export const DEFAULT_DIAGRAM_SCENE = JSON.stringify({ type: 'excalidraw', version: 2, source: 'Nuvra Diagrams', elements: [], appState: { viewBackgroundColor: '#f8fafc' } });

export function blankDiagramDocument(title = 'Diagrama sin título', now: Date = new Date()): NativeDocument {
  const base = newDocument(title, now);
  return {
    ...base,
    kind: 'diagram',
    blocks: [{ id: 'diagram-canvas', type: 'paragraph' }],
    extensions: { [DIAGRAM_EXTENSION_KEY]: { schemaVersion: 1, scene: DEFAULT_DIAGRAM_SCENE, updatedAt: now.toISOString() } },
  };
}
