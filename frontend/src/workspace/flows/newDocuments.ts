// Blank documents of each kind with their titles and status lines; the
// document flows and the home screen both make new documents from them.
import { newDocument } from '../../document/nativeDocument';
import type { NativeDocument } from '../../document/types';
import { createBlankSpreadsheetDocument } from '../../spreadsheet/workbookModel';

export type NewDocumentKind = 'document' | 'note' | 'spreadsheet' | 'diagram' | 'presentation';

export const NEW_DOCUMENTS: Readonly<Record<NewDocumentKind, { title: string; status: string }>> = {
  note: { title: 'Apunte sin título', status: 'Nuevo apunte' },
  spreadsheet: { title: 'Hoja de cálculo sin título', status: 'Nueva hoja de cálculo' },
  diagram: { title: 'Diagrama sin título', status: 'Nuevo diagrama' },
  presentation: { title: 'Presentación sin título', status: 'Nueva presentación' },
  document: { title: 'Documento sin título', status: 'Nuevo documento' },
};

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

export function blankSpreadsheetDocument(title = 'Hoja de cálculo sin título', now: Date = new Date()): NativeDocument {
  return createBlankSpreadsheetDocument(title, now);
}

export function blankPresentationDocument(title = 'Presentación sin título', now: Date = new Date()): NativeDocument {
  const base = newDocument(title, now);
  return { ...base, kind: 'presentation', blocks: [], layout: { ...base.layout, orientation: 'landscape', marginPreset: 'narrow' } };
}

