// The recent-documents list kept in web storage under "nuvra-recent-documents".
import type { FileInfo } from '../../platform/types';
import { fileNameOf } from './openDocuments';

export const RECENT_DOCUMENTS_KEY = 'nuvra-recent-documents';
export const MAX_RECENT_DOCUMENTS = 12;

export interface RecentDocument {
  path: string;
  title: string;
  kind: string;
  openedAt: string;
  size?: number;
  modifiedAt?: string;
}

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

function defaultStorage(): Storage | undefined {
  try {
    return typeof localStorage === 'undefined' ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

const isText = (value: unknown): value is string => typeof value === 'string' && value !== '';

export function readRecentDocuments(storage: Storage | undefined = defaultStorage()): RecentDocument[] {
  try {
    const value: unknown = JSON.parse(storage?.getItem(RECENT_DOCUMENTS_KEY) ?? '[]');
    if (!Array.isArray(value)) return [];
    return value
      .filter((entry): entry is RecentDocument => !!entry && typeof entry === 'object' && isText(entry.path) && isText(entry.title) && isText(entry.openedAt))
      .slice(0, MAX_RECENT_DOCUMENTS);
  } catch {
    return [];
  }
}

export function writeRecentDocuments(list: readonly RecentDocument[], storage: Storage | undefined = defaultStorage()): RecentDocument[] {
  const kept = list.slice(0, MAX_RECENT_DOCUMENTS);
  try {
    storage?.setItem(RECENT_DOCUMENTS_KEY, JSON.stringify(kept));
  } catch {
    // A full or blocked storage only loses the list, never the document.
  }
  return kept;
}

export function withRecentDocument(list: readonly RecentDocument[], entry: { path: string; title?: string; kind: string }, now: Date = new Date()): RecentDocument[] {
  const first: RecentDocument = { path: entry.path, title: entry.title?.trim() || fileNameOf(entry.path), kind: entry.kind, openedAt: now.toISOString() };
  return [first, ...list.filter((other) => other.path !== entry.path)].slice(0, MAX_RECENT_DOCUMENTS);
}

// Adds the entry to the stored list and returns the new list.
export function addRecentDocument(entry: { path: string; title?: string; kind: string }, storage: Storage | undefined = defaultStorage(), now: Date = new Date()): RecentDocument[] {
  return writeRecentDocuments(withRecentDocument(readRecentDocuments(storage), entry, now), storage);
}

export function removeRecentDocument(path: string, storage: Storage | undefined = defaultStorage()): RecentDocument[] {
  return writeRecentDocuments(readRecentDocuments(storage).filter((entry) => entry.path !== path), storage);
}

// Drops entries whose file is gone; a failed query leaves the entry as it was.
export async function refreshRecentDocuments(list: readonly RecentDocument[], getFileInfo: (path: string) => Promise<FileInfo>): Promise<RecentDocument[]> {
  const checked = await Promise.all(
    list.map(async (entry): Promise<RecentDocument | null> => {
      try {
        const info = await getFileInfo(entry.path);
        if (!info?.exists) return null;
        return { ...entry, size: info.size, modifiedAt: info.modifiedAt };
      } catch {
        return entry;
      }
    }),
  );
  return checked.filter((entry): entry is RecentDocument => entry !== null);
}
