// The status bar's document figures without reading the whole text on every
// change: each top-level block's figures are kept by node identity (an
// unchanged block keeps its node across edits), and the totals add them up
// as if the whole text had been joined with line feeds between blocks.
import type { Node as PMNode } from '@tiptap/pm/model';
import type { TextCounts } from './editorStats';

interface BlockFigures {
  // Whether the block's text takes a line feed before it in the whole text.
  separated: boolean;
  words: number;
  newlines: number;
  characters: number;
  // Characters after the last line feed.
  lastLine: number;
  paragraphs: number;
}

const figures = new WeakMap<PMNode, BlockFigures>();

const leafText = (node: PMNode) => node.type.spec.leafText?.(node) ?? '';
// The nodes the whole-text reading puts a line feed before (but the first).
const startsLine = (node: PMNode) => node.isBlock && (node.isTextblock || (node.isLeaf && !!leafText(node)));
const codePoints = (text: string) => {
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0xd800 || c > 0xdbff || i + 1 >= text.length) n++;
    else {
      const d = text.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) i++;
      n++;
    }
  }
  return n;
};
const wordCount = (text: string) => {
  const trimmed = text.trim();
  return trimmed ? trimmed.split(/\s+/u).length : 0;
};

function textOf(node: PMNode): string {
  return node.isLeaf ? leafText(node) : node.textBetween(0, node.content.size, '\n');
}

function blockFigures(node: PMNode): BlockFigures {
  const hit = figures.get(node);
  if (hit) return hit;
  const text = textOf(node);
  let separated = startsLine(node);
  let paragraphs = node.type.name === 'paragraph' || node.type.name === 'heading' ? 1 : 0;
  node.descendants((child) => {
    if (startsLine(child)) separated = true;
    if (child.type.name === 'paragraph' || child.type.name === 'heading') paragraphs++;
    return !child.isTextblock;
  });
  const cut = text.lastIndexOf('\n');
  const out: BlockFigures = {
    separated,
    words: wordCount(text),
    newlines: text.split('\n').length - 1,
    characters: codePoints(text),
    lastLine: codePoints(cut < 0 ? text : text.slice(cut + 1)),
    paragraphs,
  };
  figures.set(node, out);
  return out;
}

// Equals textCounts(doc.textBetween(0, doc.content.size, '\n')).
export function documentCounts(doc: PMNode): TextCounts {
  let words = 0;
  let newlines = 0;
  let characters = 0;
  let parts = 0;
  doc.forEach((node) => {
    const f = blockFigures(node);
    words += f.words;
    newlines += f.newlines;
    characters += f.characters;
    if (f.separated) parts++;
  });
  const joins = Math.max(0, parts - 1);
  characters += joins;
  return { words, lines: characters ? newlines + joins + 1 : 0, characters };
}

// Paragraph and heading nodes anywhere in the document.
export function paragraphCount(doc: PMNode): number {
  let n = 0;
  doc.forEach((node) => (n += blockFigures(node).paragraphs));
  return n;
}

// Equals cursorLineColumn(doc.textBetween(0, pos, '\n')).
export function caretLineColumn(doc: PMNode, pos: number): { line: number; column: number } {
  const at = Math.max(0, Math.min(pos, doc.content.size));
  let newlines = 0;
  let parts = 0;
  let lastLine = 0;
  let start = 0;
  let index = 0;
  for (; index < doc.childCount; index++) {
    const node = doc.child(index);
    if (start + node.nodeSize > at) break;
    const f = blockFigures(node);
    newlines += f.newlines;
    if (f.separated) {
      if (parts > 0) newlines++;
      parts++;
      lastLine = f.newlines ? f.lastLine : f.characters;
    } else if (!f.newlines) lastLine += f.characters;
    else lastLine = f.lastLine;
    start += node.nodeSize;
  }
  let tail = '';
  let separated = false;
  if (index < doc.childCount && at > start) {
    tail = doc.textBetween(start, at, '\n');
    doc.nodesBetween(start, at, (node) => {
      if (separated) return false;
      if (startsLine(node)) separated = true;
      return true;
    });
  }
  const joined = separated && parts > 0;
  const cut = tail.lastIndexOf('\n');
  const line = newlines + (joined ? 1 : 0) + (tail.split('\n').length - 1) + 1;
  let column: number;
  if (cut >= 0) column = codePoints(tail.slice(cut + 1)) + 1;
  else if (joined || separated) column = codePoints(tail) + 1;
  else column = lastLine + codePoints(tail) + 1;
  return { line, column };
}
