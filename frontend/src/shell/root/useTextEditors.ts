// The text tabs' editors: the one shown, the parked ones kept alive with the
// version of the tab they were built for (liveEditorTabs decides which), the
// shown one's statistics (a parked editor's last ones come back with it), and its HTML kept in web storage shortly after the
// last change.
import type { Editor } from '@tiptap/core';
import { startTransition, useCallback, useEffect, useRef, useState } from 'react';
import type { EditorStatistics } from '../../editor/surface';
import type { OpenDocument } from '../../workspace/flows/openDocuments';
import { CONTENT_WRITE_DELAY_MS, writeContent } from '../../workspace/setup/preferences';
import { liveEditorTabs, type TabEditorSlot } from './liveEditorTabs';

const EMPTY_STATS: EditorStatistics = { words: 0, characters: 0, lines: 0, line: 1, column: 1, page: 1, paragraphs: 0, selection: null } as EditorStatistics;

// The tab shown in the workspace and the version its editor must be built for.
export interface ShownTab {
  activeId: string | null;
  version: number;
}

export function useTextEditors(shown: () => ShownTab, storage?: Storage) {
  const [editor, setEditor] = useState<Editor | null>(null);
  const editorRef = useRef<Editor | null>(null);
  const parked = useRef(new Map<string, { editor: Editor; version: number }>());
  const liveTabs = useRef<string[]>([]);
  const [stats, setStats] = useState<EditorStatistics>(EMPTY_STATS);
  const lastStats = useRef(new Map<string, { version: number; stats: EditorStatistics }>());
  const [contentPending, setContentPending] = useState(false);
  const contentTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latestShown = useRef(shown);
  latestShown.current = shown;

  // The tab whose text takes the caret once its editor is shown: one just
  // made or opened, so typing lands in it without a click.
  const focusFor = useRef<string | null>(null);
  // The editor last shown that was just made (null when a kept one is shown).
  const madeNow = useRef<Editor | null>(null);
  const focusWhenShown = useCallback((tabId: string) => {
    focusFor.current = tabId;
  }, []);
  // After each commit: the wish holds only while its tab is the active one
  // and its text is what the workspace shows.
  const focusIfWanted = useCallback((activeId: string | null, textShown: boolean) => {
    if (!focusFor.current) return;
    if (focusFor.current !== activeId || !textShown) {
      focusFor.current = null;
      return;
    }
    const shownEditor = editorRef.current;
    if (!shownEditor || shownEditor.isDestroyed) return;
    focusFor.current = null;
    // Where the selection is: the start of a new editor, the last place of a kept one.
    // Left to the end of the running task: effects can be flushed from inside
    // an editor transaction, and a focus made there would not match its state.
    // A kept editor's caret is brought into view; a new one's is at its start,
    // where its view opens, and the workspace around it may have taken long
    // enough to draw that the user has scrolled meanwhile: the view stays.
    const reveal = shownEditor !== madeNow.current;
    queueMicrotask(() => {
      if (!shownEditor.isDestroyed && editorRef.current === shownEditor) shownEditor.commands.focus(null, { scrollIntoView: reveal });
    });
  }, []);

  // The workspace built around an editor just made (toolbars, panels) is a
  // long render: as a transition it is drawn in pieces between frames, and
  // the ref serves whoever needs the editor meanwhile. Any other change
  // (an editor gone, a tab switched to) shows at once.
  const show = useCallback((next: Editor | null, fresh = false) => {
    editorRef.current = next;
    madeNow.current = fresh ? next : null;
    if (fresh && next) startTransition(() => setEditor(next));
    else setEditor(next);
  }, []);

  // A parked editor built for this version of the tab takes over at once; any other is not this tab's.
  const takeOver = useCallback(
    (record: OpenDocument, forget: boolean) => {
      const kept = parked.current.get(record.id);
      const keeps = !forget && !!kept && kept.version === record.version;
      show(keeps ? kept.editor : null);
      const last = lastStats.current.get(record.id);
      setStats(keeps && last?.version === record.version ? last.stats : EMPTY_STATS);
    },
    [show],
  );

  const isParked = useCallback((record: OpenDocument) => parked.current.get(record.id)?.version === record.version, []);

  const onEditorReady = useCallback(
    (tabId: string, version: number, next: Editor | null) => {
      if (next) parked.current.set(tabId, { editor: next, version });
      else if (parked.current.get(tabId)?.version === version) parked.current.delete(tabId);
      if (lastStats.current.get(tabId)?.version !== version || !next) lastStats.current.delete(tabId);
      const tab = latestShown.current();
      if (tabId === tab.activeId && version === tab.version) show(next, true);
    },
    [show],
  );

  // The shown editor's figures, kept with the version of its tab for when it is shown again.
  const reportStats = useCallback((tabId: string, version: number, next: EditorStatistics) => {
    lastStats.current.set(tabId, { version, stats: next });
    setStats(next);
  }, []);

  // Read once typing pauses: the editor holds the last change's content.
  const keepContent = useCallback(
    (html: () => string) => {
      setContentPending(true);
      clearTimeout(contentTimer.current);
      contentTimer.current = setTimeout(() => {
        try {
          writeContent(html(), storage);
        } catch {
          // An editor gone in the meantime has nothing newer to keep.
        }
        setContentPending(false);
      }, CONTENT_WRITE_DELAY_MS);
    },
    [storage],
  );
  useEffect(() => () => clearTimeout(contentTimer.current), []);

  // The active text tab first (the page's first editor is the one shown), then the parked ones.
  const slots = (documents: readonly OpenDocument[], active: OpenDocument | undefined, activeIsText: boolean, version: number): TabEditorSlot[] => {
    liveTabs.current = liveEditorTabs(liveTabs.current, documents, active && activeIsText ? active.id : null);
    return liveTabs.current.flatMap((id) => {
      const record = id === active?.id ? active : documents.find((doc) => doc.id === id);
      if (!record) return [];
      const isActive = id === active?.id;
      return [{ record, active: isActive, version: isActive ? version : record.version }];
    });
  };

  return { editor, editorRef, show, takeOver, isParked, onEditorReady, focusWhenShown, focusIfWanted, stats, reportStats, contentPending, keepContent, slots };
}

export type TextEditors = ReturnType<typeof useTextEditors>;
