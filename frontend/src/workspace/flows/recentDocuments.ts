// The recent-documents list kept in web storage under "nuvra-recent-documents"
// (and the pinned paths beside it): reading with repair, adding, removing and
// the start-up refresh. The home screen and the document flows share it.
import type { FileInfo } from '../../platform/types';
import { fileNameOf } from './openDocuments';
import { fileKindOf } from '../../document/documentKinds';

// Only reading and writing are needed, so small stand-ins serve in tests.
export type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

export interface RecentDocument {
  path: string;
  title: string;
  kind: string;
  openedAt: string;
  size?: number;
  modifiedAt?: string;
}

export const RECENT_STORAGE_KEY = 'nuvra-recent-documents';
export const PINNED_STORAGE_KEY = 'nuvra-pinned-recent-documents';
export const RECENT_LIMIT = 12;

export function defaultStorage(): Storage | undefined {
  try {
    return typeof window === 'undefined' ? undefined : window.localStorage;
  } catch {
    return undefined;
  }
}

export function readJson(storage: Storage | undefined, key: string): unknown {
  try {
    const text = storage?.getItem(key);
    return text ? JSON.parse(text) : undefined;
  } catch {
    return undefined;
  }
}

export function writeJson(storage: Storage | undefined, key: string, value: unknown): void {
  try {
    storage?.setItem(key, JSON.stringify(value));
  } catch {
    // Storage full or blocked: the list lives on in memory for this session.
  }
}

const nonEmpty = (value: unknown): value is string => typeof value === 'string' && value !== '';


export function parseRecentDocuments(value: unknown): RecentDocument[] {
  if (!Array.isArray(value)) return [];
  const entries: RecentDocument[] = [];
  for (const item of value) {
    if (!item || typeof item !== 'object') continue;
    const raw = item as Record<string, unknown>;
    if (!nonEmpty(raw.path) || !nonEmpty(raw.title) || !nonEmpty(raw.openedAt)) continue;
    const entry: RecentDocument = { path: raw.path, title: raw.title, kind: typeof raw.kind === 'string' ? raw.kind : '', openedAt: raw.openedAt };
    if (typeof raw.size === 'number' && Number.isFinite(raw.size)) entry.size = raw.size;
    if (typeof raw.modifiedAt === 'string') entry.modifiedAt = raw.modifiedAt;
    entries.push(entry);
  }
  return entries.slice(0, RECENT_LIMIT);
}

export const loadRecentDocuments = (storage = defaultStorage()) => parseRecentDocuments(readJson(storage, RECENT_STORAGE_KEY));
export const storeRecentDocuments = (entries: RecentDocument[], storage = defaultStorage()) => writeJson(storage, RECENT_STORAGE_KEY, entries.slice(0, RECENT_LIMIT));

// File name of a path without its extension; "Documento" when nothing is left.
export const fileNameOfPath = fileNameOf;

export const isNativeFilePath = (path: string) => fileKindOf(path)?.kind === 'native';

export function addRecentDocument(entries: RecentDocument[], entry: { path: string; title?: string; kind: string }, now: Date = new Date()): RecentDocument[] {
  if (!entry.path) return entries;
  const title = entry.title?.trim() || fileNameOfPath(entry.path);
  const added: RecentDocument = { path: entry.path, title, kind: entry.kind, openedAt: now.toISOString() };
  return [added, ...entries.filter((item) => item.path !== entry.path)].slice(0, RECENT_LIMIT);
}

export const removeRecentDocument = (entries: RecentDocument[], path: string) => entries.filter((item) => item.path !== path);

// Drops entries whose file is gone and refreshes size and date of the rest;
// an entry whose query fails is kept as it was.
export async function refreshRecentDocuments(entries: RecentDocument[], getFileInfo: (path: string) => Promise<FileInfo>): Promise<RecentDocument[]> {
  const checked = await Promise.all(
    entries.map(async (entry): Promise<RecentDocument | null> => {
      try {
        const info = await getFileInfo(entry.path);
        if (!info.exists) return null;
        return { ...entry, size: info.size, modifiedAt: info.modifiedAt };
      } catch {
        return entry;
      }
    }),
  );
  return checked.filter((entry): entry is RecentDocument => entry !== null);
}

// Storage-bound forms for the document flows.
export const readRecentDocuments = (storage: Storage | undefined = defaultStorage()) => loadRecentDocuments(storage);
export function writeRecentDocuments(list: readonly RecentDocument[], storage: Storage | undefined = defaultStorage()): RecentDocument[] {
  const kept = list.slice(0, RECENT_LIMIT);
  storeRecentDocuments(kept, storage);
  return kept;
}
export const withRecentDocument = (list: readonly RecentDocument[], entry: { path: string; title?: string; kind: string }, now: Date = new Date()) =>
  addRecentDocument([...list], entry, now);
