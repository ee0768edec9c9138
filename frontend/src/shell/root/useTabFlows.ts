// The open documents' flows joined to the text editors: activating a record
// hands its editor over and sets its view; switching tabs, an editor's
// change, replacing the active record, leaving for home and closing the last
// tab, over the rules of tabFlows.
import { useCallback, useRef } from 'react';
import type { NativeDocument } from '../../document/types';
import type { PlatformAdapter } from '../../platform/types';
import type { WorkspaceState } from '../../workspace/flows/documentFlows';
import type { OpenDocument } from '../../workspace/flows/openDocuments';
import { useDocumentWorkspace } from '../../workspace/flows/useDocumentWorkspace';
import { updateDocumentLayout } from '../../workspace/setup/pageSetup';
import { activate, closeLast, EDITOR, HOME, type ActiveView, type Screen, type ViewMode } from './shellState';
import { activationRecord, changeReachesRecord, withEditorChange, withoutDocuments, withPageCount, withReplaced } from './tabFlows';
import type { TextEditors } from './useTextEditors';
import { wholeJSON } from '../../editor/extensions/unfolding';

// What the flows read of the shell as of its last render.
export interface ShownDocument {
  workspace: WorkspaceState;
  screen: Screen;
  // The active record with the workspace's live fields.
  active: OpenDocument | undefined;
}

export interface TabFlowsOptions {
  adapter: PlatformAdapter;
  storage?: Storage;
  editors: TextEditors;
  shown(): ShownDocument;
  showView(view: ActiveView): void;
  setViewMode(mode: ViewMode): void;
  setScreen(screen: Screen): void;
}

export function useTabFlows({ adapter, storage, editors, shown, showView, setViewMode, setScreen }: TabFlowsOptions) {
  const latestShown = useRef(shown);
  latestShown.current = shown;
  const setStatusRef = useRef<(text: string) => void>(() => {});
  const { takeOver, isParked, keepContent, show, focusWhenShown } = editors;

  const onActivate = useCallback(
    (record: OpenDocument, opened?: boolean) => {
      const next = activate(record);
      if (opened) focusWhenShown(record.id);
      takeOver(record, next.forgetEditor);
      showView(next.view);
      setScreen(EDITOR);
      setStatusRef.current(next.status);
    },
    [takeOver, focusWhenShown, showView, setScreen],
  );

  const documents = useDocumentWorkspace({
    adapter,
    // Saving and exporting read the whole document, the part still entering the editor included.
    editor: () => {
      const editor = editors.editorRef.current;
      return editor && { getJSON: () => wholeJSON(editor) };
    },
    onActivate,
    recentStorage: storage,
    backendReady: () => adapter.capabilities.isDesktop,
  });
  const { flows, updateWorkspace, setStatus } = documents;
  setStatusRef.current = setStatus;

  const goHome = useCallback(() => {
    flows.persistCurrent();
    setScreen(HOME);
  }, [flows, setScreen]);

  const activateTab = useCallback(
    (record: OpenDocument) => flows.activate(activationRecord(record, isParked(record), latestShown.current().workspace.version)),
    [flows, isParked],
  );

  const switchTo = useCallback(
    (id: string) => {
      const { workspace, screen } = latestShown.current();
      if (id === workspace.activeId && screen.name === 'editor') return;
      flows.persistCurrent();
      const record = workspace.documents.find((candidate) => candidate.id === id);
      if (record) activateTab(record);
    },
    [flows, activateTab],
  );

  const onDirty = useCallback(
    (tabId: string, html: () => string, noteText?: () => string) => {
      const record = latestShown.current().active;
      if (!record || record.id !== tabId) return;
      const markdown = record.contentKind === 'note' ? noteText?.() : undefined;
      if (changeReachesRecord(record, markdown)) updateWorkspace((ws) => withEditorChange(ws, record.id, markdown));
      // The editor's HTML is kept in web storage shortly after the last change.
      keepContent(html);
    },
    [updateWorkspace, keepContent],
  );

  const replaceActive = useCallback(
    (change: (record: OpenDocument) => OpenDocument, bumpVersion: boolean) => {
      const id = latestShown.current().workspace.activeId;
      if (id) updateWorkspace((ws) => withReplaced(ws, id, change, bumpVersion));
    },
    [updateWorkspace],
  );

  // Header and footer typed in place change the layout without rebuilding the editor.
  const changeLayoutInPlace = useCallback(
    (change: Partial<NativeDocument['layout']>) =>
      replaceActive((doc) => (doc.nativeDocument ? { ...doc, nativeDocument: updateDocumentLayout(doc.nativeDocument, change) } : doc), false),
    [replaceActive],
  );

  const changePageCount = useCallback((count: number) => updateWorkspace((ws) => withPageCount(ws, count)), [updateWorkspace]);

  const changeViewMode = useCallback(
    (next: ViewMode) => {
      // The slides and the index read the record: it takes the editor's text first.
      flows.persistCurrent();
      setViewMode(next);
    },
    [flows, setViewMode],
  );

  const closeLastTab = useCallback(() => {
    const closed = closeLast();
    show(null);
    updateWorkspace(withoutDocuments);
    showView(closed.view);
    setScreen(closed.view.screen);
    setStatus(closed.status);
  }, [show, updateWorkspace, showView, setScreen, setStatus]);

  return { ...documents, goHome, activateTab, switchTo, onDirty, replaceActive, changeLayoutInPlace, changePageCount, changeViewMode, closeLastTab };
}
