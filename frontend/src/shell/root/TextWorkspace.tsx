// The workspace of a text tab (a document, a note or a deck shown through
// its text): the header with its ribbons, the find bar, the editors of the
// live tabs with the index and slide views beside them, the assistant, the
// deck studio, the status bar and the page set-up dialog.
import { lazy, Suspense, useState } from 'react';
import type { AssistantApplyHost } from '../../assistant/useAssistantApply';
import { newDocument } from '../../document/nativeDocument';
import type { NativeDocument } from '../../document/types';
import type { PlatformAdapter } from '../../platform/types';
import type { WorkspaceState } from '../../workspace/flows/documentFlows';
import type { OpenDocument } from '../../workspace/flows/openDocuments';
import type { useDocumentWorkspace } from '../../workspace/flows/useDocumentWorkspace';
import { PageSetupDialog } from '../../workspace/setup/PageSetupDialog';
import { pageSetupUpdate } from '../../workspace/setup/pageSetup';
import { stepZoom } from '../../workspace/setup/preferences';
import { StatusBar } from '../../workspace/setup/StatusBar';
import { scrollToPage } from '../../editor/surface/pageView';
import type { Theme } from '../../ui/theme';
import type { TextKind } from './editorSlots';
import { Loading } from './Loading';
import { loadedOrLazy } from './loadedOrLazy';
import type { TabEditorProps } from './TabEditors';
import { assistantSessionKey, assistantVisible, slideIndexOf, type ViewMode } from './shellState';
import { AssistantPanelSlot, preloadAssistantPanel, type AssistantPanelSlotProps } from './slots';
import type { DocumentView } from './useDocumentView';
import { showsSlides, type PresentationView } from './usePresentationView';
import type { TextEditors } from './useTextEditors';

// The text editor and what surrounds it load with the first text tab (home
// needs none of them); preloadTextWorkspace starts the import earlier.
const tabEditor = loadedOrLazy(() => import('./TabEditors').then((module) => module.TabEditor));
const headerSlot = loadedOrLazy(() => import('./DocumentHeaderSlot').then((module) => module.DocumentHeaderSlot));
const FindReplaceBar = lazy(() => import('../../workspace/setup/FindReplaceBar').then((module) => ({ default: module.FindReplaceBar })));
const IndexView = lazy(() => import('./IndexView').then((module) => ({ default: module.IndexView })));
const PresentationPane = lazy(() => import('./PresentationPane').then((module) => ({ default: module.PresentationPane })));
const DeckStudioOverlay = lazy(() => import('../../slides/studio/DeckStudioOverlay').then((module) => ({ default: module.DeckStudioOverlay })));

export function preloadTextWorkspace(): void {
  tabEditor.preload();
  headerSlot.preload();
  preloadAssistantPanel();
}

// One layout object for documents without their own, so the editor's page flow is not redone on every render.
const DEFAULT_LAYOUT = newDocument().layout;

export interface TextWorkspaceProps {
  adapter: PlatformAdapter;
  flows: ReturnType<typeof useDocumentWorkspace>['flows'];
  workspace: WorkspaceState;
  view: OpenDocument;
  kind: TextKind;
  mode: ViewMode;
  theme: Theme;
  dirty: boolean;
  busy: boolean;
  status: string;
  fonts: string[];
  textDefaults: { fontFamily: string; fontSize: string; color: string };
  showRulers: boolean;
  editors: TextEditors;
  documentView: DocumentView;
  slides: PresentationView;
  aiDockShown: boolean;
  onAiDockShownChange(shown: boolean): void;
  vault: AssistantPanelSlotProps['vault'];
  applyHost(): AssistantApplyHost<OpenDocument>;
  runWriter: TabEditorProps['runWriter'];
  onDirty(tabId: string, html: () => string, noteText?: () => string): void;
  onLayoutChange(change: Partial<NativeDocument['layout']>): void;
  onPageCountChange(count: number): void;
  onViewModeChange(mode: ViewMode): void;
  changePresentation(change: (document: NativeDocument) => NativeDocument): void;
  convertToPresentation(): Promise<void>;
  presentationReady: AssistantPanelSlotProps['onPresentationReady'];
  goHome(): void;
  toggleTheme(): void;
  setStatus(text: string): void;
}

