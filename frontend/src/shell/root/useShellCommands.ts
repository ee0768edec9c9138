// The shell's commands from the keyboard and from the window's menu, as
// commands.ts reads them, run against the active document.
import { useCallback, useEffect, type Dispatch, type RefObject, type SetStateAction } from 'react';
import type { DiagramExportFormat } from '../../diagram/diagramExport';
import type { WorkspaceDocumentKind } from '../../document/documentKinds';
import type { PlatformAdapter } from '../../platform/types';
import type { OpenDocument } from '../../workspace/flows/openDocuments';
import type { useDocumentWorkspace } from '../../workspace/flows/useDocumentWorkspace';
import type { PageSetupSection } from '../../workspace/setup/pageSetup';
import { menuCommand, MENU_ACTION_EVENT, shortcutCommand, SPREADSHEET_FIND_EVENT, SPREADSHEET_NOT_AVAILABLE, type ShellCommand } from './commands';
import { FIRST_SLIDE, settingsScreen, SHORTCUTS_TEXT, type Screen, type SlideSelection, type ViewMode } from './shellState';

// What the commands read of the shell as of its last render.
export interface CommandView {
  kind: WorkspaceDocumentKind | null;
  mode: ViewMode;
  screen: Screen;
  active: OpenDocument | undefined;
}

export interface ShellCommandOptions {
  adapter: Pick<PlatformAdapter, 'capabilities' | 'on'>;
  flows: ReturnType<typeof useDocumentWorkspace>['flows'];
  latest: RefObject<CommandView>;
  diagramExport: RefObject<((format: DiagramExportFormat) => void) | null>;
  setStatus(text: string): void;
  toggleRulers(): void;
  travelSlides(direction: 'undo' | 'redo'): void;
  convertToPresentation(): Promise<void>;
  goHome(): void;
  setFind: Dispatch<SetStateAction<{ replacing: boolean } | null>>;
  setSelection: Dispatch<SetStateAction<SlideSelection>>;
  // Shows the slides full screen from the one at `index`.
  present(index: number): void;
  setPageSetup: Dispatch<SetStateAction<PageSetupSection | null>>;
  setScreen: Dispatch<SetStateAction<Screen>>;
}

export function useShellCommands({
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
  present,
  setPageSetup,
  setScreen,
}: ShellCommandOptions) {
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
            present(0);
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
    // `present` is made anew each render but only calls what stays the same.
    [latest, diagramExport, flows, setStatus, toggleRulers, travelSlides, convertToPresentation, goHome, setFind, setSelection, setPageSetup, setScreen],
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
  }, [latest, run]);

  useEffect(() => {
    if (!adapter.capabilities.nativeEvents) return;
    return adapter.on(MENU_ACTION_EVENT, (id) => {
      const command = menuCommand(id, latest.current.screen.name === 'editor' ? latest.current.kind : null);
      if (command) run(command);
    });
  }, [adapter, latest, run]);
}
