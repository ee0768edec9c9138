// New documents of each kind, ready for a workspace tab: content, title,
// view and status line. None starts dirty.
import { documentJson, newDocument } from '../../document/nativeDocument';
import type { NativeDocument } from '../../document/types';
import { createBlankSpreadsheetDocument } from '../../spreadsheet/workbookModel';

export type NewDocumentKind = 'note' | 'document' | 'presentation' | 'diagram' | 'spreadsheet';

export interface NewDocumentRecord {
  title: string;
  path: '';
  contentKind: 'document' | 'note';
  nativeDocument: NativeDocument | null;
  lastSavedNativeJson: string;
  markdown: string;
  pageCount: 1;
  viewMode: 'document' | 'presentation';
  status: string;
  revision: 0;
  savedRevision: 0;
}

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

export function createNewDocument(kind: NewDocumentKind = 'document', now: Date = new Date()): NewDocumentRecord {
  const record = (title: string, nativeDocument: NativeDocument | null, status: string, saved = false): NewDocumentRecord => ({
    title,
    path: '',
    contentKind: 'document',
    nativeDocument,
    lastSavedNativeJson: saved && nativeDocument ? documentJson(nativeDocument) : '',
    markdown: '',
    pageCount: 1,
    viewMode: 'document',
    status,
    revision: 0,
    savedRevision: 0,
  });
  switch (kind) {
    case 'note':
      return { ...record('Apunte sin título', null, 'Nuevo apunte'), contentKind: 'note' };
    case 'spreadsheet':
      return record('Hoja de cálculo sin título', blankSpreadsheetDocument(undefined, now), 'Nueva hoja de cálculo', true);
    case 'diagram':
      return record('Diagrama sin título', blankDiagramDocument(undefined, now), 'Nuevo diagrama', true);
    case 'presentation':
      return { ...record('Presentación sin título', blankPresentationDocument(undefined, now), 'Nueva presentación'), viewMode: 'presentation' };
    default:
      return record('Documento sin título', newDocument('Documento sin título', now), 'Nuevo documento');
  }
}
