// Workspace preferences kept in web storage, the editor's font list and the
// status bar's texts and zoom steps.
import type { PlatformAdapter } from '../../platform/types';
import type { Theme } from '../../ui/theme';
import { rawMessage } from '../../platform/userErrors';

export const THEME_KEY = 'nuvra-theme';
export const SHOW_RULERS_KEY = 'nuvra-show-rulers';
const CONTENT_KEY = 'nuvra-content';
export const CONTENT_WRITE_DELAY_MS = 1500;

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

function pageStorage(): Storage | undefined {
  try {
    return typeof localStorage === 'undefined' ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

function read(storage: Storage | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function write(storage: Storage | undefined, key: string, value: string) {
  try {
    storage?.setItem(key, value);
  } catch {
    // A full or blocked storage only loses the preference.
  }
}

const systemPrefersDark = (): boolean | undefined =>
  typeof window === 'undefined' ? undefined : !!window.matchMedia?.('(prefers-color-scheme: dark)').matches;

export function readTheme(storage: Storage | undefined = pageStorage(), prefersDark: () => boolean | undefined = systemPrefersDark): Theme {
  const stored = read(storage, THEME_KEY);
  if (stored === 'light' || stored === 'dark') return stored;
  const dark = prefersDark();
  if (dark === undefined) return 'dark';
  return dark ? 'dark' : 'light';
}

export function writeTheme(theme: Theme, storage: Storage | undefined = pageStorage(), root: HTMLElement | undefined = typeof document === 'undefined' ? undefined : document.documentElement) {
  write(storage, THEME_KEY, theme);
  root?.setAttribute('data-theme', theme);
}

export const readShowRulers = (storage: Storage | undefined = pageStorage()) => read(storage, SHOW_RULERS_KEY) === 'true';
export const writeShowRulers = (on: boolean, storage: Storage | undefined = pageStorage()) => write(storage, SHOW_RULERS_KEY, on ? 'true' : 'false');

export const writeContent = (text: string, storage: Storage | undefined = pageStorage()) => write(storage, CONTENT_KEY, text);

// ---------- fonts ----------

export const DEFAULT_FONT = 'Nunito Sans';
export const DEFAULT_FONTS = [DEFAULT_FONT, 'Arial', 'Helvetica', 'Times New Roman', 'Georgia', 'Courier New', 'Verdana'];

export function fontListWith(families: readonly string[]): string[] {
  return [DEFAULT_FONT, ...families.filter((family) => family.toLowerCase() !== DEFAULT_FONT.toLowerCase())];
}

export interface FontListResult {
  fonts: string[];
  status: string;
}

// The installed families, or the default list with the failure as status.
export async function loadFontList(system: Pick<PlatformAdapter['system'], 'listInstalledFonts'>): Promise<FontListResult> {
  try {
    const fonts = fontListWith((await system.listInstalledFonts()) ?? []);
    return { fonts, status: `Tipografías cargadas: ${fonts.length}` };
  } catch (error) {
    return { fonts: DEFAULT_FONTS, status: rawMessage(error, 'No se pudieron cargar las tipografías del sistema.') };
  }
}

export const FONTS_LOADING = 'Cargando tipografías del sistema...';

// ---------- status bar ----------

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 2;

export function stepZoom(zoom: number, delta: number): number {
  const next = Math.round((zoom + delta) * 10) / 10;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, next));
}

// Without a count yet (a long document still opening) the last page reads "…".
export function pageIndicator(numberStart: number, currentPage: number, pageCount: number, pending = false) {
  const shown = Math.max(1, numberStart + currentPage - 1);
  const last = Math.max(shown, numberStart + pageCount - 1);
  return { shown, last, label: `Página ${shown} de ${pending ? '…' : last}`, title: `Ir a la página ${shown}` };
}

export function selectionSummary(words: number, characters: number): string {
  return `${words} ${words === 1 ? 'palabra' : 'palabras'}, ${characters} ${characters === 1 ? 'carácter' : 'caracteres'}`;
}

export function statusTooltip(path: string, backendReady: boolean): string {
  if (path) return `Última ruta: ${path}`;
  return backendReady ? 'Todavía no has guardado un archivo.' : 'Esperando la conexión con el backend de escritorio.';
}
