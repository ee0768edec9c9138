// Entries of the index view: one per heading block, with the page it falls on.
import { paginateDocument } from '../../document/layoutModel';
import { formatPageNumber } from '../../document/pageGeometry';
import type { NativeDocument } from '../../document/types';
import { PAGE_GAP } from '../../editor/surface/surfaceModel';

export interface IndexEntry {
  id: string;
  level: number;
  text: string;
  page: string;
}

// Page index of each heading as the editor shows it, from the tops of its
// top-level heading elements relative to the editor's top.
export const editorHeadingPages = (headingTops: readonly number[], editorTop: number, pageHeight: number) =>
  headingTops.map((top) => Math.max(0, Math.floor((top - editorTop + 1) / (pageHeight + PAGE_GAP))));

// The editor's pages count only when it shows exactly one element per heading block.
export function indexEntries(document: NativeDocument, editorPages?: readonly number[] | null): IndexEntry[] {
  const headings = document.blocks.filter((block) => block.type === 'heading');
  if (headings.length === 0) return [];
  const start = document.layout.pageNumberStart ?? 1;
  const format = document.layout.pageNumberFormat;
  let pageOf: (id: string, at: number) => number;
  if (editorPages && editorPages.length === headings.length) {
    pageOf = (_id, at) => editorPages[at];
  } else {
    const pages = new Map<string, number>();
    for (const page of paginateDocument(document).pages) for (const fragment of page.fragments) if (!pages.has(fragment.blockId)) pages.set(fragment.blockId, page.index);
    pageOf = (id) => pages.get(id) ?? 0;
  }
  return headings.map((block, at) => ({
    id: block.id,
    level: block.level ?? 1,
    text: (block.content ?? []).map((run) => run.text ?? '').join('').trim() || 'Encabezado sin texto',
    page: formatPageNumber(start + pageOf(block.id, at), format),
  }));
}
