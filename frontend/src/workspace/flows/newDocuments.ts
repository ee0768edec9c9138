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

export function blankSpreadsheetDocument(title = 'Hoja de cálculo sin título', now: Date = new Date()): NativeDocument {
  return createBlankSpreadsheetDocument(title, now);
}

export function blankPresentationDocument(title = 'Presentación sin título', now: Date = new Date()): NativeDocument {
  const base = newDocument(title, now);
  return { ...base, kind: 'presentation', blocks: [], layout: { ...base.layout, orientation: 'landscape', marginPreset: 'narrow' } };
}

