// The workspace shell: which screen shows, the open documents behind the
// tabs, the active document's view, preferences, shortcuts, menu actions and
// files handed over by the system. The screens themselves live elsewhere.
import type { Editor } from '@tiptap/core';
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, type DragEvent } from 'react';
import { htmlToMarkdown } from '../../document/converters';
import { newDocument } from '../../document/nativeDocument';
import type { NativeDocument } from '../../document/types';
import type { ChromeTarget, EditorStatistics } from '../../editor/surface';
import type { PdfAnnotations } from '../../pdf/annotations';
import type { PdfPayload } from '../../pdf/pdfTab';
import type { PlatformAdapter } from '../../platform/types';
import { PresentationHistory } from '../../slides/canvas/presentationHistory';
import { corvelStore } from '../../study/corvelStore';
import { CorvelProvider } from '../../study/CorvelProvider';
import { isDirty, type OpenDocument } from '../../workspace/flows/openDocuments';
import { withRecentDocument } from '../../workspace/flows/recentDocuments';
import { followSystemFileOpens } from '../../workspace/flows/systemFileOpens';
import { UnsavedChangesDialog } from '../../workspace/flows/UnsavedChangesDialog';
import { useDocumentWorkspace } from '../../workspace/flows/useDocumentWorkspace';
import { ErrorNotice } from '../notices/ErrorNotice';
import { PageSetupDialog } from '../../workspace/setup/PageSetupDialog';
import { CONTENT_WRITE_DELAY_MS, readShowRulers, readTheme, stepZoom, writeContent, writeShowRulers, writeTheme } from '../../workspace/setup/preferences';
import type { Theme } from '../../ui/theme';
import { useSystemFonts } from '../../workspace/setup/hooks';
import { StatusBar } from '../../workspace/setup/StatusBar';
import { pageSetupUpdate, updateDocumentLayout, type PageSetupSection } from '../../workspace/setup/pageSetup';
import { DocumentTabStrip } from '../../workspace/tabs/DocumentTabStrip';
import { openDocumentKind } from '../../workspace/tabs/openDocument';
import { documentView } from '../../workspace/tabs/tabClosing';
import { useTabClosing } from '../../workspace/tabs/useTabClosing';
import { useAuth } from '../account/AuthProvider';
import { AnimatedBackground, adjustBackgroundForTheme, loadBackgroundPreferences, storeBackgroundPreferences, type BackgroundPreferences } from '../backgrounds';
import { HomeScreen, type StudySection } from '../home/HomeScreen';
import { menuCommand, MENU_ACTION_EVENT, shortcutCommand, SPREADSHEET_FIND_EVENT, SPREADSHEET_NOT_AVAILABLE, type ShellCommand } from './commands';
import {
  activate as activationOf,
  afterEditorChange,
  assistantSessionKey,
  assistantVisible,
  closeLast,
  committedTitle,
  corvelScreen,
  effectiveViewMode,
  EDITOR,
  FIRST_SLIDE,
  HOME,
  moveBefore,
  renamedRecents,
  settingsScreen,
  SHORTCUTS_TEXT,
  slideIndexOf,
  UNTITLED,
  type Screen,
  type SlideSelection,
  type ViewMode,
} from './shellState';
import { AssistantPanelSlot } from './slots';
import { slideFormatting } from '../../workspace/header/slideFormatting';
import type { DiagramExportFormat } from '../../diagram/diagramExport';
import type { AssistantApplyHost } from '../../assistant/useAssistantApply';
import { forgetDocumentChats } from '../../assistant/panel/session';
import { forgetConversation } from '../../slides/studio/deckSessions';
import { useWriterRunner } from '../../assistant/panel/useWriterRunner';
import { writeDiagramScene } from '../../diagram/diagramPayload';
import { addToVaultAndReport, vaultItemRecord, vaultWorkspaceId, type VaultItem } from './vault';
import type { CurrentText } from '../../slides/presentationFormatting';
import { usePresentationEditing } from '../../slides/ribbons/usePresentationEditing';
import { serializeJson } from '../../workspace/flows/jsonSerialization';
import { presentationFromDocument } from './presentationFromDocument';
import { liveEditorTabs, type TabEditorSlot } from './liveEditorTabs';
import { createClipboardHandlers } from '../../slides/canvas/clipboardHandlers';
import { insertFrameFor } from '../../slides/slideSelection';
import { deriveSlides, effectiveTheme, readPresentationState } from '../../slides/slideModel';
import { normalizeDocumentComponents } from '../../slides/componentDefinitions';
import { deckReadyStatus, type DeckReport } from '../../slides/studio/deckStudio';
import { usePageIdleAfter } from './pageIdle';
import './shell.css';
import { userMessage as messageOf } from '../../platform/userErrors';

const SettingsScreen = lazy(() => import('../settings/SettingsScreen').then((module) => ({ default: module.SettingsScreen })));
const StudyArea = lazy(() => import('./StudyAreaSlot'));
const SpreadsheetEditor = lazy(() => import('../../spreadsheet/SpreadsheetEditor').then((module) => ({ default: module.SpreadsheetEditor })));
const PdfReader = lazy(() => import('../../pdf/PdfReader').then((module) => ({ default: module.PdfReader })));
const DiagramWorkspace = lazy(() => import('../../diagram/DiagramWorkspace'));
// The text editor and what surrounds it load with the first text tab (home
// needs none of them); the import starts early, once home is up.
const loadTabEditors = () => import('./TabEditors');
const TabEditor = lazy(() => loadTabEditors().then((module) => ({ default: module.TabEditor })));
const DocumentHeaderSlot = lazy(() => import('./DocumentHeaderSlot'));
const FindReplaceBar = lazy(() => import('../../workspace/setup/FindReplaceBar').then((module) => ({ default: module.FindReplaceBar })));
const IndexView = lazy(() => import('./IndexView').then((module) => ({ default: module.IndexView })));
const PresentationPane = lazy(() => import('./PresentationPane').then((module) => ({ default: module.PresentationPane })));
const SlidePresenter = lazy(() => import('../../slides/canvas/SlidePresenter').then((module) => ({ default: module.SlidePresenter })));
const DeckStudioOverlay = lazy(() => import('../../slides/studio/DeckStudioOverlay').then((module) => ({ default: module.DeckStudioOverlay })));

