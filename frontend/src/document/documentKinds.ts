// Label and icon of each kind of document the workspace shows, shared by the
// app bar, the tab strip and the study area's cards.
import { extensionOf } from '../platform/paths';

export type WorkspaceDocumentKind = 'note' | 'document' | 'presentation' | 'spreadsheet' | 'diagram' | 'pdf';

export interface WorkspaceKindInfo {
  label: string;
  icon: string;
}

export const workspaceDocumentKinds: Readonly<Record<WorkspaceDocumentKind, WorkspaceKindInfo>> = {
  note: { label: 'Apunte', icon: '/icons/nv-notes.svg' },
  document: { label: 'Documento', icon: '/icons/nv-docs.svg' },
  presentation: { label: 'Presentación', icon: '/icons/nv-slides.svg' },
  spreadsheet: { label: 'Hoja de cálculo', icon: '/icons/nv-sheets.svg' },
  diagram: { label: 'Diagrams', icon: '/icons/nv-diagrams.svg' },
  pdf: { label: 'PDF', icon: '/icons/nv-pdfs.svg' },
};

export function isWorkspaceDocumentKind(kind: unknown): kind is WorkspaceDocumentKind {
  return typeof kind === 'string' && Object.hasOwn(workspaceDocumentKinds, kind);
}

/** The entry of a kind; anything unknown shows as a plain document. */
export function workspaceKindInfo(kind: string | undefined): WorkspaceKindInfo {
  return isWorkspaceDocumentKind(kind) ? workspaceDocumentKinds[kind] : workspaceDocumentKinds.document;
}

// The kinds of file the workspace saves, exports, opens and imports, as the
// backend's table holds them (internal/workdoc/kinds.h); both are checked
// against internal/workdoc/kinds.json. A file's kind is read here once and
// the open flows switch on it.

/** What opening a file of a kind gives: a document, a note's text, the PDF reader, or nothing. */
export type FileOpens = 'document' | 'note' | 'reader' | '';

export interface FileKind {
  kind: string;
  extension: string;
  filter: string;
  save: string;
  export: string;
  open: string;
  import: string;
  naming: 'cleaned' | 'trimmed';
  untitled: string;
  opens: FileOpens;
  handedOver: boolean;
}

const kind = (
  id: string,
  extension: string,
  filter: string,
  titles: { save?: string; export?: string; open?: string; import?: string },
  rest: Partial<Pick<FileKind, 'naming' | 'untitled' | 'opens' | 'handedOver'>> = {},
): FileKind => ({
  kind: id,
  extension,
  filter,
  save: titles.save ?? '',
  export: titles.export ?? '',
  open: titles.open ?? '',
  import: titles.import ?? '',
  naming: rest.naming ?? 'cleaned',
  untitled: rest.untitled ?? '',
  opens: rest.opens ?? '',
  handedOver: rest.handedOver ?? false,
});

export const FILE_KINDS: readonly FileKind[] = [
  kind('native', '.nuvradoc', 'Nuvra Document (*.nuvradoc)', { save: 'Guardar documento Nuvra', open: 'Abrir documento Nuvra' }, { opens: 'document', handedOver: true }),
  kind(
    'word',
    '.docx',
    'Word Document (*.docx)',
    { save: 'Guardar documento', export: 'Exportar documento Word', open: 'Abrir documento', import: 'Importar documento Word' },
    { opens: 'document', handedOver: true },
  ),
  kind('note', '.md', 'Markdown (*.md)', { save: 'Guardar apunte Markdown', open: 'Abrir apunte Markdown' }, { naming: 'trimmed', untitled: 'Apunte sin título', opens: 'note' }),
  kind('pdf', '.pdf', 'PDF (*.pdf)', { export: 'Exportar PDF', open: 'Abrir PDF' }, { opens: 'reader', handedOver: true }),
  kind('powerpoint', '.pptx', 'PowerPoint Presentation (*.pptx)', { export: 'Exportar presentacion PowerPoint' }),
  kind('excel', '.xlsx', 'Excel Workbook (*.xlsx)', { export: 'Exportar hoja de cálculo Excel' }),
  kind('csv', '.csv', 'CSV UTF-8 (*.csv)', { export: 'Exportar hoja activa como CSV' }),
  kind('calendar', '.ics', 'Calendario iCalendar (*.ics)', { export: 'Exportar calendario' }, { naming: 'trimmed', untitled: 'Calendario Nuvra' }),
  kind('excalidraw', '.excalidraw', 'Excalidraw (*.excalidraw)', { export: 'Exportar diagrama Excalidraw' }),
  kind('png', '.png', 'PNG Image (*.png)', { export: 'Exportar diagrama PNG' }),
  kind('svg', '.svg', 'SVG Image (*.svg)', { export: 'Exportar diagrama SVG' }),
];

/** The formats a diagram is exported in, by kind. */
export const DIAGRAM_FORMATS = ['excalidraw', 'png', 'svg'] as const;

/** The dialog that opens any kind that opens here. */
export const OPEN_ANY = {
  title: 'Abrir documento',
  label: 'Documentos, apuntes y PDFs',
  together: ['native', 'word', 'note', 'pdf'],
  each: ['pdf', 'native', 'word', 'note'],
} as const;

/** The kind a path's extension names, any case; undefined for none. */
export function fileKindOf(path: string): FileKind | undefined {
  const ext = extensionOf(path);
  return ext ? FILE_KINDS.find((k) => k.extension === `.${ext}`) : undefined;
}

/** What opening the file at this path gives; '' when it does not open here. */
export const opensAs = (path: string): FileOpens => fileKindOf(path)?.opens ?? '';

/** Whether the workspace opens files with this path's extension. */
export const opensHere = (path: string) => opensAs(path) !== '';
