// Closing workspace tabs, asking first when a tab holds unsaved changes.
import { useCallback, useRef, useState } from 'react';
import type { NativeDocument } from '../../document/types';
import { platform } from '../../platform';
import type { OpenDocument } from '../flows/openDocuments';
import type { LiveDocumentFields } from './openDocument';
import { closeSessionIn, documentView, saveBeforeClose, type RecentDocumentEntry, type SaveBeforeCloseDeps } from './tabClosing';

export interface TabClosingOptions {
  documents: OpenDocument[];
  activeId: string | null;
  live: LiveDocumentFields;
  saving: boolean;
  isDirty(record: OpenDocument): boolean;
  setDocuments(documents: OpenDocument[]): void;
  setActiveId(id: string | null): void;
  loadDocument(record: OpenDocument): void;
  buildNativeDocument(view: OpenDocument): NativeDocument;
  forgetChatSession?(id: string): void;
  onLastTabClosed(): void;
  addRecent(entry: RecentDocumentEntry): void;
  setSaving(saving: boolean): void;
  setStatus(text: string): void;
  /** The backend's document calls; the page's adapter by default. */
  adapterDocuments?: SaveBeforeCloseDeps['documents'];
}

export interface TabClosing {
  requestClose(id: string): void;
  closeSession(id: string): void;
  cancelClose(): void;
  discardAndClose(): void;
  saveAndClose(): Promise<void>;
  /** The id waiting for the user's answer, or null. */
  prompt: string | null;
  promptRecord: OpenDocument | undefined;
}

export function useTabClosing(options: TabClosingOptions): TabClosing {
  const [prompt, setPrompt] = useState<string | null>(null);
  // Callbacks read the latest options so a save that resolves late sees the current list.
  const latest = useRef(options);
  latest.current = options;

  const viewOf = useCallback((id: string) => {
    const { documents, activeId, live } = latest.current;
    const record = documents.find((candidate) => candidate.id === id);
    return record ? documentView(record, activeId, live) : undefined;
  }, []);

  const closeSession = useCallback((id: string) => {
    const current = latest.current;
    current.forgetChatSession?.(id);
    const next = closeSessionIn(current.documents, current.activeId, id);
    current.setDocuments(next.documents);
    if (next.activate) current.loadDocument(next.activate);
    if (next.lastClosed) {
      current.setActiveId(null);
      current.onLastTabClosed();
    }
  }, []);

  const requestClose = useCallback(
    (id: string) => {
      const view = viewOf(id);
      if (!view) return;
      if (latest.current.isDirty(view)) setPrompt(id);
      else closeSession(id);
    },
    [viewOf, closeSession],
  );

  const cancelClose = useCallback(() => setPrompt(null), []);

  const discardAndClose = useCallback(() => {
    if (prompt) closeSession(prompt);
    setPrompt(null);
  }, [prompt, closeSession]);

  const saveAndClose = useCallback(async () => {
    const current = latest.current;
    if (!prompt || current.saving) return;
    const view = viewOf(prompt);
    if (!view) {
      setPrompt(null);
      return;
    }
    current.setSaving(true);
    try {
      const outcome = await saveBeforeClose(view, {
        documents: current.adapterDocuments ?? platform.documents,
        buildNativeDocument: current.buildNativeDocument,
        setStatus: current.setStatus,
      });
      if (outcome.recent) latest.current.addRecent(outcome.recent);
      if (outcome.saved) closeSession(view.id);
      if (outcome.saved || outcome.dismissPrompt) setPrompt(null);
    } finally {
      latest.current.setSaving(false);
    }
  }, [prompt, viewOf, closeSession]);

  const promptRecord = prompt ? viewOf(prompt) : undefined;
  return { requestClose, closeSession, cancelClose, discardAndClose, saveAndClose, prompt, promptRecord };
}
