// Label and icon of each kind of document the workspace shows, shared by the
// app bar, the tab strip and the study area's cards.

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
