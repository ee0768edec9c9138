// Find and replace over the editor's ProseMirror state: matches inside each
// text node, the highlight decorations and the replacing transactions.
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { Decoration } from '@tiptap/pm/view';
import { findHighlightKey } from '../../editor/extensions/decorations';

export interface FindMatch {
  from: number;
  to: number;
}

export function findMatches(doc: PMNode, query: string, caseSensitive: boolean): FindMatch[] {
  if (!query) return [];
  const needle = caseSensitive ? query : query.toLowerCase();
  const matches: FindMatch[] = [];
  doc.descendants((node, pos) => {
    if (!node.isText || !node.text) return;
    const raw = node.text;
    const lowered = caseSensitive ? raw : raw.toLowerCase();
    // Lower-casing that changes lengths would shift positions: compare as written.
    const haystack = lowered.length === raw.length ? lowered : raw;
    for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) {
      matches.push({ from: pos + at, to: pos + at + needle.length });
    }
  });
  return matches;
}

export function findDecorations(matches: readonly FindMatch[], current: number): Decoration[] {
  return matches.map((m, i) => Decoration.inline(m.from, m.to, { class: i === current ? 'find-match find-match-current' : 'find-match' }));
}

// Sets (or with an empty list clears) the find highlights.
export const withFindDecorations = (tr: Transaction, decorations: Decoration[]) => tr.setMeta(findHighlightKey, decorations);

// The current match replaced as typed text (it takes the marks around it).
export function replaceMatchTr(state: EditorState, match: FindMatch, text: string): Transaction {
  return text ? state.tr.insertText(text, match.from, match.to) : state.tr.delete(match.from, match.to);
}

// All matches, last to first in one transaction, as plain text.
export function replaceAllTr(state: EditorState, matches: readonly FindMatch[], text: string): Transaction {
  const tr = state.tr;
  for (let i = matches.length - 1; i >= 0; i--) {
    const { from, to } = matches[i];
    if (text) tr.replaceWith(from, to, state.schema.text(text));
    else tr.delete(from, to);
  }
  return tr;
}

export function matchCounter(query: string, current: number, total: number): string {
  if (!query) return '';
  return total ? `${current + 1} / ${total}` : '0 / 0';
}

export const stepMatch = (current: number, total: number, delta: 1 | -1) => (total ? (current + delta + total) % total : 0);

// Scroll position that puts a match 120 px below the body's top.
export const matchScrollTop = (bodyScrollTop: number, bodyTop: number, matchTop: number) => Math.max(0, bodyScrollTop + matchTop - bodyTop - 120);
