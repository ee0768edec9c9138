// Places in the shell for screens that other work fills in. Each one marks
// its spot and shows nothing that pretends to work.
import type { Editor } from '@tiptap/core';
import type { NativeDocument } from '../../document/types';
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

// The document header with its ribbons mounts here.
export function DocumentHeaderSlot({ viewMode, kind }: { viewMode: ViewMode; kind: string; editor: Editor | null; defaults: EditorDefaults; onPageSetup(): void }) {
  return <div className="nuvra-slot" data-slot="document-header" data-view-mode={viewMode} data-kind={kind} hidden />;
}
