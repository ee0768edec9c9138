// The workspace's own tables: tool buttons, canvas swatches per theme and
// the shortcuts the help dialog lists.
export type DiagramToolType = 'selection' | 'hand' | 'rectangle' | 'diamond' | 'ellipse' | 'arrow' | 'line' | 'freedraw' | 'text' | 'image' | 'eraser';

export interface DiagramTool {
  type: DiagramToolType;
  label: string;
}

export const TOOL_GROUPS: readonly (readonly DiagramTool[])[] = [
  [
    { type: 'selection', label: 'Seleccionar (1)' },
    { type: 'hand', label: 'Mover lienzo (H)' },
  ],
  [
    { type: 'rectangle', label: 'Rectángulo (2)' },
    { type: 'diamond', label: 'Decisión (3)' },
    { type: 'ellipse', label: 'Círculo (4)' },
    { type: 'arrow', label: 'Conector (5)' },
    { type: 'line', label: 'Línea (6)' },
  ],
  [
    { type: 'freedraw', label: 'Dibujar (7)' },
    { type: 'text', label: 'Texto (8)' },
    { type: 'image', label: 'Insertar imagen (9)' },
    { type: 'eraser', label: 'Borrador (0)' },
  ],
];

export const CANVAS_SWATCHES = {
  light: ['#ffffff', '#f8f9fc', '#f3f6fb', '#fffbea', '#fff7f5'],
  dark: ['#121417', '#171a1f', '#101722', '#1d1a11', '#1e1516'],
} as const;

export type DiagramTheme = keyof typeof CANVAS_SWATCHES;

export function sameColour(a: string, b: string): boolean {
  return a.toLowerCase() === b.toLowerCase();
}

// The background a scene opens with: its own when it names one.
export function initialBackground(scene: unknown, theme: DiagramTheme): string {
  const appState = scene && typeof scene === 'object' ? (scene as { appState?: unknown }).appState : undefined;
  const colour = appState && typeof appState === 'object' ? (appState as { viewBackgroundColor?: unknown }).viewBackgroundColor : undefined;
  return typeof colour === 'string' ? colour : CANVAS_SWATCHES[theme][0];
}

// The stored scene as the engine's initial data; anything unreadable opens
// an empty canvas.
export function parseScene(text: string): { elements: unknown[]; appState: Record<string, unknown>; files: Record<string, unknown> } | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const scene = value as { elements?: unknown; appState?: unknown; files?: unknown };
  const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);
  return {
    elements: Array.isArray(scene.elements) ? scene.elements : [],
    appState: isRecord(scene.appState) ? scene.appState : {},
    files: isRecord(scene.files) ? scene.files : {},
  };
}

export const HELP_GROUPS: readonly { title: string; shortcuts: readonly [string, string][] }[] = [
  {
    title: 'Herramientas',
    shortcuts: [
      ['Seleccionar', '1 o V'],
      ['Mover el lienzo', 'H o Espacio'],
      ['Rectángulo', '2 o R'],
      ['Decisión', '3 o D'],
      ['Círculo', '4 u O'],
      ['Conector', '5 o A'],
      ['Línea', '6 o L'],
      ['Dibujar', '7 o P'],
      ['Texto', '8 o T'],
      ['Insertar imagen', '9'],
      ['Borrador', '0 o E'],
    ],
  },
  {
    title: 'Edición y vista',
    shortcuts: [
      ['Deshacer', 'Ctrl+Z'],
      ['Rehacer', 'Mayús+Ctrl+Z'],
      ['Buscar en el lienzo', 'Ctrl+F'],
      ['Seleccionar todo', 'Ctrl+A'],
      ['Duplicar selección', 'Ctrl+D'],
      ['Eliminar', '⌫'],
      ['Acercar', '+'],
      ['Alejar', '−'],
      ['Restablecer zoom', 'Ctrl+0'],
      ['Mantener herramienta activa', 'Q'],
    ],
  },
];

// F1 or "?" outside text fields opens the help dialog.
export function opensHelp(key: string, target: EventTarget | null): boolean {
  if (key !== 'F1' && key !== '?') return false;
  const element = target instanceof Element ? target : null;
  if (!element) return true;
  if (element.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"]')) return false;
  return true;
}

// The engine's library button, by its accessible name or its text.
export function isLibraryControl(element: Element): boolean {
  const name = (element.getAttribute('aria-label') ?? element.getAttribute('title') ?? '').trim();
  const text = (element.textContent ?? '').trim();
  return [name, text, `${name}${text}`, `${name} ${text}`].some((candidate) => {
    const word = candidate.trim().toLowerCase();
    return word === 'library' || word === 'biblioteca';
  });
}
