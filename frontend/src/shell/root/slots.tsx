// Places in the shell for screens that other work fills in. Each one marks
// its spot and shows nothing that pretends to work.
import type { Editor } from '@tiptap/core';
import { Suspense, useState } from 'react';
import type { AssistantApplyHost } from '../../assistant/useAssistantApply';
import type { NativeDocument } from '../../document/types';
import type { DeckReport } from '../../slides/studio/deckStudio';
import type { PlatformAdapter } from '../../platform/types';
import type { OpenDocument } from '../../workspace/flows/openDocuments';
import { loadedOrLazy } from './loadedOrLazy';
import type { ViewMode } from './shellState';

// Loaded ahead with the text workspace (preloadAssistantPanel), or the
// first time the panel is shown.
const assistantPanel = loadedOrLazy(() => import('./AssistantPanelHost').then((module) => module.default));
export const preloadAssistantPanel = assistantPanel.preload;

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
  // A deck the studio generated or edited, for the active document.
  onPresentationReady(document: NativeDocument, report: DeckReport): void;
  // In the presentation modes the conversation is the deck studio, which the
  // shell shows over the slides.
  onOpenDeckStudio(): void;
  // Tells the workspace whether the assistant dock is shown.
  onDockShownChange(shown: boolean): void;
  // The Vault callbacks, offered whenever a document is active.
  vault: VaultCallbacks | null;
  adapter: PlatformAdapter;
  // The workspace an accepted proposal is applied to, read when it is accepted.
  applyHost(): AssistantApplyHost<OpenDocument>;
}

export interface VaultCallbacks {
  loadSubjects(): Promise<{ id: string; name: string }[]>;
  createSubject(name: string): Promise<{ id: string; name: string }>;
  addActiveDocument(subjectId: string): Promise<void>;
}

// The assistant panel. In the presentation modes its conversation is the
// deck studio, which the shell shows over the slides from the dock button.
export function AssistantPanelSlot(props: AssistantPanelSlotProps) {
  const [AssistantPanel] = useState(assistantPanel.component);
  if (!props.visible) return null;
  const deckMode = props.mode === 'presentation' || props.mode === 'split';
  if (!deckMode)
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
          applyHost={props.applyHost}
          vault={props.vault}
        />
      </Suspense>
    </aside>
    );
  return (
    <aside className="nuvra-slot nuvra-slot--dock" data-slot="assistant-panel" data-session-key={props.sessionKey} hidden={!deckMode}>
      {deckMode ? (
        <button type="button" className="nuvra-slot__dock" aria-label="Abrir asistente AI" title="Abrir asistente AI" onClick={props.onOpenDeckStudio}>
          AI
        </button>
      ) : null}
    </aside>
  );
}
