// Keyboard shortcuts and desktop menu actions, both turned into one set of
// shell commands so the two stay in step.
import type { SaveFormat } from '../../workspace/flows/documentFlows';
import type { DiagramExportFormat } from '../../diagram/diagramExport';
import type { WorkspaceDocumentKind } from '../../document/documentKinds';
import type { ViewMode } from './shellState';

export type ShellCommand =
  | { type: 'save'; format: SaveFormat }
  // A diagram has no pages of text: its exports are the diagram screen's own.
  | { type: 'diagram-export'; format: DiagramExportFormat }
  | { type: 'new'; kind: 'document' | 'spreadsheet' }
  | { type: 'open' }
  | { type: 'find' }
  | { type: 'spreadsheet-find' }
  | { type: 'replace' }
  | { type: 'not-available' }
  | { type: 'toggle-rulers' }
  | { type: 'slide-undo' }
  | { type: 'slide-redo' }
  | { type: 'convert-to-presentation' }
  | { type: 'present' }
  | { type: 'page-setup' }
  | { type: 'home' }
  | { type: 'keyboard-shortcuts' }
  | { type: 'check-updates' };

export const SPREADSHEET_NOT_AVAILABLE = 'Esa acción todavía no está disponible en Nuvra Sheets.';
export const SPREADSHEET_FIND_EVENT = 'nuvra:spreadsheet-find';
export const MENU_ACTION_EVENT = 'nuvra:menu-action';

export interface CommandContext {
  kind: WorkspaceDocumentKind | null;
  editorShown: boolean;
  viewMode: ViewMode;
  // The key press happened inside the presentation pane.
  inPresentationPane: boolean;
}

export interface KeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

const DIAGRAM_PDF: ShellCommand = { type: 'diagram-export', format: 'pdf' };

const findFor = (kind: WorkspaceDocumentKind | null): ShellCommand => (kind === 'spreadsheet' ? { type: 'spreadsheet-find' } : { type: 'find' });

// The command of a key press, or null when the shell leaves it alone.
export function shortcutCommand(press: KeyPress, context: CommandContext): ShellCommand | null {
  if (!press.metaKey && !press.ctrlKey) return null;
  const key = press.key.toLowerCase();
  const sheet = context.kind === 'spreadsheet';
  if (context.inPresentationPane && (context.viewMode === 'presentation' || context.viewMode === 'split')) {
    if (key === 'z') return press.shiftKey ? { type: 'slide-redo' } : { type: 'slide-undo' };
    if (key === 'y' && !press.altKey) return { type: 'slide-redo' };
  }
  switch (key) {
    case 's':
      if (!press.shiftKey) return { type: 'save', format: 'native' };
      return { type: 'save', format: sheet || context.kind === 'diagram' ? 'native-as' : 'docx-as' };
    case 'n':
      return { type: 'new', kind: sheet ? 'spreadsheet' : 'document' };
    case 'o':
      return { type: 'open' };
    case 'f':
      return press.shiftKey ? null : findFor(context.kind);
    case 'h':
      return sheet ? { type: 'not-available' } : { type: 'replace' };
    case 'p':
      if (sheet) return { type: 'not-available' };
      if (press.shiftKey) return { type: 'save', format: 'pptx-as' };
      return context.kind === 'diagram' ? DIAGRAM_PDF : { type: 'save', format: 'pdf' };
    case 'r':
      return context.editorShown ? { type: 'toggle-rulers' } : null;
    default:
      return null;
  }
}

const MENU: Record<string, ShellCommand> = {
  'new-document': { type: 'new', kind: 'document' },
  'open-document': { type: 'open' },
  save: { type: 'save', format: 'native' },
  'save-as': { type: 'save', format: 'native-as' },
  'export-pdf': { type: 'save', format: 'pdf' },
  'export-docx': { type: 'save', format: 'docx-as' },
  'export-pptx': { type: 'save', format: 'pptx-as' },
  'convert-to-presentation': { type: 'convert-to-presentation' },
  present: { type: 'present' },
  'page-setup': { type: 'page-setup' },
  home: { type: 'home' },
  replace: { type: 'replace' },
  'toggle-rulers': { type: 'toggle-rulers' },
  'keyboard-shortcuts': { type: 'keyboard-shortcuts' },
  'check-updates': { type: 'check-updates' },
};

// The command of a menu action id; unknown ids give null.
export function menuCommand(id: unknown, kind: WorkspaceDocumentKind | null): ShellCommand | null {
  if (typeof id !== 'string') return null;
  if (id === 'find') return findFor(kind);
  if (id === 'export-pdf' && kind === 'diagram') return DIAGRAM_PDF;
  return Object.hasOwn(MENU, id) ? MENU[id] : null;
}