export function TextWorkspace(props: TextWorkspaceProps) {
  const { adapter, flows, workspace, view, kind, mode, editors, documentView: shown, slides, setStatus } = props;
  const { editor, stats } = editors;
  // One component for the workspace's life: a new one would build the editors again.
  const [TabEditor] = useState(tabEditor.component);
  const [DocumentHeaderSlot] = useState(headerSlot.component);
  const { find, setFind, chromeTarget, setChromeTarget, zoom, setZoom, pageSetup, setPageSetup, selection, setSelection } = shown;
  const saveLabel = props.busy ? 'Guardando...' : 'Guardar';
  const assistantShown = assistantVisible(workspace.activeId, kind);
  const focusSlide = (n: number) => setSelection({ slide: slideIndexOf(n), blockIds: [] });
  return (
    <>
      <Suspense fallback={null}>
        <DocumentHeaderSlot
          kind={kind}
          contentKind={view.contentKind === 'note' ? 'note' : 'document'}
          title={view.title}
          theme={props.theme}
          viewMode={mode}
          dirty={props.dirty}
          saveStateLabel={props.busy ? 'Guardando' : editors.contentPending && !props.dirty ? 'Guardando' : undefined}
          saveLabel={saveLabel}
          saveDisabled={props.busy}
          editor={editor}
          layout={view.nativeDocument?.layout ?? null}
          fonts={props.fonts}
          defaults={props.textDefaults}
          chromeTarget={chromeTarget}
          findActive={!!find}
          slides={slides.slideRibbon}
          onHome={props.goHome}
          onNewDocument={() => flows.create('document')}
          onOpen={() => void flows.openWithDialog()}
          onFind={() => setFind(find ? null : { replacing: false })}
          onToggleTheme={props.toggleTheme}
          onSave={(format) => void flows.save(format)}
          onViewModeChange={props.onViewModeChange}
          onPageSetup={setPageSetup}
          onChromeTargetChange={setChromeTarget}
          onStatus={setStatus}
          presentation={slides.editing}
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
        data-content-kind={view.contentKind}
        data-ai-dock={props.aiDockShown && assistantShown ? 'true' : 'false'}
      >
        <Suspense fallback={<Loading text="Cargando editor…" />}>
          {editors.slots(workspace.documents, view, true, workspace.version).map(({ record, active, version }) => (
            <TabEditor
              key={record.id}
              record={record}
              version={version}
              active={active}
              viewMode={active ? mode : 'document'}
              zoom={zoom}
              showRulers={props.showRulers}
              defaultLayout={DEFAULT_LAYOUT}
              chromeTarget={active ? chromeTarget : null}
              onChromeTargetChange={active ? setChromeTarget : undefined}
              onLayoutChange={active ? props.onLayoutChange : undefined}
              onDirty={props.onDirty}
              onPageCountChange={(count) => {
                if (active) props.onPageCountChange(count);
              }}
              onEditorReady={editors.onEditorReady}
              onStatistics={active ? (next) => editors.reportStats(record.id, version, next) : undefined}
              onAssistantStatus={active ? setStatus : undefined}
              runWriter={props.runWriter}
            />
          ))}
        </Suspense>
        {mode === 'index' ? (
          <Suspense fallback={<Loading text="Cargando índice…" />}>
            <IndexView document={flows.buildNativeDocument(view)} editorElement={(editor?.view.dom as HTMLElement | undefined) ?? null} />
          </Suspense>
        ) : null}
        {slides.editing && showsSlides(mode) ? (
          <Suspense fallback={<Loading text="Cargando diapositivas…" />}>
            <PresentationPane
              editing={slides.editing}
              textStyle={slides.slideTextStyle}
              fit={mode === 'presentation'}
              onChange={props.changePresentation}
              onPresent={slides.present}
              onConvert={kind === 'document' ? () => void props.convertToPresentation() : undefined}
            />
          </Suspense>
        ) : null}
      </div>
      <AssistantPanelSlot
        visible={assistantShown}
        sessionKey={assistantSessionKey(workspace.activeId, workspace.title, mode, kind)}
        mode={kind === 'note' ? 'note' : mode}
        fileKind={kind === 'note' ? 'markdown' : 'nuvradoc'}
        title={view.title}
        editor={editor}
        presentation={slides.document}
        selectedSlide={selection.slide + 1}
        onFocusSlide={focusSlide}
        onPresentationReady={props.presentationReady}
        onOpenDeckStudio={() => workspace.activeId && slides.openDeckStudio(workspace.activeId)}
        onDockShownChange={props.onAiDockShownChange}
        vault={props.vault}
        adapter={adapter}
        applyHost={props.applyHost}
      />
      {slides.deckStudio && slides.deckStudio.documentId === workspace.activeId ? (
        <Suspense fallback={null}>
          <DeckStudioOverlay
            key={slides.deckStudio.documentId}
            sessionKey={slides.deckStudio.documentId}
            adapter={adapter}
            open={slides.deckStudio.open && showsSlides(mode)}
            title={view.title}
            presentation={slides.document}
            editsExisting={view.nativeDocument?.kind === 'presentation' && !!view.nativeDocument.extensions?.presentation}
            selectedSlide={selection.slide + 1}
            onDeckReady={props.presentationReady}
            onFocusSlide={focusSlide}
            onClose={slides.hideDeckStudio}
          />
        </Suspense>
      ) : null}
      <StatusBar
        status={props.status}
        backendReady={adapter.capabilities.isDesktop}
        savedPath={workspace.path}
        statistics={{ words: stats.words, characters: stats.characters, lines: stats.lines, pages: workspace.pageCount }}
        zoom={zoom}
        onZoomIn={() => setZoom((z) => stepZoom(z, 0.1))}
        onZoomOut={() => setZoom((z) => stepZoom(z, -0.1))}
        onZoomReset={() => setZoom(1)}
        cursor={{ line: stats.line, column: stats.column }}
        currentPage={stats.page}
        pageNumberStart={view.nativeDocument?.layout.pageNumberStart ?? 1}
        selection={stats.selection}
        paragraphs={stats.paragraphs}
        pagesPending={stats.pagesPending}
        countsPending={stats.countsPending}
        onGoToPage={(page) => {
          const dom = editors.editorRef.current?.view.dom;
          if (dom) scrollToPage(dom, page);
        }}
      />
      {pageSetup && view.nativeDocument ? (
        <PageSetupDialog
          open
          layout={view.nativeDocument.layout}
          section={pageSetup}
          onClose={() => setPageSetup(null)}
          onSave={(save) => {
            const { update, activeTarget } = pageSetupUpdate(view.nativeDocument!.layout, save);
            flows.updatePageLayout(update);
            setPageSetup(null);
            if (activeTarget) setChromeTarget(activeTarget);
          }}
        />
      ) : null}
    </>
  );
}
