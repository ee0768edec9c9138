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

// The app bar's part, the same for every such screen.
const appBar = ({ theme, dirty, saveLabel, busy, flows, goHome, toggleTheme }: SlotHost) => ({
  theme,
  dirty,
  saveLabel,
  saveDisabled: busy,
  onHome: goHome,
  onOpen: () => void flows.openWithDialog(),
  onToggleTheme: toggleTheme,
});

export interface EditorSlot {
  // The loading line while the screen's code arrives.
  loading: string;
  // The screen, or null while the tab lacks what it draws.
  render(host: SlotHost): ReactNode;
}

export const EDITOR_SLOTS: Partial<Record<WorkspaceDocumentKind, EditorSlot>> = {
  spreadsheet: {
    loading: 'Cargando Sheets…',
    render: (host) =>
      host.view.nativeDocument ? (
        <SpreadsheetEditor
          key={host.view.id}
          {...appBar(host)}
          document={host.view.nativeDocument}
          title={host.view.title}
          onDocumentChange={(next) => {
            host.replaceActive((doc) => ({ ...doc, nativeDocument: next }), true);
            host.setStatus('Hoja de cálculo modificada');
          }}
          onNewDocument={() => host.flows.create('spreadsheet')}
          onSave={() => void host.flows.save('native')}
          exports={host.exports}
        />
      ) : null,
  },
  pdf: {
    loading: 'Cargando PDF…',
    render: (host) => {
      const { view, pdfPayload, flows, replaceActive, closeSession } = host;
      return view.pdf && pdfPayload ? (
        <PdfReader
          key={view.id}
          {...appBar(host)}
          payload={pdfPayload}
          annotations={view.pdf.annotations as PdfAnnotations}
          onOpenFailed={(detail: string) => {
            const failedId = view.id;
            const failedPath = view.pdf?.path || view.path;
            closeSession(failedId);
            flows.openFailed(failedPath, detail);
          }}
          onAnnotationsChange={(value: PdfAnnotations) => replaceActive((doc) => (doc.pdf ? { ...doc, pdf: { ...doc.pdf, annotations: value } } : doc), false)}
          onSave={() => void flows.save('native')}
          onNewDocument={() => flows.create('document')}
        />
      ) : null;
    },
  },
  diagram: {
    loading: 'Cargando Diagrams…',
    render: (host) =>
      host.view.nativeDocument ? (
        <DiagramWorkspace
          key={host.view.id}
          {...appBar(host)}
          document={host.view.nativeDocument}
          title={host.view.title}
          exports={host.exports}
          onSceneChange={(scene) => host.replaceActive((doc) => (doc.nativeDocument ? { ...doc, nativeDocument: writeDiagramScene(doc.nativeDocument, scene) } : doc), false)}
          onNewDiagram={() => host.flows.create('diagram')}
          onSave={(format) => void host.flows.save(format)}
          onStatus={host.setStatus}
          onExportReady={host.onDiagramExportReady}
        />
      ) : null,
  },
};
