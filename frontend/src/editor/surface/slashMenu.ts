// The "/" insertion menu: its entries per view mode and the command each runs.
import type { Editor } from '@tiptap/core';
import type { ViewMode } from './surfaceModel';

export const SLASH_MENU_LABEL = 'Comandos de insercion';

export type SlashCommandId =
  | 'slide-title'
  | 'slide-subtitle'
  | 'slide-break'
  | 'paragraph'
  | 'heading-1'
  | 'heading-2'
  | 'heading-3'
  | 'bullet-list'
  | 'ordered-list'
  | 'table'
  | 'page-break';

export interface SlashEntry {
  id: SlashCommandId;
  label: string;
  description: string;
}

const SLIDE_ENTRIES: SlashEntry[] = [
  { id: 'slide-title', label: 'Titulo de slide', description: 'Crea un titulo que el renderer usara como slide.' },
  { id: 'slide-subtitle', label: 'Subtitulo de slide', description: 'Crea un subtitulo para la slide actual.' },
  { id: 'slide-break', label: 'Nueva slide', description: 'Inserta un separador de slide.' },
];

const COMMON_ENTRIES: SlashEntry[] = [
  { id: 'paragraph', label: 'Parrafo', description: 'Inserta texto normal.' },
  { id: 'heading-1', label: 'Titulo 1', description: 'Convierte el bloque actual en encabezado principal.' },
  { id: 'heading-2', label: 'Titulo 2', description: 'Convierte el bloque actual en subtitulo o encabezado secundario.' },
  { id: 'heading-3', label: 'Titulo 3', description: 'Convierte el bloque actual en encabezado terciario.' },
  { id: 'bullet-list', label: 'Viñetas', description: 'Convierte el bloque actual en una lista con viñetas.' },
  { id: 'ordered-list', label: 'Lista numerada', description: 'Convierte el bloque actual en una lista numerada.' },
  { id: 'table', label: 'Tabla', description: 'Inserta una tabla 3x3.' },
];

const PAGE_BREAK_ENTRY: SlashEntry = { id: 'page-break', label: 'Salto de pagina', description: 'Crea una nueva pagina.' };

export function slashMenuEntries(viewMode: ViewMode): SlashEntry[] {
  const slides = viewMode === 'presentation' || viewMode === 'split';
  return [...(slides ? SLIDE_ENTRIES : []), ...COMMON_ENTRIES, ...(slides ? [] : [PAGE_BREAK_ENTRY])];
}

export interface SlashKey {
  key: string;
  shiftKey?: boolean;
  metaKey?: boolean;
  ctrlKey?: boolean;
  altKey?: boolean;
}

// A "/" typed with a modifier is the character itself.
export function opensSlashMenu(e: SlashKey): boolean {
  return e.key === '/' && !e.shiftKey && !e.metaKey && !e.ctrlKey && !e.altKey;
}

export function runSlashCommand(editor: Editor, id: SlashCommandId): boolean {
  const chain = editor.chain().focus();
  switch (id) {
    case 'slide-title':
      return chain.insertContent({ type: 'heading', attrs: { level: 1 } }).run();
    case 'slide-subtitle':
      return chain.insertContent({ type: 'heading', attrs: { level: 2 } }).run();
    case 'slide-break':
    case 'page-break':
      return chain.insertPageBreak().run();
    case 'paragraph':
      return chain.setParagraph().run();
    case 'heading-1':
      return chain.toggleHeading({ level: 1 }).run();
    case 'heading-2':
      return chain.toggleHeading({ level: 2 }).run();
    case 'heading-3':
      return chain.toggleHeading({ level: 3 }).run();
    case 'bullet-list':
      return chain.toggleBulletList().run();
    case 'ordered-list':
      return chain.toggleOrderedList().run();
    case 'table':
      return chain.insertTable({ rows: 3, cols: 3, withHeaderRow: true }).run();
  }
}
