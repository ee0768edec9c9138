// The workspace shell: composes which screen shows with the open documents
// behind the tabs and the active document's view. The state lives in the
// hooks beside it (over shellState's rules) and the screens elsewhere.
import { lazy, Suspense, useEffect, useMemo, useRef, useState } from 'react';
import { forgetDocumentChats } from '../../assistant/panel/session';
import { useWriterRunner } from '../../assistant/panel/useWriterRunner';
import type { DiagramExportFormat } from '../../diagram/diagramExport';
import type { PdfPayload } from '../../pdf/PdfReader';
import type { PlatformAdapter } from '../../platform/types';
import { deriveSlides, effectiveTheme, readPresentationState } from '../../slides/slideModel';
import { forgetConversation } from '../../slides/studio/deckSessions';
import { CorvelProvider } from '../../study/CorvelProvider';
import { isDirty } from '../../workspace/flows/openDocuments';
import { withRecentDocument } from '../../workspace/flows/recentDocuments';
import { UnsavedChangesDialog } from '../../workspace/flows/UnsavedChangesDialog';
import { useSystemFonts } from '../../workspace/setup/hooks';
import { DocumentTabStrip } from '../../workspace/tabs/DocumentTabStrip';
import { openDocumentKind } from '../../workspace/tabs/openDocument';
import { documentView } from '../../workspace/tabs/tabClosing';
import { useTabClosing } from '../../workspace/tabs/useTabClosing';
import { useAuth } from '../account/AuthProvider';
import { AnimatedBackground } from '../backgrounds';
import { HomeScreen, type StudySection } from '../home/HomeScreen';
import { ErrorNotice } from '../notices/ErrorNotice';
import { EDITOR_SLOTS, isTextKind } from './editorSlots';
import { Loading } from './Loading';
import { usePageIdleAfter } from './pageIdle';
import { corvelScreen, effectiveViewMode, HOME, settingsScreen, type Screen } from './shellState';
import { preloadTextWorkspace, TextWorkspace } from './TextWorkspace';
import { useAssistantHost } from './useAssistantHost';
import { useDocumentView } from './useDocumentView';
import { usePresentationView } from './usePresentationView';
import { useShellCommands } from './useShellCommands';
import { useShellPreferences } from './useShellPreferences';
import { useShellVault } from './useShellVault';
import { useSlideEditing } from './useSlideEditing';
import { useTabRenaming } from './useTabRenaming';
import { useTabFlows } from './useTabFlows';
import { useTextEditors } from './useTextEditors';
import { unsavedDocumentIds, useBackgroundStart, usePreloadWhile, useSaveBeforeClosing, useSystemFiles, useUnsavedWarning } from './windowDuties';
import './shell.css';

const SettingsScreen = lazy(() => import('../settings/SettingsScreen').then((module) => ({ default: module.SettingsScreen })));
const StudyArea = lazy(() => import('./StudyAreaSlot'));
const SlidePresenter = lazy(() => import('../../slides/canvas/SlidePresenter').then((module) => ({ default: module.SlidePresenter })));

export interface WorkspaceShellProps {
  adapter: PlatformAdapter;
  storage?: Storage;
}

