// What the Vault screen lists and how it labels it, kept apart from the screen.
import type { CorvelAttachment, CorvelNote } from '../corvelTypes';
import { fileStem } from '../../platform/paths';

export type VaultKind = 'pdf' | 'presentation' | 'spreadsheet' | 'document' | 'note';


export function attachmentOfNote(note: CorvelNote, attachments: readonly CorvelAttachment[]): CorvelAttachment | undefined {
  // An id that no longer resolves still leaves the workspace link to try.
  const byId = note.attachmentId ? attachments.find((item) => item.id === note.attachmentId) : undefined;
  if (byId) return byId;
  if (note.source?.workspaceId) return attachments.find((item) => item.sourceWorkspaceId === note.source!.workspaceId);
  if (note.attachmentId) return undefined;
  if (note.source) return undefined;
  const title = note.title.toLowerCase();
  return attachments.find((item) => item.subjectId === note.subjectId && fileStem(item.name).toLowerCase() === title);
}

export function kindOf(note: CorvelNote | undefined, attachment: CorvelAttachment | undefined): VaultKind {
  if (note?.source?.kind) return note.source.kind as VaultKind;
  const hint = (attachment?.detectedFormat || attachment?.mimeType || '').toLowerCase();
  if (hint.includes('pdf')) return 'pdf';
  if (['ppt', 'odp', 'presentation', 'slide'].some((part) => hint.includes(part))) return 'presentation';
  if (['xls', 'ods', 'csv', 'sheet'].some((part) => hint.includes(part))) return 'spreadsheet';
  if (['doc', 'odt', 'rtf', 'word'].some((part) => hint.includes(part))) return 'document';
  return 'note';
}

export function searchTokens(query: string): string[] {
  return query
    .toLowerCase()
    .split(/[^\p{L}\p{N}]+/u)
    .filter((token) => token.length > 2);
}

const newestFirst = (a: CorvelNote, b: CorvelNote) => (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0);

export const SEARCH_LIMIT = 6;

export function visibleNotes(notes: readonly CorvelNote[], filter: string, query: string): CorvelNote[] {
  const inFilter = notes.filter((note) => !filter || note.subjectId === filter);
  if (!query.trim()) return [...inFilter].sort(newestFirst);
  const tokens = searchTokens(query);
  const scored = inFilter
    .map((note) => {
      const text = `${note.title} ${note.tags.join(' ')} ${note.markdown}`.toLowerCase();
      return { note, score: tokens.filter((token) => text.includes(token)).length };
    })
    .filter((entry) => entry.score > 0)
    .sort((a, b) => b.score - a.score || newestFirst(a.note, b.note))
    .slice(0, SEARCH_LIMIT)
    .map((entry) => entry.note);
  return scored.sort(newestFirst);
}

export function filesWithoutText(notes: readonly CorvelNote[], attachments: readonly CorvelAttachment[], filter: string): CorvelAttachment[] {
  const owned = new Set(notes.map((note) => attachmentOfNote(note, attachments)?.id).filter(Boolean));
  return attachments.filter((item) => !owned.has(item.id) && (!filter || item.subjectId === filter));
}

export const counterText = (count: number, query: string) => `${count}${query.trim() ? ' resultados' : ' elementos en esta vista'}`;

export function cardDate(iso: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleDateString('es-MX', { day: 'numeric', month: 'short' });
}

const MIB = 1024 * 1024;

export function sizeText(bytes: number): string {
  if (bytes < MIB) return `${Math.round(bytes / 1024)} KB`;
  const mib = bytes / MIB;
  return `${mib >= 10 ? Math.round(mib) : mib.toFixed(1)} MB`;
}

export function wikiLinks(markdown: string): string[] {
  const links: string[] = [];
  for (const match of markdown.matchAll(/\[\[([^\]]*)\]\]/g)) {
    const target = match[1].trim();
    if (target && !links.includes(target)) links.push(target);
  }
  return links;
}

export function noteTitleOf(fileName: string): string {
  return fileStem(fileName);
}

const percent = (done: number, total: number) => (total > 0 ? Math.round((done / total) * 100) : 0);

export type VaultStage =
  | { stage: 'reading'; completedBytes: number; totalBytes: number }
  | { stage: 'extractingPdf'; completedPages: number; totalPages: number }
  | { stage: 'converting' | 'openingPdf' | 'indexing' | 'saving' | 'complete' };

export function progressText(progress: VaultStage): string {
  switch (progress.stage) {
    case 'reading':
      return `Leyendo archivo · ${sizeText(progress.completedBytes)} de ${sizeText(progress.totalBytes)} (${percent(progress.completedBytes, progress.totalBytes)}%)`;
    case 'extractingPdf':
      return `Extrayendo texto · página ${progress.completedPages} de ${progress.totalPages} (${percent(progress.completedPages, progress.totalPages)}%)`;
    case 'converting':
      return 'Convirtiendo a Markdown…';
    case 'openingPdf':
      return 'Abriendo PDF…';
    case 'indexing':
      return 'Indexando el contenido para Dozoziv IA…';
    case 'saving':
      return 'Guardando en tu Vault…';
    case 'complete':
      return 'Material listo para estudiar.';
  }
}

// Determinate value 0-100, or undefined for an indeterminate bar.
export function progressValue(progress: VaultStage): number | undefined {
  if (progress.stage === 'reading') return percent(progress.completedBytes, progress.totalBytes);
  if (progress.stage === 'extractingPdf') return percent(progress.completedPages, progress.totalPages);
  if (progress.stage === 'complete') return 100;
  return undefined;
}

export interface ImportedFileRecords {
  attachment: CorvelAttachment;
  note?: CorvelNote;
}

// What an import stores for a file: the attachment with the original, and a
// note when Markdown came out. `failure` stands for a pipeline that rejected.
export function importedRecords(
  file: File,
  subjectId: string,
  startedAt: string,
  outcome: { result: { markdown?: string; detectedFormat?: string; assetCount: number; error?: string } } | { failure: string },
  newId: (prefix: string) => string,
  note: { title: string; links: (markdown: string) => string[] } = { title: noteTitleOf(file.name), links: wikiLinks },
): ImportedFileRecords {
  const base: CorvelAttachment = {
    id: newId('attachment'),
    subjectId,
    name: file.name,
    mimeType: file.type || 'application/octet-stream',
    size: file.size,
    assetCount: 0,
    status: 'unreadable',
    createdAt: startedAt,
    original: file,
  };
  if ('failure' in outcome) return { attachment: { ...base, error: outcome.failure } };
  const { markdown, detectedFormat, assetCount, error } = outcome.result;
  const attachment: CorvelAttachment = { ...base, detectedFormat, markdown, assetCount, status: markdown ? 'converted' : 'unreadable', error };
  if (!markdown) return { attachment };
  return {
    attachment,
    note: {
      id: newId('note'),
      subjectId,
      attachmentId: attachment.id,
      title: note.title,
      markdown,
      tags: [],
      links: note.links(markdown),
      createdAt: startedAt,
      updatedAt: startedAt,
    },
  };
}
