// What the workspace shell holds besides the open documents: the screen, the
// view of the active document and the rules that change them when a tab is
// activated or the last one closes.
import { noteTextToEditor } from '../../document/converters';
import { documentToEditor } from '../../document/editorMapping';
import type { EditorNode } from '../../document/types';
import { isSelfDrawn } from '../../workspace/flows/buildNativeDocument';
import { currentRevision, isDirty, type OpenDocument } from '../../workspace/flows/openDocuments';
import { openDocumentKind } from '../../workspace/tabs/openDocument';
import type { WorkspaceDocumentKind } from '../../document/documentKinds';
import type { StudySection } from '../home/HomeScreen';

export type ViewMode = 'document' | 'presentation' | 'split' | 'index';

export type Screen =
  | { name: 'home' }
  | { name: 'corvel'; section: StudySection }
  | { name: 'settings'; section: string }
  | { name: 'editor' };

export const HOME: Screen = { name: 'home' };
export const EDITOR: Screen = { name: 'editor' };
export const corvelScreen = (section: StudySection = 'vault'): Screen => ({ name: 'corvel', section });
export const settingsScreen = (section = 'account'): Screen => ({ name: 'settings', section });

export const UNTITLED = 'Documento sin título';
export const READY_STATUS = 'Listo para escribir';
export const NO_DOCUMENTS_STATUS = 'No hay documentos abiertos';

export interface SlideSelection {
  slide: number;
  blockIds: string[];
}

export const FIRST_SLIDE: SlideSelection = { slide: 0, blockIds: [] };

// The parts of the shell's view that activation and closing replace.
export interface ActiveView {
  screen: Screen;
  viewMode: ViewMode;
  selection: SlideSelection;
  findOpen: boolean;
}

export interface Activation {
  view: ActiveView;
  status: string;
  // Spreadsheets, diagrams and PDFs draw themselves: the text editor is let go.
  forgetEditor: boolean;
  kind: WorkspaceDocumentKind;
}

export function activate(record: OpenDocument): Activation {
  const kind = openDocumentKind(record);
  return {
    view: { screen: EDITOR, viewMode: kind === 'presentation' ? 'presentation' : 'document', selection: FIRST_SLIDE, findOpen: false },
    status: `Documento activo: ${record.title}`,
    forgetEditor: kind === 'spreadsheet' || kind === 'diagram' || kind === 'pdf',
    kind,
  };
}

export function closeLast(): { view: ActiveView; status: string } {
  return { view: { screen: HOME, viewMode: 'document', selection: FIRST_SLIDE, findOpen: false }, status: NO_DOCUMENTS_STATUS };
}

const EMPTY_EDITOR: EditorNode = { type: 'doc', content: [{ type: 'paragraph' }] };

// The content the text editor starts from for a record.
export function editorContentOf(record: OpenDocument | undefined): EditorNode {
  if (!record) return EMPTY_EDITOR;
  if (record.contentKind === 'note') return noteTextToEditor(record.markdown ?? '');
  if (record.pdf || !record.nativeDocument || isSelfDrawn(record.nativeDocument)) return EMPTY_EDITOR;
  return documentToEditor(record.nativeDocument);
}

// A note is always shown as a document.
export const effectiveViewMode = (kind: WorkspaceDocumentKind | null, mode: ViewMode): ViewMode => (kind === 'note' ? 'document' : mode);

// The record after the editor reported a change: the first change of a clean
// document raises its revision once; a note keeps the editor's Markdown.
export function afterEditorChange(record: OpenDocument, markdown?: string): OpenDocument {
  let next = record;
  if (record.contentKind === 'note' && markdown !== undefined && markdown !== record.markdown) next = { ...next, markdown };
  if (!isDirty(record)) next = { ...next, revision: currentRevision(record) + 1 };
  return next;
}

// The assistant's conversation key for the active document and view.
export function assistantSessionKey(activeId: string | null, title: string, viewMode: ViewMode, kind: WorkspaceDocumentKind | null): string {
  const mode = kind === 'note' ? 'note' : viewMode === 'index' ? 'document' : viewMode === 'split' ? 'presentation' : viewMode;
  return `${activeId || title}::${mode}`;
}

export const assistantVisible = (activeId: string | null, kind: WorkspaceDocumentKind | null) =>
  !!activeId && kind !== 'spreadsheet' && kind !== 'diagram' && kind !== 'pdf';

// Slide number n focuses index n - 1.
export const slideIndexOf = (slideNumber: number) => Math.max(0, Math.round(slideNumber) - 1);

// A tab's new title: the trimmed text, else the untitled name.
export const committedTitle = (draft: string) => draft.trim() || UNTITLED;

// Moves the dragged id to the place of the target id.
export function moveBefore<T extends { id: string }>(list: readonly T[], draggedId: string, targetId: string): T[] {
  const from = list.findIndex((item) => item.id === draggedId);
  const to = list.findIndex((item) => item.id === targetId);
  if (from < 0 || to < 0 || from === to) return list.slice();
  const copy = list.slice();
  const [moved] = copy.splice(from, 1);
  copy.splice(to, 0, moved);
  return copy;
}

export const SHORTCUTS_TEXT = ['Atajos de Nuvra', '', 'Ctrl+N Nuevo documento', 'Ctrl+O Abrir', 'Ctrl+S Guardar', 'Ctrl+P Exportar a PDF', 'Ctrl+F Buscar', 'Alt+Ctrl+F Buscar y reemplazar'].join('\n');

// Recent entries of a renamed file carry its new path and title; the list
// keeps one entry per path.
export function renamedRecents<T extends { path: string; title: string }>(list: readonly T[], oldPath: string, newPath: string, title: string): T[] {
  const seen = new Set<string>();
  return list
    .map((entry) => (entry.path === oldPath || entry.path === newPath ? { ...entry, path: newPath, title } : entry))
    .filter((entry) => !seen.has(entry.path) && !!seen.add(entry.path));
}
