// Places in the shell for screens that other work fills in. Each one marks
// its spot and shows nothing that pretends to work.
import type { Editor } from '@tiptap/core';
import { lazy, Suspense } from 'react';
import type { ApplyResult, DocumentAction } from '../../assistant/types';
import type { NativeDocument } from '../../document/types';
import type { PlatformAdapter } from '../../platform/types';
import type { ViewMode } from './shellState';

// Loaded the first time the panel is shown.
const AssistantPanel = lazy(() => import('../../assistant/panel/AssistantPanel'));

export interface AssistantPanelSlotProps {
  visible: boolean;
  sessionKey: string;
  mode: ViewMode | 'note';
  fileKind: 'markdown' | 'nuvradoc';
  title: string;
  editor: Editor | null;
  presentation: NativeDocument | null;
  selectedSlide: number;
  onFocusSlide(slideNumber: number): void;
  // The Vault callbacks, offered whenever a document is active.
  vault: VaultCallbacks | null;
  adapter: PlatformAdapter;
  // The workspace's handling of an accepted proposal.
  onDocumentAction(action: DocumentAction): ApplyResult;
}

export interface VaultCallbacks {
  loadSubjects(): Promise<{ id: string; name: string }[]>;
  createSubject(name: string): Promise<{ id: string; name: string }>;
  addActiveDocument(subjectId: string): Promise<void>;
}

export interface EditorDefaults {
  fontFamily: string;
  fontSize: string;
  color: string;
}

// The assistant panel mounts here; its deck studio comes through `renderDeckStudio`.
export function AssistantPanelSlot(props: AssistantPanelSlotProps) {
  if (!props.visible) return null;
  return (
    <aside className="nuvra-slot" data-slot="assistant-panel" data-session-key={props.sessionKey}>
      <Suspense fallback={null}>
        <AssistantPanel
          adapter={props.adapter}
          visible={props.visible}
          sessionKey={props.sessionKey}
          mode={props.mode}
          fileKind={props.fileKind}
          title={props.title}
          editor={props.editor}
          presentation={props.presentation}
          selectedSlide={props.selectedSlide}
          onFocusSlide={props.onFocusSlide}
          onDocumentAction={props.onDocumentAction}
          vault={props.vault}
        />
      </Suspense>
    </aside>
  );
}

// The document header with its ribbons mounts here.
export function DocumentHeaderSlot({ viewMode, kind }: { viewMode: ViewMode; kind: string; editor: Editor | null; defaults: EditorDefaults; onPageSetup(): void }) {
  return <div className="nuvra-slot" data-slot="document-header" data-view-mode={viewMode} data-kind={kind} hidden />;
}

export function DiagramWorkspaceSlot({ title }: { title: string }) {
  return (
    <section className="nuvra-slot-message" data-slot="diagram-workspace" aria-label="Diagrams">
      <h2>{title}</h2>
      <p>El espacio de trabajo de Diagrams todavía no está disponible en esta versión.</p>
    </section>
  );
}