export function WorkspaceShell({ adapter, storage }: WorkspaceShellProps) {
  const { session } = useAuth();
  const userId = session?.user.id ?? '';
  const { theme, showRulers, background, toggleTheme, toggleRulers, changeBackground } = useShellPreferences(storage);
  const [screen, setScreen] = useState<Screen>(HOME);
  const view = useDocumentView();
  const { viewMode, setViewMode, selection, setSelection, setFind, setPageSetup, setChromeTarget } = view;
  const [closeSaving, setCloseSaving] = useState(false);
  const [aiDockShown, setAiDockShown] = useState(false);
  const diagramExport = useRef<((format: DiagramExportFormat) => void) | null>(null);
  // The font list and the background's drawing wait for the page to be idle
  // after the first screen (home's code is in the shell's own chunk): the
  // hook's wait starts in an effect, after that screen's commit.
  const pageIdle = usePageIdleAfter(true);
  const fonts = useSystemFonts(adapter, pageIdle);
  const textDefaults = useMemo(() => ({ fontFamily: fonts.fonts[0], fontSize: '12px', color: '#1f1f1f' }), [fonts.fonts]);
  const editors = useTextEditors(() => latest.current.workspace, storage);
  // Both forms of the adapter open files: native dialogs, or the browser's pickers.
  const canOpen = !!adapter.documents;

  const { showView } = view;
  const tabs = useTabFlows({ adapter, storage, editors, shown: () => latest.current, showView, setViewMode, setScreen });
  const { workspace, readWorkspace, updateWorkspace, status, setStatus, notice, setNotice, saving, recents, replaceRecents, flows } = tabs;
  const { goHome, activateTab, switchTo, onDirty, replaceActive, changeLayoutInPlace, changePageCount, changeViewMode, closeLastTab } = tabs;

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

  const textEditorPending = screen.name === 'editor' && (kind === 'document' || kind === 'note') && !editors.editor;
  const backgroundStarted = useBackgroundStart(pageIdle, textEditorPending);

  // A document just made or opened takes the caret once its editor shows.
  const textShown = screen.name === 'editor' && (kind === 'document' || kind === 'note') && (mode === 'document' || mode === 'split');
  const { focusIfWanted } = editors;
  useEffect(() => focusIfWanted(workspace.activeId, textShown), [focusIfWanted, editors.editor, workspace.activeId, textShown]);

  // The header-or-footer target goes with the document and the view it was opened in.
  useEffect(() => setChromeTarget(null), [workspace.activeId, mode, setChromeTarget]);

  const { changePresentation, travelSlides, convertToPresentation, presentationReady, forgetHistory } = useSlideEditing({
    adapter,
    flows,
    latest,
    replaceActive,
    setSelection,
    setViewMode,
    setStatus,
  });

  const slides = usePresentationView({ active: activeView, kind, mode, selection, setSelection, changePresentation, fonts: fonts.fonts, textDefaults, setStatus });

  const runWriter = useWriterRunner(adapter, userId);
  const applyHost = useAssistantHost({ editor: editors.editorRef, latest, updateWorkspace, setViewMode });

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
    buildNativeDocument: (record) => flows.buildNativeDocument(record),
    forgetChatSession: (id) => {
      forgetHistory(id);
      forgetDocumentChats(id);
      forgetConversation(id);
    },
    onLastTabClosed: closeLastTab,
    addRecent: (entry) => replaceRecents(withRecentDocument(recents, entry)),
    setSaving: setCloseSaving,
    setStatus,
    adapterDocuments: adapter.documents,
  });

  const renamingTabs = useTabRenaming({
    documents: adapter.documents,
    workspace: () => latest.current.workspace,
    updateWorkspace,
    recents,
    replaceRecents,
    switchTo,
    setStatus,
  });

  // ---------- commands, the window, the Vault ----------

  useShellCommands({
    adapter,
    flows,
    latest,
    diagramExport,
    setStatus,
    toggleRulers,
    travelSlides,
    convertToPresentation,
    goHome,
    setFind,
    setSelection,
    present: slides.present,
    setPageSetup,
    setScreen,
  });
  useSystemFiles(adapter, flows, setStatus);
  useUnsavedWarning(() => latest.current.workspace);
  useSaveBeforeClosing(adapter, { unsaved: () => unsavedDocumentIds(readWorkspace()), show: switchTo, save: () => flows.save('native') });
  // Once home is up, the editor's code loads in the background, so the
  // first document opens without waiting for it.
  usePreloadWhile(screen.name === 'home', preloadTextWorkspace);
  const { vault, openVaultItem } = useShellVault({ userId, flows, workspace: () => latest.current.workspace, switchTo, setStatus });

  // ---------- screens ----------

  const homeDocuments = workspace.documents.map((record) => {
    const shown = documentView(record, workspace.activeId, live);
    return { id: shown.id, title: shown.title, path: shown.path, dirty: isDirty(shown), kind: openDocumentKind(shown) };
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

  // A kind with a screen of its own draws it in the workspace below the tabs.
  const ownSlot = activeView && kind ? EDITOR_SLOTS[kind] : undefined;
  const ownScreen =
    activeView && ownSlot
      ? ownSlot.render({
          view: activeView,
          theme,
          dirty,
          saveLabel: busy ? 'Guardando...' : 'Guardar',
          busy,
          exports: adapter.exports,
          pdfPayload,
          flows,
          goHome,
          toggleTheme,
          setStatus,
          replaceActive,
          closeSession: closing.closeSession,
          onDiagramExportReady: (run) => (diagramExport.current = run),
        })
      : null;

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
          onSwitchDocument={(id) => {
            // Back from home to an open document: typing goes on where it was.
            editors.focusWhenShown(id);
            switchTo(id);
          }}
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
          controlsPanel={!!activeView && isTextKind(kind)}
          tabs={homeDocuments.map((doc) => ({ value: doc.id, label: doc.title, title: doc.path || doc.title, kind: doc.kind, dirty: doc.dirty, opening: doc.id === workspace.activeId && !!editors.stats.pagesPending }))}
          activeValue={workspace.activeId}
          renamingValue={renamingTabs.renaming?.id ?? null}
          renameDraft={renamingTabs.renaming?.draft ?? ''}
          renameInputRef={renamingTabs.renameInput}
          draggedValue={renamingTabs.dragged}
          onSelect={switchTo}
          onClose={closing.requestClose}
          onRenameStart={renamingTabs.startRename}
          onRenameDraftChange={renamingTabs.changeDraft}
          onRenameFinish={(commit) => void renamingTabs.finishRename(commit)}
          onDragStart={renamingTabs.startDrag}
          onDragOver={(_id, event) => event.preventDefault()}
          onDrop={renamingTabs.dropOn}
          onDragEnd={renamingTabs.endDrag}
        />
        {ownScreen ? <Suspense fallback={<Loading text={ownSlot!.loading} />}>{ownScreen}</Suspense> : null}
        {activeView && isTextKind(kind) ? (
          <TextWorkspace
            adapter={adapter}
            flows={flows}
            workspace={workspace}
            view={activeView}
            kind={kind}
            mode={mode}
            theme={theme}
            dirty={dirty}
            busy={busy}
            status={status}
            fonts={fonts.fonts}
            textDefaults={textDefaults}
            showRulers={showRulers}
            editors={editors}
            documentView={view}
            slides={slides}
            aiDockShown={aiDockShown}
            onAiDockShownChange={setAiDockShown}
            vault={workspace.activeId ? vault : null}
            applyHost={applyHost}
            runWriter={runWriter}
            onDirty={onDirty}
            onLayoutChange={changeLayoutInPlace}
            onPageCountChange={changePageCount}
            onViewModeChange={changeViewMode}
            changePresentation={changePresentation}
            convertToPresentation={convertToPresentation}
            presentationReady={presentationReady}
            goHome={goHome}
            toggleTheme={toggleTheme}
            setStatus={setStatus}
          />
        ) : null}
        {activeView && !isTextKind(kind) ? (
          <div className="nuvra-shell__status" data-testid="status-line" role="status">
            {status}
          </div>
        ) : null}
      </div>
    );
  }

  const presenterSlides = slides.presenting !== null && activeView?.nativeDocument ? deriveSlides(activeView.nativeDocument) : null;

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
              startIndex={slides.presenting ?? 0}
              theme={effectiveTheme(readPresentationState(activeView.nativeDocument))}
              textStyle={slides.slideTextStyle}
              onExit={slides.stopPresenting}
            />
          </Suspense>
        ) : null}
      </div>
    </CorvelProvider>
  );
}
