// The pinned paths and the texts the home screen shows for recent documents;
// the list itself lives with the document flows.
import {
  defaultStorage,
  readJson,
  writeJson,
  PINNED_STORAGE_KEY,
  type RecentDocument,
} from '../../workspace/flows/recentDocuments';
import { fileName } from '../../platform/paths';

export {
  RECENT_STORAGE_KEY,
  PINNED_STORAGE_KEY,
  RECENT_LIMIT,
  parseRecentDocuments,
  loadRecentDocuments,
  storeRecentDocuments,
  fileNameOfPath,
  isNativeFilePath,
  addRecentDocument,
  removeRecentDocument,
  refreshRecentDocuments,
  type RecentDocument,
} from '../../workspace/flows/recentDocuments';

export type EntryKind = 'note' | 'document' | 'presentation' | 'spreadsheet' | 'diagram' | 'pdf';
export const HOME_RECENT_ROWS = 8;

export function parsePinnedPaths(value: unknown): string[] {
  if (!Array.isArray(value) || !value.every((item) => typeof item === 'string')) return [];
  return [...new Set(value as string[])];
}

export const loadPinnedPaths = (storage = defaultStorage()) => parsePinnedPaths(readJson(storage, PINNED_STORAGE_KEY));
export const storePinnedPaths = (paths: string[], storage = defaultStorage()) => writeJson(storage, PINNED_STORAGE_KEY, paths);

export const togglePinnedPath = (paths: string[], path: string) => (paths.includes(path) ? paths.filter((item) => item !== path) : [...paths, path]);

export function entryKind(entry: { kind?: string; path: string }): EntryKind | string {
  if (entry.kind) return entry.kind;
  const path = entry.path.toLowerCase();
  if (path.endsWith('.pdf')) return 'pdf';
  if (path.endsWith('.md')) return 'note';
  if (path.endsWith('.excalidraw')) return 'diagram';
  if (path.endsWith('.xlsx') || path.endsWith('.ods')) return 'spreadsheet';
  return 'document';
}

// Search keeps entries whose "<title> <path>" contains the text; pinned
// entries lead, then the most recently opened.
export function visibleRecentDocuments(entries: RecentDocument[], search: string, pinned: string[]): RecentDocument[] {
  const needle = search.trim().toLowerCase();
  const pins = new Set(pinned);
  const opened = (entry: RecentDocument) => {
    const time = Date.parse(entry.openedAt);
    return Number.isNaN(time) ? -Infinity : time;
  };
  return entries
    .filter((entry) => !needle || `${entry.title} ${entry.path}`.toLowerCase().includes(needle))
    .map((entry, index) => ({ entry, index }))
    .sort((a, b) => Number(pins.has(b.entry.path)) - Number(pins.has(a.entry.path)) || opened(b.entry) - opened(a.entry) || a.index - b.index)
    .slice(0, HOME_RECENT_ROWS)
    .map(({ entry }) => entry);
}

export function rowTitle(entry: { title?: string; path: string }): string {
  if (entry.title?.trim()) return entry.title;
  if (!entry.path) return 'Sin guardar';
  return fileName(entry.path) || 'Sin guardar';
}

const shortDate = new Intl.DateTimeFormat('es-MX', { day: 'numeric', month: 'short' });

export function relativeTime(openedAt: string, now: Date = new Date()): string {
  const time = Date.parse(openedAt);
  if (Number.isNaN(time)) return 'Sin fecha';
  const minutes = Math.floor(Math.max(0, now.getTime() - time) / 60000);
  if (minutes < 1) return 'Ahora';
  if (minutes < 60) return `Hace ${minutes} min`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `Hace ${hours} h`;
  const days = Math.floor(hours / 24);
  if (days === 1) return 'Ayer';
  if (days < 7) return `Hace ${days} días`;
  return shortDate.format(new Date(time));
}

export function formatSize(size: number): string {
  if (size < 1024) return `${size} B`;
  if (size < 1024 * 1024) return `${Math.round(size / 1024)} KB`;
  return `${(size / (1024 * 1024)).toFixed(1)} MB`;
}

export function rowDetail(entry: RecentDocument, now: Date = new Date()): string {
  const when = relativeTime(entry.openedAt, now);
  return typeof entry.size === 'number' && entry.size >= 0 ? `${when} · ${formatSize(entry.size)}` : when;
}

export function greeting(hour: number): string {
  if (hour < 6) return 'Buenas noches';
  if (hour < 12) return 'Buenos días';
  if (hour < 19) return 'Buenas tardes';
  return 'Buenas noches';
}

const DROPPABLE = ['.nuvradoc', '.docx', '.md', '.pdf'];
export const isDroppableFile = (name: string) => DROPPABLE.some((ending) => name.toLowerCase().endsWith(ending));

// Where the row menu opens, kept clear of the window's right and bottom edges.
export function rowMenuPosition(
  anchor: { kind: 'pointer'; x: number; y: number } | { kind: 'button'; right: number; bottom: number },
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const left = anchor.kind === 'pointer' ? anchor.x : anchor.right - 190;
  const top = anchor.kind === 'pointer' ? anchor.y : anchor.bottom + 6;
  return { left: Math.max(0, Math.min(left, viewport.width - 210)), top: Math.max(0, Math.min(top, viewport.height - 142)) };
}
