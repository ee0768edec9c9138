// Where each kind of document is drawn in the workspace. The text kinds share
// the shell's editor, header and status bar; every other kind brings a screen
// of its own with its own app bar, described here once per kind.
import { lazy, type ReactNode } from 'react';
import type { DiagramExportFormat } from '../../diagram/diagramExport';
import { writeDiagramScene } from '../../diagram/diagramPayload';
import type { WorkspaceDocumentKind } from '../../document/documentKinds';
import type { PdfAnnotations } from '../../pdf/annotations';
import type { PdfPayload } from '../../pdf/PdfReader';
import type { PlatformAdapter } from '../../platform/types';
import type { Theme } from '../../ui/theme';
import type { OpenDocument } from '../../workspace/flows/openDocuments';
import type { useDocumentWorkspace } from '../../workspace/flows/useDocumentWorkspace';

const SpreadsheetEditor = lazy(() => import('../../spreadsheet/SpreadsheetEditor').then((module) => ({ default: module.SpreadsheetEditor })));
const PdfReader = lazy(() => import('../../pdf/PdfReader').then((module) => ({ default: module.PdfReader })));
const DiagramWorkspace = lazy(() => import('../../diagram/DiagramWorkspace'));

export type TextKind = 'document' | 'note' | 'presentation';

export const isTextKind = (kind: WorkspaceDocumentKind | null | undefined): kind is TextKind => kind === 'document' || kind === 'note' || kind === 'presentation';

// What the shell hands a screen that has its own app bar.
export interface SlotHost {
  view: OpenDocument;
  theme: Theme;
  dirty: boolean;
  saveLabel: string;
  busy: boolean;
  exports: PlatformAdapter['exports'];
  pdfPayload: PdfPayload | null;
  flows: ReturnType<typeof useDocumentWorkspace>['flows'];
  goHome(): void;
  toggleTheme(): void;
  setStatus(text: string): void;
  replaceActive(change: (record: OpenDocument) => OpenDocument, bumpVersion: boolean): void;
  closeSession(id: string): void;
  onDiagramExportReady(run: (format: DiagramExportFormat) => void): void;
}

export interface EditorSlot {
  // The loading line while the screen's code arrives.
  loading: string;
  // The screen, or null while the tab lacks what it draws.
  render(host: SlotHost): ReactNode;
}

export const EDITOR_SLOTS: Partial<Record<WorkspaceDocumentKind, EditorSlot>> = {
  spreadsheet: {
    loading: 'Cargando Sheets…',
    render: ({ view, theme, dirty, saveLabel, busy, exports, flows, goHome, toggleTheme, setStatus, replaceActive }) =>
      view.nativeDocument ? (
        <SpreadsheetEditor
          key={view.id}
          document={view.nativeDocument}
          title={view.title}
          theme={theme}
          dirty={dirty}
          saveLabel={saveLabel}
          saveDisabled={busy}
          onDocumentChange={(next) => {
            replaceActive((doc) => ({ ...doc, nativeDocument: next }), true);
            setStatus('Hoja de cálculo modificada');
          }}
          onHome={goHome}
          onNewDocument={() => flows.create('spreadsheet')}
          onOpen={() => void flows.openWithDialog()}
          onSave={() => void flows.save('native')}
          onToggleTheme={toggleTheme}
          exports={exports}
        />
      ) : null,
  },
  pdf: {
    loading: 'Cargando PDF…',
    render: ({ view, theme, dirty, saveLabel, busy, pdfPayload, flows, goHome, toggleTheme, replaceActive, closeSession }) =>
      view.pdf && pdfPayload ? (
        <PdfReader
          key={view.id}
          payload={pdfPayload}
          annotations={view.pdf.annotations as PdfAnnotations}
          dirty={dirty}
          saveLabel={saveLabel}
          saveDisabled={busy}
          theme={theme}
          onOpenFailed={(detail: string) => {
            const failedId = view.id;
            const failedPath = view.pdf?.path || view.path;
            closeSession(failedId);
            flows.openFailed(failedPath, detail);
          }}
          onAnnotationsChange={(value: PdfAnnotations) => replaceActive((doc) => (doc.pdf ? { ...doc, pdf: { ...doc.pdf, annotations: value } } : doc), false)}
          onHome={goHome}
          onSave={() => void flows.save('native')}
          onNewDocument={() => flows.create('document')}
          onOpen={() => void flows.openWithDialog()}
          onToggleTheme={toggleTheme}
        />
      ) : null,
  },
  diagram: {
    loading: 'Cargando Diagrams…',
    render: ({ view, theme, dirty, saveLabel, busy, exports, flows, goHome, toggleTheme, setStatus, replaceActive, onDiagramExportReady }) =>
      view.nativeDocument ? (
        <DiagramWorkspace
          key={view.id}
          document={view.nativeDocument}
          title={view.title}
          theme={theme}
          dirty={dirty}
          saveLabel={saveLabel}
          saveDisabled={busy}
          exports={exports}
          onSceneChange={(scene) => replaceActive((doc) => (doc.nativeDocument ? { ...doc, nativeDocument: writeDiagramScene(doc.nativeDocument, scene) } : doc), false)}
          onHome={goHome}
          onNewDiagram={() => flows.create('diagram')}
          onOpen={() => void flows.openWithDialog()}
          onToggleTheme={toggleTheme}
          onSave={(format) => void flows.save(format)}
          onStatus={setStatus}
          onExportReady={onDiagramExportReady}
        />
      ) : null,
  },
};
