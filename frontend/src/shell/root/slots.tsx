// Places in the shell for screens that other work fills in. Each one marks
// its spot and shows nothing that pretends to work.
import type { Editor } from '@tiptap/core';
import type { NativeDocument } from '../../document/types';
import { PresentationRibbons } from '../../slides/ribbons/PresentationRibbons';
import type { PresentationEditing } from '../../slides/ribbons/usePresentationEditing';
import type { ReadyDeckReport } from './presentationFromDocument';
import type { ViewMode } from './shellState';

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
  // The deck studio hands its generated or edited deck here.
  onDeckReady(document: NativeDocument, report: ReadyDeckReport | null): void;
  // Tells the workspace whether the assistant dock is shown.
  onDockShownChange(shown: boolean): void;
  // The Vault callbacks, offered whenever a document is active.
  vault: VaultCallbacks | null;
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

// The assistant panel and its deck studio mount here.
export function AssistantPanelSlot(props: AssistantPanelSlotProps) {
  if (!props.visible) return null;
  return <aside className="nuvra-slot" data-slot="assistant-panel" data-session-key={props.sessionKey} hidden />;
}

export interface DocumentHeaderSlotProps {
  viewMode: ViewMode;
  kind: string;
  editor: Editor | null;
  defaults: EditorDefaults;
  onPageSetup(): void;
  // In the presentation views: the slide editing hooks the ribbons act on.
  presentation: PresentationEditing | null;
}

// The document header with its ribbons mounts here; until it does, the
// presentation views show their own ribbons.
export function DocumentHeaderSlot({ viewMode, kind, presentation }: DocumentHeaderSlotProps) {
  if (presentation && (viewMode === 'presentation' || viewMode === 'split')) {
    return (
      <div className="nuvra-slot" data-slot="document-header" data-view-mode={viewMode} data-kind={kind}>
        <PresentationRibbons editing={presentation} />
      </div>
    );
  }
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
