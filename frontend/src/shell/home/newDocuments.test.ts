import { describe, expect, it } from 'vitest';
import { readNativeJson, validateDocument } from '../../document/nativeDocument';
import { createNewDocument, DEFAULT_DIAGRAM_SCENE, type NewDocumentKind } from './newDocuments';

const now = new Date('2025-04-01T10:00:00.000Z');

describe('new documents', () => {
  it.each([
    ['document', 'Documento sin título', 'document', 'document', 'Nuevo documento'],
    ['presentation', 'Presentación sin título', 'presentation', 'presentation', 'Nueva presentación'],
    ['diagram', 'Diagrama sin título', 'diagram', 'document', 'Nuevo diagrama'],
    ['spreadsheet', 'Hoja de cálculo sin título', 'spreadsheet', 'document', 'Nueva hoja de cálculo'],
  ] as const)('%s: a native document titled %s', (kind, title, nativeKind, view, status) => {
    const record = createNewDocument(kind as NewDocumentKind, now);
    expect(record).toMatchObject({ title, path: '', contentKind: 'document', viewMode: view, status, revision: 0, savedRevision: 0 });
    const doc = record.nativeDocument!;
    expect(doc.kind).toBe(nativeKind);
    expect(doc.metadata).toEqual({ title, createdAt: now.toISOString(), updatedAt: now.toISOString() });
    // A presentation starts without slides; every other kind must pass validation.
    const problems = validateDocument(doc).filter((m) => kind !== 'presentation' || m !== 'El documento debe contener al menos un bloque');
    expect(problems).toEqual([]);
    if (record.lastSavedNativeJson) expect(readNativeJson(record.lastSavedNativeJson)).toEqual(doc);
  });

  it('lays presentations and spreadsheets out in landscape with narrow margins', () => {
    for (const kind of ['presentation', 'spreadsheet'] as const) {
      expect(createNewDocument(kind, now).nativeDocument!.layout).toMatchObject({ orientation: 'landscape', marginPreset: 'narrow', pageSize: 'letter' });
    }
    expect(createNewDocument('presentation', now).nativeDocument!.blocks).toEqual([]);
  });

  it('diagrams and spreadsheets carry their payloads and start saved', () => {
    const diagram = createNewDocument('diagram', now);
    expect(diagram.nativeDocument!.blocks).toEqual([{ id: 'diagram-canvas', type: 'paragraph' }]);
    expect(diagram.nativeDocument!.extensions!['nuvra.diagram']).toEqual({ schemaVersion: 1, scene: DEFAULT_DIAGRAM_SCENE, updatedAt: now.toISOString() });
    expect(JSON.parse(DEFAULT_DIAGRAM_SCENE)).toEqual({ type: 'excalidraw', version: 2, source: 'Nuvra Diagrams', elements: [], appState: { viewBackgroundColor: '#f8fafc' } });
    const sheet = createNewDocument('spreadsheet', now).nativeDocument!;
    const workbook = sheet.extensions!.spreadsheet as { version: number; activeSheetId: string; sheets: { id: string; name: string; rowCount: number; columnCount: number }[] };
    expect(workbook.version).toBe(4);
    expect(workbook.sheets).toHaveLength(1);
    expect(workbook.activeSheetId).toBe(workbook.sheets[0].id);
    expect(workbook.sheets[0]).toMatchObject({ name: 'Hoja 1', rowCount: 200, columnCount: 32 });
    expect(workbook.sheets[0].id).toMatch(/^sheet-/);
  });

  it('a note is empty Markdown without a native document', () => {
    expect(createNewDocument('note', now)).toMatchObject({ title: 'Apunte sin título', contentKind: 'note', nativeDocument: null, markdown: '', lastSavedNativeJson: '', status: 'Nuevo apunte' });
  });
});