const Loading = ({ text }: { text: string }) => (
  <div className="nuvra-shell__loading" role="status">
    {text}
  </div>
);

// One layout object for documents without their own, so the editor's page flow is not redone on every render.
const DEFAULT_LAYOUT = newDocument().layout;

const EMPTY_STATS: EditorStatistics = { words: 0, characters: 0, lines: 0, line: 1, column: 1, page: 1, paragraphs: 0, selection: null } as EditorStatistics;


export interface WorkspaceShellProps {
  adapter: PlatformAdapter;
  storage?: Storage;
}

export function WorkspaceShell({ adapter, storage }: WorkspaceShellProps) {
  const { session } = useAuth();
  const userId = session?.user.id ?? '';
  const [theme, setTheme] = useState<Theme>(() => readTheme(storage));
  const [showRulers, setShowRulers] = useState(() => readShowRulers(storage));
  const [background, setBackground] = useState<BackgroundPreferences>(() => loadBackgroundPreferences(storage));
  const [screen, setScreen] = useState<Screen>(HOME);
  const [viewMode, setViewMode] = useState<ViewMode>('document');
  const [selection, setSelection] = useState<SlideSelection>(FIRST_SLIDE);
  const [find, setFind] = useState<{ replacing: boolean } | null>(null);
  const [pageSetup, setPageSetup] = useState<PageSetupSection | null>(null);
  const [chromeTarget, setChromeTarget] = useState<ChromeTarget>(null);
  const [presenting, setPresenting] = useState<number | null>(null);
  const [zoom, setZoom] = useState(1);
  const [stats, setStats] = useState<EditorStatistics>(EMPTY_STATS);
  const [editor, setEditor] = useState<Editor | null>(null);
  const [contentPending, setContentPending] = useState(false);
  const [closeSaving, setCloseSaving] = useState(false);
  const [renaming, setRenaming] = useState<{ id: string; draft: string } | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  // The document whose deck studio has been opened, and whether it shows.
  const [deckStudio, setDeckStudio] = useState<{ documentId: string; open: boolean } | null>(null);
  const editorRef = useRef<Editor | null>(null);
  const diagramExport = useRef<((format: DiagramExportFormat) => void) | null>(null);
  const renameInput = useRef<HTMLInputElement>(null);
  const contentTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const history = useRef(new Map<string, PresentationHistory>());
  // The font list and the background's drawing wait for the page to be idle
  // after the first screen (home's code is in the shell's own chunk): the
  // hook's wait starts in an effect, after that screen's commit.
  const pageIdle = usePageIdleAfter(true);
  const fonts = useSystemFonts(adapter, pageIdle);
  const textDefaults = useMemo(() => ({ fontFamily: fonts.fonts[0], fontSize: '12px', color: '#1f1f1f' }), [fonts.fonts]);
  // The default style of new slide text: the editor's defaults until the ribbons choose otherwise.
  const [slideTextChoice, setSlideTextChoice] = useState<CurrentText>({});
  const slideTextStyle = useMemo(() => ({ ...textDefaults, ...slideTextChoice }), [textDefaults, slideTextChoice]);
  // Each text tab's editor, kept alive while it is parked, with the version it was built for.
  const tabEditors = useRef(new Map<string, { editor: Editor; version: number }>());
  const liveTabs = useRef<string[]>([]);
  const [aiDockShown, setAiDockShown] = useState(false);
  // Both forms of the adapter open files: native dialogs, or the browser's pickers.
  const canOpen = !!adapter.documents;

  const onActivate = useCallback((record: OpenDocument) => {
    const next = activationOf(record);
    // A parked editor built for this version of the tab takes over at once; any other is not this tab's.
    const parked = tabEditors.current.get(record.id);
    const reused = !next.forgetEditor && parked && parked.version === record.version ? parked.editor : null;
    editorRef.current = reused;
    setEditor(reused);
    setViewMode(next.view.viewMode);
    setSelection(next.view.selection);
    setFind(null);
    setStats(EMPTY_STATS);
    setScreen(EDITOR);
    setStatusRef.current(next.status);
  }, []);
  const setStatusRef = useRef<(text: string) => void>(() => {});

  const { workspace, updateWorkspace, status, setStatus, notice, setNotice, saving, recents, replaceRecents, flows } = useDocumentWorkspace({
    adapter,
    editor: () => editorRef.current,
    onActivate,
    recentStorage: storage,
    backendReady: () => adapter.capabilities.isDesktop,
  });
  setStatusRef.current = setStatus;

  const active = workspace.documents.find((record) => record.id === workspace.activeId);
  const live = { title: workspace.title, path: workspace.path, pageCount: workspace.pageCount, version: workspace.version };
  const activeView = active ? documentView(active, workspace.activeId, live) : undefined;
  const kind = activeView ? openDocumentKind(activeView) : null;
  const mode = effectiveViewMode(kind, viewMode);
  const dirty = activeView ? isDirty(activeView) : false;
  const busy = saving || closeSaving;

  // Latest values for the window listeners, which are set up once.
  const latest = useRef({ kind, mode, screen, workspace, active: activeView, selection });
  latest.current = { kind, mode, screen, workspace, active: activeView, selection };

  // The background's drawing starts once the page has been idle after the
  // first screen, and never while a text editor is still being built (a
  // document opened from home at once, or handed over at start): that waits
  // for the editor to be ready. Once started it stays.
  const textEditorPending = screen.name === 'editor' && (kind === 'document' || kind === 'note') && !editor;
  const [backgroundStarted, setBackgroundStarted] = useState(false);
  useEffect(() => {
    if (!backgroundStarted && pageIdle && !textEditorPending) setBackgroundStarted(true);
  }, [backgroundStarted, pageIdle, textEditorPending]);

  // ---------- preferences ----------

  useEffect(() => {
    document.documentElement.setAttribute('data-theme', theme);
  }, [theme]);

  const toggleTheme = useCallback(() => {
    setTheme((current) => {
      const next: Theme = current === 'dark' ? 'light' : 'dark';
      writeTheme(next, storage);
      setBackground((preferences) => {
        const adjusted = adjustBackgroundForTheme(preferences, next);
        storeBackgroundPreferences(adjusted, storage);
        return adjusted;
      });
      return next;
    });
  }, [storage]);

  const toggleRulers = useCallback(() => {
    setShowRulers((on) => {
      writeShowRulers(!on, storage);
      return !on;
    });
  }, [storage]);

  const changeBackground = useCallback(
    (next: BackgroundPreferences) => {
      setBackground(next);
      storeBackgroundPreferences(next, storage);
    },
    [storage],
  );

  // ---------- documents ----------

  const goHome = useCallback(() => {
    flows.persistCurrent();
    setScreen(HOME);
  }, [flows]);

  // A tab whose editor is still parked keeps it: no rebuild on the way back.
  const activateTab = useCallback(
    (record: OpenDocument) => {
      const parked = tabEditors.current.get(record.id);
      if (parked && parked.version === record.version) flows.activate(record);
      else flows.activate({ ...record, version: Math.max(record.version, latest.current.workspace.version) + 1 });
    },
    [flows],
  );

  const switchTo = useCallback(
    (id: string) => {
      const ws = latest.current.workspace;
      if (id === ws.activeId && latest.current.screen.name === 'editor') return;
      flows.persistCurrent();
      const record = ws.documents.find((candidate) => candidate.id === id);
      if (record) activateTab(record);
    },
    [flows, activateTab],
  );

  const onEditorReady = useCallback((tabId: string, version: number, next: Editor | null) => {
    if (next) tabEditors.current.set(tabId, { editor: next, version });
    else if (tabEditors.current.get(tabId)?.version === version) tabEditors.current.delete(tabId);
    const ws = latest.current.workspace;
    if (next && tabId === ws.activeId && version === ws.version) {
      editorRef.current = next;
      setEditor(next);
    } else if (!next && tabId === ws.activeId && version === ws.version) {
      editorRef.current = null;
      setEditor(null);
    }
  }, []);

  const onDirty = useCallback(
    (tabId: string, html: () => string) => {
      const record = latest.current.active;
      if (!record || record.id !== tabId) return;
      const markdown = record.contentKind === 'note' ? htmlToMarkdown(html()) : undefined;
      if (markdown !== undefined || !isDirty(record)) {
        updateWorkspace((ws) => ({ ...ws, documents: ws.documents.map((doc) => (doc.id === record.id ? afterEditorChange(doc, markdown) : doc)) }));
      }
      // The editor's HTML is kept in web storage shortly after the last change.
      setContentPending(true);
      clearTimeout(contentTimer.current);
      contentTimer.current = setTimeout(() => {
        // Read once typing pauses: the editor holds the last change's content.
        try {
          writeContent(html(), storage);
        } catch {
          // An editor gone in the meantime has nothing newer to keep.
        }
        setContentPending(false);
      }, CONTENT_WRITE_DELAY_MS);
    },
    [updateWorkspace, storage],
  );
  useEffect(() => () => clearTimeout(contentTimer.current), []);

  const replaceActive = useCallback(
    (change: (record: OpenDocument) => OpenDocument, bumpVersion: boolean) => {
      const id = latest.current.workspace.activeId;
      if (!id) return;
      updateWorkspace((ws) => {
        const version = bumpVersion ? ws.version + 1 : ws.version;
        return { ...ws, version, documents: ws.documents.map((doc) => (doc.id === id ? { ...change(doc), version } : doc)) };
      });
    },
    [updateWorkspace],
  );

  // Header and footer typed in place change the layout without rebuilding the editor.
  const changeLayoutInPlace = useCallback(
    (change: Partial<NativeDocument['layout']>) =>
      replaceActive((doc) => (doc.nativeDocument ? { ...doc, nativeDocument: updateDocumentLayout(doc.nativeDocument, change) } : doc), false),
    [replaceActive],
  );

  // The header-or-footer target goes with the document and the view it was opened in.
  useEffect(() => setChromeTarget(null), [workspace.activeId, mode]);

  // Slide edits replace the native document; the text editor is rebuilt from it.
  const changePresentation = useCallback(
    (change: (document: NativeDocument) => NativeDocument) => {
      const record = flows.persistCurrent();
      const document = record?.nativeDocument;
      if (!record || !document) return;
      const next = change(document);
      if (next === document) return;
      let log = history.current.get(record.id);
      if (!log) {
        log = new PresentationHistory();
        log.record(document);
        history.current.set(record.id, log);
      }
      log.record(next);
      // Frames, themes and other presentation state leave the text editor as it is.
      replaceActive((doc) => ({ ...doc, nativeDocument: next }), next.blocks !== document.blocks || next.assets !== document.assets || next.layout !== document.layout);
    },
    [flows, replaceActive],
  );

  const travelSlides = useCallback(
    (direction: 'undo' | 'redo') => {
      const record = latest.current.active;
      const log = record && history.current.get(record.id);
      if (!record?.nativeDocument || !log) return;
      const next = direction === 'undo' ? log.undo(record.nativeDocument) : log.redo(record.nativeDocument);
      if (next) replaceActive((doc) => ({ ...doc, nativeDocument: next }), true);
    },
    [replaceActive],
  );

  const convertToPresentation = useCallback(async () => {
    const record = flows.persistCurrent();
    if (!record?.nativeDocument || record.pdf || record.contentKind === 'note') return;
    const converted = await presentationFromDocument(record.nativeDocument, adapter, serializeJson, setStatus);
    setStatus(converted.status);
    const next = converted.document;
    // The document of the tab the conversion began on; another tab may be active by now.
    if (!next || latest.current.workspace.activeId !== record.id) return;
    replaceActive((doc) => ({ ...doc, nativeDocument: next }), true);
    setSelection(FIRST_SLIDE);
    setViewMode('presentation');
  }, [adapter, flows, replaceActive, setStatus]);

  // A deck from the studio replaces the active document and shows as slides.
  const presentationReady = useCallback(
    (document: NativeDocument, report: DeckReport) => {
      flows.persistCurrent();
      const next = normalizeDocumentComponents({ ...document, kind: 'presentation' });
      replaceActive((doc) => ({ ...doc, nativeDocument: next }), true);
      setViewMode('presentation');
      setStatus(deckReadyStatus(report));
    },
    [flows, replaceActive, setStatus],
  );

  // Copy and paste of slide blocks while the slides are shown.
  useEffect(() => {
    const shownDeck = () => {
      const { mode: shownMode, active: record, screen: shown } = latest.current;
      return shown.name === 'editor' && (shownMode === 'presentation' || shownMode === 'split') ? (record?.nativeDocument ?? undefined) : undefined;
    };
    const handlers = createClipboardHandlers({
      document: shownDeck,
      selectedSlide: () => latest.current.selection.slide,
      selectedBlockIds: () => latest.current.selection.blockIds,
      insertFrame: () => {
        const deck = shownDeck();
        return insertFrameFor(deck ? deriveSlides(deck)[latest.current.selection.slide] : undefined);
      },
      apply: (next, expected, ids) => {
        // A late picture read lands only on the deck it was read for.
        if (latest.current.active?.nativeDocument !== expected) return;
        changePresentation(() => next);
        if (ids) setSelection({ slide: latest.current.selection.slide, blockIds: ids });
      },
      status: setStatus,
    });
    window.addEventListener('copy', handlers.onCopy);
    window.addEventListener('paste', handlers.onPaste);
    return () => {
      window.removeEventListener('copy', handlers.onCopy);
      window.removeEventListener('paste', handlers.onPaste);
    };
  }, [changePresentation, setStatus]);

  const changeViewMode = useCallback(
    (next: ViewMode) => {
      // The slides and the index read the record: it takes the editor's text first.
      flows.persistCurrent();
      setViewMode(next);
    },
    [flows],
  );

  // ---------- assistant ----------

  const runWriter = useWriterRunner(adapter, userId);
  const applyHost = useCallback(
    (): AssistantApplyHost<OpenDocument> => ({
      editor: editorRef.current,
      readWorkspace: () => {
        const ws = latest.current.workspace;
        return { openDocuments: ws.documents, activeId: ws.activeId, title: ws.title, viewMode: latest.current.mode };
      },
      commit: (change) => {
        updateWorkspace((ws) => ({
          ...ws,
          pageCount: change.pageCount,
          version: Math.max(ws.version, change.documentVersion),
          documents: ws.documents.map((doc) => (doc.id === change.document.id ? change.document : doc)),
        }));
        if (change.viewMode !== latest.current.mode) setViewMode(change.viewMode);
      },
    }),
    [updateWorkspace],
  );

  // ---------- closing and renaming ----------

  const closing = useTabClosing({
    documents: workspace.documents,
    activeId: workspace.activeId,
    live,
    saving: busy,
    isDirty,
    setDocuments: (documents) => updateWorkspace((ws) => ({ ...ws, documents })),
    setActiveId: (id) => updateWorkspace((ws) => ({ ...ws, activeId: id })),
    loadDocument: activateTab,
    buildNativeDocument: (view) => flows.buildNativeDocument(view),
    forgetChatSession: (id) => {
      history.current.delete(id);
      forgetDocumentChats(id);
      forgetConversation(id);
    },
    onLastTabClosed: () => {
      const closed = closeLast();
      editorRef.current = null;
      setEditor(null);
      updateWorkspace((ws) => ({ ...ws, activeId: null, title: UNTITLED, path: '', pageCount: 1, version: ws.version + 1, contentKind: 'document' }));
      setViewMode(closed.view.viewMode);
      setSelection(closed.view.selection);
      setFind(null);
      setScreen(closed.view.screen);
      setStatus(closed.status);
    },
    addRecent: (entry) => replaceRecents(withRecentDocument(recents, entry)),
    setSaving: setCloseSaving,
    setStatus,
    adapterDocuments: adapter.documents,
  });

  useEffect(() => {
    if (renaming) renameInput.current?.select();
  }, [renaming?.id]);

  const startRename = (id: string, label: string) => {
    switchTo(id);
    setRenaming({ id, draft: label });
  };

  const finishRename = async (commit: boolean) => {
    const current = renaming;
    setRenaming(null);
    if (!commit || !current) return;
    const title = committedTitle(current.draft);
    const ws = latest.current.workspace;
    const record = ws.documents.find((doc) => doc.id === current.id);
    if (!record) return;
    const view = documentView(record, ws.activeId, { title: ws.title, path: ws.path, pageCount: ws.pageCount, version: ws.version });
    const retitle = (path: string, name: string) =>
      updateWorkspace((state) => ({
        ...state,
        title: state.activeId === current.id ? name : state.title,
        path: state.activeId === current.id ? path : state.path,
        documents: state.documents.map((doc) =>
          doc.id !== current.id
            ? doc
            : {
                ...doc,
                title: name,
                path,
                nativeDocument: doc.nativeDocument ? { ...doc.nativeDocument, metadata: { ...doc.nativeDocument.metadata, title: name, updatedAt: new Date().toISOString() } } : doc.nativeDocument,
                pdf: doc.pdf ? { ...doc.pdf, title: name, path: doc.pdf.path === view.path ? path : doc.pdf.path } : doc.pdf,
              },
        ),
      }));
    if (!view.path) {
      retitle('', title);
      return;
    }
    setStatus('Renombrando documento...');
    try {
      const result = await adapter.documents.renameDocument(view.path, title);
      if (!result?.path) {
        setStatus('No se pudo renombrar el documento.');
        return;
      }
      const name = result.title || title;
      retitle(result.path, name);
      replaceRecents(renamedRecents(recents, view.path, result.path, name));
      setStatus(`Documento renombrado: ${name}`);
    } catch (error) {
      setStatus(messageOf(error, 'No se pudo renombrar el documento.'));
    }
  };

  const onTabDrop = (target: string, event: DragEvent<HTMLElement>) => {
    event.preventDefault();
    const id = event.dataTransfer?.getData('text/plain') || dragged;
    setDragged(null);
    if (id) updateWorkspace((ws) => ({ ...ws, documents: moveBefore(ws.documents, id, target) }));
  };

  // ---------- commands ----------

  const run = useCallback(
    (command: ShellCommand) => {
      const { kind: activeKind, active: record } = latest.current;
      switch (command.type) {
        case 'save':
          if (record) void flows.save(command.format);
          return;
        case 'diagram-export':
          diagramExport.current?.(command.format);
          return;
        case 'new':
          flows.create(command.kind);
          return;
        case 'open':
          void flows.openWithDialog();
          return;
        case 'find':
        case 'replace':
          if (activeKind === 'spreadsheet') window.dispatchEvent(new CustomEvent(SPREADSHEET_FIND_EVENT));
          else if (record && activeKind !== 'pdf' && activeKind !== 'diagram') setFind({ replacing: command.type === 'replace' });
          return;
        case 'spreadsheet-find':
          window.dispatchEvent(new CustomEvent(SPREADSHEET_FIND_EVENT));
          return;
        case 'not-available':
          setStatus(SPREADSHEET_NOT_AVAILABLE);
          return;
        case 'toggle-rulers':
          toggleRulers();
          return;
        case 'slide-undo':
          travelSlides('undo');
          return;
        case 'slide-redo':
          travelSlides('redo');
          return;
        case 'convert-to-presentation':
          void convertToPresentation();
          return;
        case 'present':
          if (record?.nativeDocument && (activeKind === 'presentation' || activeKind === 'document')) {
            setSelection(FIRST_SLIDE);
            setPresenting(0);
          }
          return;
        case 'page-setup':
          if (record && (activeKind === 'document' || activeKind === 'presentation')) setPageSetup('page');
          return;
        case 'home':
          goHome();
          return;
        case 'keyboard-shortcuts':
          window.alert(SHORTCUTS_TEXT);
          return;
        case 'check-updates':
          flows.persistCurrent();
          setScreen(settingsScreen('updates'));
          return;
      }
    },
    [flows, setStatus, toggleRulers, travelSlides, convertToPresentation, goHome],
  );

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const { kind: activeKind, mode: activeMode, screen: shown } = latest.current;
      const target = event.target instanceof Element ? event.target : null;
      const command = shortcutCommand(event, {
        kind: shown.name === 'editor' ? activeKind : null,
        editorShown: shown.name === 'editor',
        viewMode: activeMode,
        inPresentationPane: !!target?.closest('[data-presentation-pane]'),
      });
      if (!command) return;
      event.preventDefault();
      run(command);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [run]);

  useEffect(() => {
    if (!adapter.capabilities.nativeEvents) return;
    return adapter.on(MENU_ACTION_EVENT, (id) => {
      const command = menuCommand(id, latest.current.screen.name === 'editor' ? latest.current.kind : null);
      if (command) run(command);
    });
  }, [adapter, run]);

  useEffect(() => {
    if (!adapter.capabilities.nativeEvents) return;
    return followSystemFileOpens(adapter, (path) => flows.openAtPath(path), setStatus);
  }, [adapter, flows, setStatus]);

  useEffect(() => {
    if (canOpen) void flows.refreshRecents().catch(() => undefined);
  }, [canOpen, flows]);

  // ---------- Vault ----------

  const addActiveToVault = useCallback(
    async (subjectId: string) => {
      const record = flows.persistCurrent();
      await addToVaultAndReport(record, subjectId, { userId, store: corvelStore, nativeOf: (doc) => flows.buildNativeDocument(doc) }, setStatus);
    },
    [flows, setStatus, userId],
  );

  const vault = useMemo(
    () => ({
      loadSubjects: () => corvelStore.listCorvelSubjects(userId),
      createSubject: (name: string) => corvelStore.ensureCorvelSubject(userId, name),
      addActiveDocument: addActiveToVault,
    }),
    [userId, addActiveToVault],
  );

  const openVaultItem = useCallback(
    (item: VaultItem) => {
      const id = vaultWorkspaceId(item);
      if (latest.current.workspace.documents.some((doc) => doc.id === id)) {
        switchTo(id);
        return;
      }
      const { record, status: text } = vaultItemRecord(item, latest.current.workspace.version + 1);
      flows.upsertAndActivate(record);
      setStatus(text);
    },
    [flows, setStatus, switchTo],
  );

  // Closing the window with unsaved work asks first; the shell's logout probe asks the same question.
  useEffect(() => {
    const onBeforeUnload = (event: Event) => {
      const ws = latest.current.workspace;
      const live = { title: ws.title, path: ws.path, pageCount: ws.pageCount, version: ws.version };
      if (!ws.documents.some((doc) => isDirty(documentView(doc, ws.activeId, live)))) return;
      event.preventDefault();
      (event as BeforeUnloadEvent).returnValue = '';
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    window.addEventListener('nuvra-unsaved-probe', onBeforeUnload);
    return () => {
      window.removeEventListener('beforeunload', onBeforeUnload);
      window.removeEventListener('nuvra-unsaved-probe', onBeforeUnload);
    };
  }, []);

  // Once home is up, the editor's code loads in the background, so the
  // first document opens without waiting for it.
  const onHome = screen.name === 'home';
  useEffect(() => {
    if (!onHome) return;
    const preload = () => {
      void loadTabEditors().catch(() => undefined);
      void import('./DocumentHeaderSlot').catch(() => undefined);
    };
    if (typeof window.requestIdleCallback === 'function') {
      const id = window.requestIdleCallback(preload, { timeout: 2000 });
      return () => window.cancelIdleCallback(id);
    }
    const id = setTimeout(preload, 500);
    return () => clearTimeout(id);
  }, [onHome]);

  // ---------- screens ----------

  const homeDocuments = workspace.documents.map((record) => {
    const view = documentView(record, workspace.activeId, live);
    return { id: view.id, title: view.title, path: view.path, dirty: isDirty(view), kind: openDocumentKind(view) };
  });

  const openStudy = (section: StudySection) => {
    flows.persistCurrent();
    setScreen(corvelScreen(section === 'home' ? 'vault' : section));
  };
  const openSettings = (section = 'account') => {
    flows.persistCurrent();
    setScreen(settingsScreen(section));
  };

  const pdfRecord = activeView?.pdf;
  // The reader reloads when its payload changes, so it only changes with the file.
  const pdfPayload = useMemo<PdfPayload | null>(
    () => (pdfRecord ? { path: pdfRecord.path, title: pdfRecord.title, data: pdfRecord.data, annotations: '' } : null),
    [pdfRecord?.path, pdfRecord?.data],
  );

  // The active text tab first (the page's first editor is the one shown), then the parked ones.
  liveTabs.current = liveEditorTabs(liveTabs.current, workspace.documents, activeView && (kind === 'document' || kind === 'note' || kind === 'presentation') ? activeView.id : null);
  const editorSlots: TabEditorSlot[] = liveTabs.current.flatMap((id) => {
    const record = id === activeView?.id ? activeView : workspace.documents.find((doc) => doc.id === id);
    if (!record) return [];
    const isActive = id === activeView?.id;
    return [{ record, active: isActive, version: isActive ? workspace.version : record.version }];
  });

  const saveLabel = busy ? 'Guardando...' : 'Guardar';
  const presentationDocument = kind === 'presentation' || mode === 'presentation' || mode === 'split' ? (activeView?.nativeDocument ?? null) : null;
  // The ribbons format the selected slide block in the presentation views.
  const slideRibbon = useMemo(() => (presentationDocument ? slideFormatting(presentationDocument, selection, changePresentation) : null), [presentationDocument, selection, changePresentation]);
  const presentationEditing = usePresentationEditing({
    document: mode === 'presentation' || mode === 'split' ? presentationDocument : null,
    selection,
    viewMode: mode,
    fonts: fonts.fonts,
    textDefaults: slideTextStyle,
    onSelectionChange: setSelection,
    onChange: changePresentation,
    onTextDefaultsChange: (change) => setSlideTextChoice((old) => ({ ...old, ...change })),
    onStatus: setStatus,
  });

  let body;
  if (screen.name === 'home') {
    body = (
      <Suspense fallback={<Loading text="Cargando inicio…" />}>
        <HomeScreen
          recentDocuments={recents}
          openDocuments={homeDocuments}
          status={status}
          canOpen={canOpen}
          theme={theme}
          storage={storage}
          onNew={(newKind) => flows.create(newKind)}
          onOpen={() => void flows.openWithDialog()}
          onOpenPdf={adapter.capabilities.pdfReader ? () => void flows.openPdfWithDialog() : undefined}
          onOpenRecent={(path) => void flows.openRecent(path)}
          onSwitchDocument={switchTo}
          onCloseDocument={closing.requestClose}
          onClearRecent={flows.clearRecents}
          onRemoveRecent={flows.removeRecent}
          onToggleTheme={toggleTheme}
          onOpenSettings={() => openSettings('account')}
          onOpenStudy={openStudy}
        />
      </Suspense>
    );
  } else if (screen.name === 'settings') {
    body = (
      <Suspense fallback={<Loading text="Cargando ajustes…" />}>
        <SettingsScreen
          initialSection={screen.section}
          theme={theme}
          background={background}
          showRulers={showRulers}
          onToggleTheme={toggleTheme}
          onToggleRulers={toggleRulers}
          onBack={() => setScreen(HOME)}
          onBackgroundChange={changeBackground}
          adapter={adapter}
        />
      </Suspense>
    );
  } else if (screen.name === 'corvel') {
    body = (
      <Suspense fallback={<Loading text="Cargando Corvel…" />}>
        <StudyArea section={screen.section} onBack={() => setScreen(HOME)} onOpenVaultItem={openVaultItem} />
      </Suspense>
    );
  } else {
    body = (
      <div className="nuvra-shell__workspace" data-kind={kind ?? 'none'}>
        <DocumentTabStrip
          controlsPanel={!!activeView && (kind === 'document' || kind === 'note' || kind === 'presentation')}
          tabs={homeDocuments.map((doc) => ({ value: doc.id, label: doc.title, title: doc.path || doc.title, kind: doc.kind, dirty: doc.dirty }))}
          activeValue={workspace.activeId}
          renamingValue={renaming?.id ?? null}
          renameDraft={renaming?.draft ?? ''}
          renameInputRef={renameInput}
          draggedValue={dragged}
          onSelect={switchTo}
          onClose={closing.requestClose}
          onRenameStart={startRename}
          onRenameDraftChange={(draft) => setRenaming((current) => (current ? { ...current, draft } : current))}
          onRenameFinish={(commit) => void finishRename(commit)}
          onDragStart={(id, event) => {
            event.dataTransfer?.setData('text/plain', id);
            setDragged(id);
          }}
          onDragOver={(_id, event) => event.preventDefault()}
          onDrop={onTabDrop}
          onDragEnd={() => setDragged(null)}
        />
        {activeView && kind === 'spreadsheet' && activeView.nativeDocument ? (
          <Suspense fallback={<Loading text="Cargando Sheets…" />}>
            <SpreadsheetEditor
              key={activeView.id}
              document={activeView.nativeDocument}
              title={activeView.title}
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
              exports={adapter.exports}
            />
          </Suspense>
        ) : null}
        {activeView && kind === 'pdf' && activeView.pdf && pdfPayload ? (
          <Suspense fallback={<Loading text="Cargando PDF…" />}>
            <PdfReader
              key={activeView.id}
              payload={pdfPayload!}
              annotations={activeView.pdf.annotations as PdfAnnotations}
              dirty={dirty}
              saveLabel={saveLabel}
              saveDisabled={busy}
              theme={theme}
              onOpenFailed={(detail: string) => {
                const failedId = activeView.id;
                const failedPath = activeView.pdf?.path || activeView.path;
                closing.closeSession(failedId);
                flows.openFailed(failedPath, detail);
              }}
              onAnnotationsChange={(value: PdfAnnotations) => replaceActive((doc) => (doc.pdf ? { ...doc, pdf: { ...doc.pdf, annotations: value } } : doc), false)}
              onHome={goHome}
              onSave={() => void flows.save('native')}
              onNewDocument={() => flows.create('document')}
              onOpen={() => void flows.openWithDialog()}
              onToggleTheme={toggleTheme}
            />
          </Suspense>
        ) : null}
        {activeView && kind === 'diagram' && activeView.nativeDocument ? (
          <Suspense fallback={<Loading text="Cargando Diagrams…" />}>
            <DiagramWorkspace
              key={activeView.id}
              document={activeView.nativeDocument}
              title={activeView.title}
              theme={theme}
              dirty={dirty}
              saveLabel={saveLabel}
              saveDisabled={busy}
              exports={adapter.exports}
              onSceneChange={(scene) => replaceActive((doc) => (doc.nativeDocument ? { ...doc, nativeDocument: writeDiagramScene(doc.nativeDocument, scene) } : doc), false)}
              onHome={goHome}
              onNewDiagram={() => flows.create('diagram')}
              onOpen={() => void flows.openWithDialog()}
              onToggleTheme={toggleTheme}
              onSave={(format) => void flows.save(format)}
              onStatus={setStatus}
              onExportReady={(run) => (diagramExport.current = run)}
            />
          </Suspense>
        ) : null}
        {activeView && (kind === 'document' || kind === 'note' || kind === 'presentation') ? (
          <>
            <Suspense fallback={null}>
              <DocumentHeaderSlot
                kind={kind}
                contentKind={activeView.contentKind === 'note' ? 'note' : 'document'}
                title={activeView.title}
                theme={theme}
                viewMode={mode}
                dirty={dirty}
                saveStateLabel={busy ? 'Guardando' : contentPending && !dirty ? 'Guardando' : undefined}
                saveLabel={saveLabel}
                saveDisabled={busy}
                editor={editor}
                layout={activeView.nativeDocument?.layout ?? null}
                fonts={fonts.fonts}
                defaults={textDefaults}
                chromeTarget={chromeTarget}
                findActive={!!find}
                slides={slideRibbon}
                onHome={goHome}
                onNewDocument={() => flows.create('document')}
                onOpen={() => void flows.openWithDialog()}
                onFind={() => setFind(find ? null : { replacing: false })}
                onToggleTheme={toggleTheme}
                onSave={(format) => void flows.save(format)}
                onViewModeChange={changeViewMode}
                onPageSetup={setPageSetup}
                onChromeTargetChange={setChromeTarget}
                onStatus={setStatus}
                presentation={presentationEditing}
              />
            </Suspense>
            {find && editor ? (
              <Suspense fallback={null}>
                <FindReplaceBar key={find.replacing ? 'replace' : 'find'} editor={editor} replacing={find.replacing} onClose={() => setFind(null)} />
              </Suspense>
            ) : null}
            <div
              id="document-workspace-panel"
              role="tabpanel"
              aria-label="Documento activo"
              className="nuvra-shell__panel"
              data-view-mode={mode}
              data-content-kind={activeView.contentKind}
              data-ai-dock={aiDockShown && assistantVisible(workspace.activeId, kind) ? 'true' : 'false'}
            >
              <Suspense fallback={<Loading text="Cargando editor…" />}>
                {editorSlots.map(({ record, active: isActive, version }) => (
                  <TabEditor
                    key={record.id}
                    record={record}
                    version={version}
                    active={isActive}
                    viewMode={isActive ? mode : 'document'}
                    zoom={zoom}
                    showRulers={showRulers}
                    defaultLayout={DEFAULT_LAYOUT}
                    chromeTarget={isActive ? chromeTarget : null}
                    onChromeTargetChange={isActive ? setChromeTarget : undefined}
                    onLayoutChange={isActive ? changeLayoutInPlace : undefined}
                    onDirty={onDirty}
                    onPageCountChange={(count) => {
                      if (isActive) updateWorkspace((ws) => (ws.pageCount === count ? ws : { ...ws, pageCount: count }));
                    }}
                    onEditorReady={onEditorReady}
                    onStatistics={isActive ? setStats : undefined}
                    onAssistantStatus={isActive ? setStatus : undefined}
                    runWriter={runWriter}
                  />
                ))}
              </Suspense>
              {mode === 'index' ? (
                <Suspense fallback={<Loading text="Cargando índice…" />}>
                  <IndexView document={flows.buildNativeDocument(activeView)} editorElement={(editor?.view.dom as HTMLElement | undefined) ?? null} />
                </Suspense>
              ) : null}
              {presentationEditing && (mode === 'presentation' || mode === 'split') ? (
                <Suspense fallback={<Loading text="Cargando diapositivas…" />}>
                  <PresentationPane editing={presentationEditing} textStyle={slideTextStyle} fit={mode === 'presentation'} onChange={changePresentation} onPresent={(index) => setPresenting(index)} onConvert={kind === 'document' ? () => void convertToPresentation() : undefined} />
                </Suspense>
              ) : null}
            </div>
            <AssistantPanelSlot
              visible={assistantVisible(workspace.activeId, kind)}
              sessionKey={assistantSessionKey(workspace.activeId, workspace.title, mode, kind)}
              mode={kind === 'note' ? 'note' : mode}
              fileKind={kind === 'note' ? 'markdown' : 'nuvradoc'}
              title={activeView.title}
              editor={editor}
              presentation={presentationDocument}
              selectedSlide={selection.slide + 1}
              onFocusSlide={(n) => setSelection({ slide: slideIndexOf(n), blockIds: [] })}
              onPresentationReady={presentationReady}
              onOpenDeckStudio={() => workspace.activeId && setDeckStudio({ documentId: workspace.activeId, open: true })}
              onDockShownChange={setAiDockShown}
              vault={workspace.activeId ? vault : null}
              adapter={adapter}
              applyHost={applyHost}
            />
            {deckStudio && deckStudio.documentId === workspace.activeId ? (
              <Suspense fallback={null}>
                <DeckStudioOverlay
                  key={deckStudio.documentId}
                  sessionKey={deckStudio.documentId}
                  adapter={adapter}
                  open={deckStudio.open && (mode === 'presentation' || mode === 'split')}
                  title={activeView.title}
                  presentation={presentationDocument}
                  editsExisting={activeView.nativeDocument?.kind === 'presentation' && !!activeView.nativeDocument.extensions?.presentation}
                  selectedSlide={selection.slide + 1}
                  onDeckReady={presentationReady}
                  onFocusSlide={(n) => setSelection({ slide: slideIndexOf(n), blockIds: [] })}
                  onClose={() => setDeckStudio((current) => (current ? { ...current, open: false } : current))}
                />
              </Suspense>
            ) : null}
            <StatusBar
              status={status}
              backendReady={adapter.capabilities.isDesktop}
              savedPath={workspace.path}
              statistics={{ words: stats.words, characters: stats.characters, lines: stats.lines, pages: workspace.pageCount }}
              zoom={zoom}
              onZoomIn={() => setZoom((z) => stepZoom(z, 0.1))}
              onZoomOut={() => setZoom((z) => stepZoom(z, -0.1))}
              onZoomReset={() => setZoom(1)}
              cursor={{ line: stats.line, column: stats.column }}
              currentPage={stats.page}
              pageNumberStart={activeView.nativeDocument?.layout.pageNumberStart ?? 1}
              selection={stats.selection}
              paragraphs={stats.paragraphs}
              onGoToPage={() => undefined}
            />
            {pageSetup && activeView.nativeDocument ? (
              <PageSetupDialog
                open
                layout={activeView.nativeDocument.layout}
                section={pageSetup}
                onClose={() => setPageSetup(null)}
                onSave={(save) => {
                  const { update, activeTarget } = pageSetupUpdate(activeView.nativeDocument!.layout, save);
                  flows.updatePageLayout(update);
                  setPageSetup(null);
                  if (activeTarget) setChromeTarget(activeTarget);
                }}
              />
            ) : null}
          </>
        ) : null}
        {activeView && kind !== 'document' && kind !== 'note' && kind !== 'presentation' ? (
          <div className="nuvra-shell__status" data-testid="status-line" role="status">
            {status}
          </div>
        ) : null}
      </div>
    );
  }

  const presenterSlides = presenting !== null && activeView?.nativeDocument ? deriveSlides(activeView.nativeDocument) : null;

  return (
    <CorvelProvider userId={userId}>
      <div className="nuvra-shell" data-screen={screen.name} data-theme={theme} data-background-kind={background.kind}>
        <AnimatedBackground preferences={background} theme={theme} deferred={!backgroundStarted} />
        <div className="nuvra-shell__screen">{body}</div>
        <ErrorNotice notice={notice} onDismiss={() => setNotice(null)} />
        <UnsavedChangesDialog
          open={!!closing.prompt}
          title={closing.promptRecord?.title ?? ''}
          saving={busy}
          canSave={canOpen}
          onCancel={closing.cancelClose}
          onDiscard={closing.discardAndClose}
          onSave={() => void closing.saveAndClose()}
        />
        {presenterSlides && activeView?.nativeDocument ? (
          <Suspense fallback={null}>
            <SlidePresenter
              slides={presenterSlides}
              startIndex={presenting ?? 0}
              theme={effectiveTheme(readPresentationState(activeView.nativeDocument))}
              textStyle={slideTextStyle}
              onExit={() => setPresenting(null)}
            />
          </Suspense>
        ) : null}
      </div>
    </CorvelProvider>
  );
}
