// What the panel tells the model about the editor: the selection, the block
// under the cursor, an excerpt, an outline and a summary of the styles used.
import type { Editor } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { wholeDoc } from '../../editor/extensions/unfolding';
import type { SourceSelection } from '../types';

export interface EditorContext {
  selection: SourceSelection | null;
  currentBlock: SourceSelection | null;
  excerpt: string;
  outline: string;
  styleSummary: string;
  totalCharCount: number;
}

export const EXCERPT_CHARS = 8000;
const OUTLINE_LINES = 80;
const PAGE_BREAK = '\n[SALTO_DE_PAGINA]\n';

const alive = (editor: Editor | null | undefined): editor is Editor => !!editor && !editor.isDestroyed;

// The editor's own selection, else the page's text selection when both its
// ends lie inside the editor.
export function captureSelection(editor: Editor | null | undefined): SourceSelection | null {
  if (!alive(editor)) return null;
  const { from, to, empty } = editor.state.selection;
  if (!empty) {
    const text = editor.state.doc.textBetween(from, to, '\n');
    return text ? { from, to, text } : null;
  }
  const dom = typeof window !== 'undefined' ? window.getSelection?.() : null;
  if (!dom || dom.isCollapsed || !dom.anchorNode || !dom.focusNode) return null;
  const root = editor.view.dom;
  if (!root.contains(dom.anchorNode) || !root.contains(dom.focusNode)) return null;
  try {
    const a = editor.view.posAtDOM(dom.anchorNode, dom.anchorOffset);
    const b = editor.view.posAtDOM(dom.focusNode, dom.focusOffset);
    const start = Math.min(a, b);
    const end = Math.max(a, b);
    const text = editor.state.doc.textBetween(start, end, '\n');
    return start < end && text ? { from: start, to: end, text } : null;
  } catch {
    return null;
  }
}

export function captureCurrentBlock(editor: Editor | null | undefined): SourceSelection | null {
  if (!alive(editor)) return null;
  const $from = editor.state.selection.$from;
  for (let depth = $from.depth; depth > 0; depth--) {
    const node = $from.node(depth);
    if (!node.isTextblock) continue;
    const text = node.textContent;
    if (!text.trim()) return null;
    return { from: $from.start(depth), to: $from.end(depth), text };
  }
  return null;
}

function blockText(node: PmNode): string {
  if (node.type.name === 'pageBreak') return PAGE_BREAK;
  return node.textBetween(0, node.content.size, '\n', '\n');
}

function outlineOf(doc: PmNode): string {
  const lines: string[] = [];
  let tables = 0;
  let images = 0;
  let breaks = 0;
  doc.descendants((node) => {
    if (lines.length >= OUTLINE_LINES) return false;
    const name = node.type.name;
    if (name === 'heading') {
      const text = node.textContent.trim();
      const level = Number(node.attrs.level) || 1;
      if (text) lines.push(`${'  '.repeat(Math.max(0, level - 1))}- H${level}: ${text}`);
      return false;
    }
    if (name === 'table') {
      lines.push(`- Tabla ${++tables}: ${node.childCount} filas`);
      return false;
    }
    if (name === 'image' || name === 'inlineImage') {
      const alt = String(node.attrs.alt ?? '').trim();
      lines.push(`- Imagen ${++images}: ${alt || 'sin alt'}`);
      return false;
    }
    if (name === 'pageBreak') {
      lines.push(`- Salto de página ${++breaks}`);
      return false;
    }
    return true;
  });
  return lines.slice(0, OUTLINE_LINES).join('\n');
}

function firstDistinct(values: string[], limit: number): string[] {
  return [...new Set(values.filter(Boolean))].slice(0, limit);
}

function styleSummaryOf(doc: PmNode): string {
  let headings = 0;
  let paragraphs = 0;
  let lists = 0;
  const fonts: string[] = [];
  const sizes: string[] = [];
  const colors: string[] = [];
  const roles: string[] = [];
  doc.descendants((node) => {
    const name = node.type.name;
    if (name === 'heading') headings++;
    else if (name === 'paragraph') paragraphs++;
    else if (name === 'bulletList' || name === 'orderedList') lists++;
    if (typeof node.attrs.fontFamily === 'string') fonts.push(node.attrs.fontFamily);
    if (typeof node.attrs.styleRole === 'string') roles.push(node.attrs.styleRole);
    for (const mark of node.marks) {
      if (mark.type.name !== 'textStyle') continue;
      if (mark.attrs.fontFamily) fonts.push(String(mark.attrs.fontFamily));
      if (mark.attrs.fontSize) sizes.push(String(mark.attrs.fontSize));
      if (mark.attrs.color) colors.push(String(mark.attrs.color));
    }
    return true;
  });
  const parts = [
    `${headings} títulos, ${paragraphs} párrafos, ${lists} listas`,
    ['fuentes: ', firstDistinct(fonts, 6)],
    ['tamaños: ', firstDistinct(sizes, 8)],
    ['colores: ', firstDistinct(colors, 8)],
    ['roles: ', firstDistinct(roles, 10)],
  ].map((part) => (typeof part === 'string' ? part : (part[1] as string[]).length ? `${part[0]}${(part[1] as string[]).join(', ')}` : ''));
  return parts.filter(Boolean).join('; ');
}

export function captureEditorContext(editor: Editor | null | undefined): EditorContext {
  if (!alive(editor)) return { selection: null, currentBlock: null, excerpt: '', outline: '', styleSummary: '', totalCharCount: 0 };
  const doc = wholeDoc(editor.state);
  const blocks: string[] = [];
  doc.forEach((node) => blocks.push(blockText(node)));
  const excerpt = [...blocks.join('\n\n').trim()].slice(0, EXCERPT_CHARS).join('');
  const whole = doc.textBetween(0, doc.content.size, '\n', '\n');
  return {
    selection: captureSelection(editor),
    currentBlock: captureCurrentBlock(editor),
    excerpt,
    outline: outlineOf(doc),
    styleSummary: styleSummaryOf(doc),
    totalCharCount: whole.length,
  };
}
