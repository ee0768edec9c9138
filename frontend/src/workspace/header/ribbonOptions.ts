// What the document header offers: ribbon tabs, view modes, the save and
// export menu per view, and the option lists of the ribbons.
import type { SaveFormat } from '../flows/documentFlows';

export type ViewMode = 'document' | 'index' | 'presentation' | 'split';
export type ContentKind = 'document' | 'note';
export type RibbonTab = 'inicio' | 'insertar' | 'disposicion' | 'diseno';

export const FONT_SIZES = [10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 40, 48, 56, 64, 72, 84, 96, 120, 144, 180, 240] as const;

export type BlockType = 'paragraph' | 'heading1' | 'heading2' | 'heading3' | 'bulletList' | 'orderedList';
export const BLOCK_TYPES: { id: BlockType; label: string }[] = [
  { id: 'paragraph', label: 'Párrafo' },
  { id: 'heading1', label: 'Título 1' },
  { id: 'heading2', label: 'Título 2' },
  { id: 'heading3', label: 'Título 3' },
  { id: 'bulletList', label: 'Viñetas' },
  { id: 'orderedList', label: 'Numerada' },
];

export const TEXT_CASE_PLACEHOLDER = 'Aa';
export const TEXT_CASES: { id: string; label: string }[] = [
  { id: 'sentence', label: 'Oración' },
  { id: 'lower', label: 'minúsculas' },
  { id: 'upper', label: 'MAYÚSCULAS' },
  { id: 'capitalize', label: 'Capitalizar cada palabra' },
  { id: 'toggle', label: 'iNVERTIR cASE' },
];

// '' stands for no line height of its own ("Auto").
export const LINE_HEIGHTS = ['', '1', '1.15', '1.5', '2', '2.5', '3'] as const;
export const lineHeightLabel = (value: string) => (value ? value : 'Auto');

export const isPresentationView = (view: ViewMode) => view === 'presentation' || view === 'split';

const RIBBON_TABS: { id: RibbonTab; label: string }[] = [
  { id: 'inicio', label: 'Inicio' },
  { id: 'insertar', label: 'Insertar' },
  { id: 'disposicion', label: 'Disposición' },
  { id: 'diseno', label: 'Diseño' },
];

export function ribbonTabs(kind: ContentKind, view: ViewMode): { id: RibbonTab; label: string }[] {
  const slides = isPresentationView(view);
  return RIBBON_TABS.filter((tab) => {
    if (tab.id === 'disposicion') return kind !== 'note' && !slides;
    if (tab.id === 'diseno') return slides;
    return true;
  });
}

// The tab to show: the chosen one while it is offered, else the first.
export function shownRibbonTab(chosen: RibbonTab, kind: ContentKind, view: ViewMode): RibbonTab {
  const offered = ribbonTabs(kind, view);
  return offered.some((tab) => tab.id === chosen) ? chosen : offered[0].id;
}

export const VIEW_MODES: { id: ViewMode; label: string; description: string }[] = [
  { id: 'document', label: 'Documento', description: 'Edición por páginas' },
  { id: 'index', label: 'Índice', description: 'Estructura y navegación' },
  { id: 'presentation', label: 'Presentación', description: 'Slides con componentes interactivos' },
  { id: 'split', label: 'Dividido', description: 'Editor y presentación en paralelo' },
];

export const viewModesFor = (kind: ContentKind) => (kind === 'note' ? VIEW_MODES.filter((mode) => mode.id === 'document') : VIEW_MODES);

export interface SaveMenuEntry {
  format: SaveFormat;
  name: string;
  description: string;
  shortcut?: string;
  primary?: boolean;
}

const SAVE_ENTRIES: (SaveMenuEntry & { offered(kind: ContentKind, slides: boolean): boolean })[] = [
  { format: 'native', name: 'Guardar', description: 'Mantén el archivo editable en Nuvra.', shortcut: 'Ctrl+S', primary: true, offered: () => true },
  { format: 'native-as', name: 'Guardar como Nuvra', description: 'Crea una copia en una nueva ubicación.', shortcut: 'Mayús+Ctrl+S', offered: () => true },
  { format: 'markdown-as', name: 'Exportar Markdown', description: 'Contenido portable y editable.', shortcut: 'Alt+Ctrl+S', offered: (kind) => kind === 'note' },
  { format: 'docx-as', name: 'Exportar DOCX', description: 'Documento compatible con Microsoft Word.', offered: (_kind, slides) => !slides },
  { format: 'pptx-as', name: 'Exportar PPTX', description: 'Presentación compatible con PowerPoint.', shortcut: 'Mayús+Ctrl+P', offered: (_kind, slides) => slides },
  { format: 'pdf', name: 'Exportar PDF', description: 'Copia fiel lista para compartir o imprimir.', shortcut: 'Ctrl+P', offered: () => true },
];

export function saveMenuEntries(kind: ContentKind, view: ViewMode): SaveMenuEntry[] {
  const slides = isPresentationView(view);
  return SAVE_ENTRIES.filter((entry) => entry.offered(kind, slides)).map(({ offered: _offered, ...entry }) => entry);
}

export const saveMenuEyebrow = (view: ViewMode) => (isPresentationView(view) ? 'Exportar presentación' : 'Guardar y exportar');
export const SAVE_MENU_TITLE = 'Elige el formato';

export const IMAGE_WRAPS: { wrap: string; label: string; icon: string }[] = [
  { wrap: 'inline', label: 'En línea', icon: '↔' },
  { wrap: 'square', label: 'Cuadrado', icon: '▢' },
  { wrap: 'tight', label: 'Estrecho', icon: '⊟' },
  { wrap: 'through', label: 'Transparente', icon: '⊠' },
  { wrap: 'top-bottom', label: 'Arriba/Abajo', icon: '▭' },
  { wrap: 'behind', label: 'Detrás', icon: '⤵' },
  { wrap: 'in-front', label: 'Delante', icon: '⤴' },
];
