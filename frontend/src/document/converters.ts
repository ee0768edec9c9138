// Converters between plain text, Markdown, HTML and editor content. They run
// in the page on the browser's HTML parser and never fail.
import { IMAGE_ATTR_DEFAULTS } from './imageRecord';
import { editorToMarkdown, readNote, type ReadNote } from './markdownNote';
import type { EditorMark, EditorNode } from './types';

// Text between tags keeps its quotes; an attribute value escapes them too.
function escapeText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

export const escapeHtml = (text: string): string => escapeText(text).replace(/"/g, '&quot;');

function normalizeNewlines(text: string): string {
  return text.replace(/\r\n/g, '\n').replace(/\r/g, '\n');
}

export function plainTextToParagraphHtml(text: string): string {
  return normalizeNewlines(text)
    .split(/\n{2,}/)
    .map((piece) => {
      const clean = escapeText(piece).replace(/\u200b/g, '');
      return clean ? `<p>${clean.replace(/\n/g, '<br />')}</p>` : '<p><br /></p>';
    })
    .join('');
}

function parseHtml(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

// ---------- HTML -> editor content ----------

const IMAGE_STRING_ATTRS = [
  'anchorBlockId',
  'horizontalRelative',
  'horizontalAlign',
  'verticalRelative',
  'verticalAlign',
  'captionText',
  'captionPosition',
] as const;
const IMAGE_NUMBER_ATTRS = [
  'rotationDeg',
  'cropTop',
  'cropRight',
  'cropBottom',
  'cropLeft',
  'zIndex',
  'horizontalOffsetPt',
  'verticalOffsetPt',
  'captionNumber',
] as const;
const IMAGE_BOOL_ATTRS = ['lockAnchor', 'flipHorizontal', 'flipVertical', 'allowOverlap', 'behindText'] as const;

function hyphenate(name: string): string {
  return name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);
}

function numberAttr(el: Element, name: string, fallback: number | null): number | null {
  const raw = el.getAttribute(name);
  if (raw === null || raw.trim() === '') return fallback;
  const n = Number(raw);
  return Number.isFinite(n) ? n : fallback;
}

function boolAttr(el: Element, name: string): boolean {
  const raw = el.getAttribute(name);
  return raw === 'true' || raw === '1';
}

export function imageAttrsFromElement(el: Element): Record<string, unknown> {
  const d = IMAGE_ATTR_DEFAULTS;
  const attrs: Record<string, unknown> = {
    src: el.getAttribute('src'),
    alt: el.getAttribute('alt') ?? '',
    width: numberAttr(el, 'width', null),
    height: numberAttr(el, 'height', null),
    wrap: el.getAttribute('data-wrap') || 'inline',
    float: el.getAttribute('data-float') || 'left',
    x: numberAttr(el, 'data-x', 0),
    y: numberAttr(el, 'data-y', 0),
    objectId: el.getAttribute('data-object-id') ?? '',
    title: el.getAttribute('title') ?? '',
    decorative: boolAttr(el, 'data-decorative'),
    widthPt: numberAttr(el, 'data-width-pt', 0),
    heightPt: numberAttr(el, 'data-height-pt', 0),
    originalWidthPx: numberAttr(el, 'data-original-width-px', 0),
    originalHeightPx: numberAttr(el, 'data-original-height-px', 0),
    lockAspectRatio: el.getAttribute('data-lock-aspect-ratio') !== 'false',
    wrapSide: el.getAttribute('data-wrap-side') || 'both',
    distanceTopPt: numberAttr(el, 'data-distance-top-pt', d.distanceTopPt),
    distanceRightPt: numberAttr(el, 'data-distance-right-pt', d.distanceRightPt),
    distanceBottomPt: numberAttr(el, 'data-distance-bottom-pt', d.distanceBottomPt),
    distanceLeftPt: numberAttr(el, 'data-distance-left-pt', d.distanceLeftPt),
    wrapPolygon: el.getAttribute('data-wrap-polygon') ?? '',
    placementKind: el.getAttribute('data-placement-kind') || 'inline',
    positionBehavior: el.getAttribute('data-position-behavior') || 'move-with-text',
    captionLabel: el.getAttribute('data-caption-label') || 'Figura',
  };
  for (const key of IMAGE_STRING_ATTRS) {
    attrs[key] = el.getAttribute(`data-${hyphenate(key)}`) || (d[key] as string);
  }
  for (const key of IMAGE_NUMBER_ATTRS) attrs[key] = numberAttr(el, `data-${hyphenate(key)}`, d[key] as number);
  for (const key of IMAGE_BOOL_ATTRS) attrs[key] = boolAttr(el, `data-${hyphenate(key)}`);
  return attrs;
}

const SAFE_HREF = /^(https?:|mailto:|#)/i;

export function isSafeHref(href: string): boolean {
  return SAFE_HREF.test(href.trim());
}

function styleMark(el: HTMLElement): EditorMark | undefined {
  const style = el.style;
  if (!style) return undefined;
  const attrs: Record<string, unknown> = {};
  if (style.color) attrs.color = style.color;
  if (style.fontSize) attrs.fontSize = style.fontSize;
  if (style.fontFamily) attrs.fontFamily = style.fontFamily.replace(/^["']|["']$/g, '');
  return Object.keys(attrs).length ? { type: 'textStyle', attrs } : undefined;
}

function inlineContent(el: Node, marks: EditorMark[] = []): EditorNode[] {
  const out: EditorNode[] = [];
  el.childNodes.forEach((child) => {
    if (child.nodeType === 3) {
      const text = (child.textContent ?? '').replace(/\s+/g, ' ');
      // A space between two inline elements separates their words.
      const between = text === ' ' && isInline(child.previousSibling) && isInline(child.nextSibling);
      if (!text.trim() && !between) return;
      out.push(marks.length ? { type: 'text', text, marks: marks.map((m) => ({ ...m })) } : { type: 'text', text });
      return;
    }
    if (child.nodeType !== 1) return;
    const element = child as HTMLElement;
    const tag = element.tagName.toLowerCase();
    if (tag === 'br') {
      out.push({ type: 'hardBreak' });
      return;
    }
    if (tag === 'img') {
      out.push({ type: 'inlineImage', attrs: imageAttrsFromElement(element) });
      return;
    }
    const added: EditorMark[] = [];
    if (tag === 'strong' || tag === 'b') added.push({ type: 'bold' });
    else if (tag === 'em' || tag === 'i') added.push({ type: 'italic' });
    else if (tag === 'u') added.push({ type: 'underline' });
    else if (tag === 's' || tag === 'del' || tag === 'strike') added.push({ type: 'strike' });
    else if (tag === 'code') added.push({ type: 'code' });
    else if (tag === 'a') {
      const href = element.getAttribute('href') ?? '';
      if (href && isSafeHref(href)) added.push({ type: 'link', attrs: { href } });
    } else if (tag === 'mark') {
      const color = element.style?.backgroundColor || element.getAttribute('data-color') || '';
      added.push(color ? { type: 'highlight', attrs: { color } } : { type: 'highlight' });
    }
    const style = styleMark(element);
    if (style) added.push(style);
    out.push(...inlineContent(element, [...marks, ...added]));
  });
  // Trim the outer edges of a text block the way blank-trimmed text reads.
  return out;
}

const BLOCK_TAGS = /^(p|h[1-6]|ul|ol|li|table|pre|blockquote|hr|div|section|header|footer)$/;

function isInline(node: Node | null): boolean {
  if (!node) return false;
  if (node.nodeType === 3) return !!(node.textContent ?? '').trim();
  return node.nodeType === 1 && !BLOCK_TAGS.test((node as Element).tagName.toLowerCase());
}

function textBlock(type: 'paragraph' | 'heading', el: Element, level?: number): EditorNode {
  const content = inlineContent(el);
  if (!content.length) return { type: 'paragraph' };
  return type === 'heading' ? { type, attrs: { level }, content } : { type, content };
}

function parseColumnWidths(raw: string | null): (number | null)[] | undefined {
  if (!raw) return undefined;
  try {
    const value: unknown = JSON.parse(raw);
    if (!Array.isArray(value)) return undefined;
    const widths = value.map((w) => (typeof w === 'number' && Number.isFinite(w) && w > 0 ? Math.round(w) : null));
    return widths.some((w) => w !== null) ? widths : undefined;
  } catch {
    return undefined;
  }
}

function tableNode(el: Element): EditorNode[] {
  const widths = parseColumnWidths(el.getAttribute('data-column-widths'));
  const rows: EditorNode[] = [];
  el.querySelectorAll('tr').forEach((tr) => {
    const cells = Array.from(tr.children).filter((c) => c.tagName === 'TD' || c.tagName === 'TH');
    if (!cells.length) return;
    let column = 0;
    const cellNodes = cells.map((cell) => {
      const colspan = Number(cell.getAttribute('colspan'));
      const rowspan = Number(cell.getAttribute('rowspan'));
      const span = colspan > 0 ? colspan : 1;
      const attrs: Record<string, unknown> = { colspan: span, rowspan: rowspan > 0 ? rowspan : 1 };
      if (widths) {
        const slice = Array.from({ length: Math.max(1, span) }, (_, k) => widths[column + k] ?? null);
        if (slice.some((w) => w !== null)) attrs.colwidth = slice;
      }
      column += span;
      const content = childBlocks(cell);
      return { type: cell.tagName === 'TH' ? 'tableHeader' : 'tableCell', attrs, content: content.length ? content : [{ type: 'paragraph' }] };
    });
    const rawHeight = tr.getAttribute('data-row-height') ?? (tr as HTMLElement).style?.height ?? '';
    const height = parseFloat(rawHeight);
    rows.push({
      type: 'tableRow',
      attrs: {
        rowheight: height > 0 ? Math.round(height) : null,
        allowBreakAcrossPages: tr.getAttribute('data-allow-break-across-pages') !== 'false',
        repeatHeader: tr.getAttribute('data-repeat-header') === 'true' || cells.some((c) => c.tagName === 'TH'),
      },
      content: cellNodes,
    });
  });
  return rows.length ? [{ type: 'table', content: rows }] : [];
}

function childBlocks(el: Node): EditorNode[] {
  const out: EditorNode[] = [];
  el.childNodes.forEach((child) => out.push(...blockNodes(child)));
  return out;
}

function blockNodes(node: Node): EditorNode[] {
  if (node.nodeType === 3) {
    const text = (node.textContent ?? '').trim();
    return text ? [{ type: 'paragraph', content: [{ type: 'text', text }] }] : [];
  }
  if (node.nodeType !== 1) return [];
  const el = node as HTMLElement;
  const tag = el.tagName.toLowerCase();
  if (
    el.getAttribute('data-page-break') === 'true' ||
    tag === 'header' ||
    tag === 'footer' ||
    el.getAttribute('data-page-header') === 'true' ||
    el.getAttribute('data-page-footer') === 'true'
  ) {
    return [];
  }
  switch (tag) {
    case 'img': {
      const attrs = imageAttrsFromElement(el);
      const wrap = el.getAttribute('data-wrap');
      return !wrap || wrap === 'inline' ? [{ type: 'paragraph', content: [{ type: 'inlineImage', attrs }] }] : [{ type: 'image', attrs }];
    }
    case 'p':
      return [textBlock('paragraph', el)];
    case 'h1':
    case 'h2':
    case 'h3':
    case 'h4':
    case 'h5':
    case 'h6':
      return [textBlock('heading', el, Number(tag[1]))];
    case 'table':
      return tableNode(el);
    case 'pre': {
      const code = el.querySelector('code');
      const source = code ?? el;
      const language = code?.getAttribute('data-language') || /(?:^|\s)language-(\S+)/.exec(code?.className ?? '')?.[1] || null;
      const text = source.textContent ?? '';
      return [{ type: 'codeBlock', attrs: { language }, ...(text ? { content: [{ type: 'text', text }] } : {}) }];
    }
    case 'blockquote': {
      const content = childBlocks(el);
      return [{ type: 'blockquote', content: content.length ? content : [{ type: 'paragraph' }] }];
    }
    case 'hr':
      return [{ type: 'horizontalRule' }];
    case 'ul':
    case 'ol': {
      const items = Array.from(el.children)
        .filter((c) => c.tagName === 'LI')
        .map((li) => ({ type: 'listItem', content: listItemBlocks(li) }));
      const start = Number(el.getAttribute('start') ?? 1);
      const attrs = tag === 'ol' && Number.isInteger(start) && start >= 0 && start !== 1 ? { attrs: { start } } : {};
      return items.length ? [{ type: tag === 'ul' ? 'bulletList' : 'orderedList', ...attrs, content: items }] : [];
    }
    default:
      return childBlocks(el);
  }
}

// An item's loose inline content makes its first paragraph; nested lists and
// other blocks follow it.
function listItemBlocks(li: Element): EditorNode[] {
  const out: EditorNode[] = [];
  let run: Node[] = [];
  const flush = () => {
    if (!run.length) return;
    const holder = li.ownerDocument.createElement('p');
    run.forEach((n) => holder.appendChild(n.cloneNode(true)));
    const content = inlineContent(holder);
    if (content.length) out.push({ type: 'paragraph', content });
    run = [];
  };
  li.childNodes.forEach((child) => {
    if (child.nodeType === 1 && BLOCK_TAGS.test((child as Element).tagName.toLowerCase())) {
      flush();
      out.push(...blockNodes(child));
    } else run.push(child);
  });
  flush();
  if (out[0]?.type !== 'paragraph') out.unshift({ type: 'paragraph' });
  return out;
}

function pageAttrs(section: Element | null): Record<string, unknown> {
  const columns = Number(section?.getAttribute('data-columns'));
  return {
    marginPreset: section?.getAttribute('data-margin-preset') || 'normal',
    orientation: section?.getAttribute('data-orientation') || 'portrait',
    pageSize: section?.getAttribute('data-page-size') || 'letter',
    columns: columns === 2 || columns === 3 ? columns : 1,
    headerText: section?.getAttribute('data-header-text') || '',
    footerText: section?.getAttribute('data-footer-text') || '',
  };
}

function page(attrs: Record<string, unknown>, blocks: EditorNode[]): EditorNode {
  return { type: 'page', attrs, content: blocks.length ? blocks : [{ type: 'paragraph' }] };
}

export function htmlToEditorPages(html: string): EditorNode {
  const body = parseHtml(html).body;
  const pages: EditorNode[] = [];
  let pending: EditorNode[] = [];
  let afterBreak = false;
  body.childNodes.forEach((child) => {
    const el = child.nodeType === 1 ? (child as Element) : null;
    if (el) afterBreak = false;
    if (el && el.tagName === 'SECTION' && el.hasAttribute('data-page')) {
      if (pending.length) pages.push(page(pageAttrs(null), pending));
      pending = [];
      const divs = Array.from(el.children).filter((c) => c.tagName === 'DIV');
      const holder = divs.find((d) => d.getAttribute('data-page-content') === 'true') ?? divs[0] ?? el;
      pages.push(page(pageAttrs(el), childBlocks(holder)));
      return;
    }
    if (el && el.getAttribute('data-page-break') === 'true') {
      pages.push(page(pageAttrs(null), pending));
      pending = [];
      afterBreak = true;
      return;
    }
    pending.push(...blockNodes(child));
  });
  // Loose content or a break after the last section makes a last page; none
  // is added after sections alone, so paged HTML keeps its page count.
  if (pending.length || afterBreak || pages.length === 0) pages.push(page(pageAttrs(null), pending));
  return { type: 'doc', content: pages };
}

// ---------- Markdown -> HTML ----------

// Characters the Markdown writer escapes; a backslash before one of them is
// read back as the plain character.
const ESCAPABLE = '\\*_`~=[]()#|>-+.!';
const ESCAPE_BASE = 0xe000;

function protectEscapes(text: string): string {
  return text.replace(/\\(.)/g, (whole, c: string) => {
    const i = ESCAPABLE.indexOf(c);
    return i >= 0 ? String.fromCharCode(ESCAPE_BASE + i) : whole;
  });
}

function restoreEscapes(text: string): string {
  return text.replace(/[\ue000-\ue0ff]/g, (c) => {
    const ch = ESCAPABLE[c.charCodeAt(0) - ESCAPE_BASE] ?? '';
    return ch === '\\' ? '\\' : escapeHtml(ch);
  });
}

const CODE_BASE = 0xe100;

export function markdownInline(text: string): string {
  let s = escapeHtml(protectEscapes(text));
  // Code spans are set aside so the other rules never reach into them.
  const codes: string[] = [];
  s = s.replace(/`([^`]+)`/g, (_m, code: string) => String.fromCharCode(CODE_BASE + codes.push(`<code>${code}</code>`) - 1));
  s = s.replace(/\*\*([^*]+)\*\*/g, '<strong>$1</strong>');
  // Underscores inside words (snake_case) are not emphasis.
  s = s.replace(/(^|[^\p{L}\p{N}_])__([^_]+)__(?![\p{L}\p{N}])/gu, '$1<strong>$2</strong>');
  s = s.replace(/~~([^~]+)~~/g, '<s>$1</s>');
  s = s.replace(/==([^=]+)==/g, '<mark>$1</mark>');
  s = s.replace(/\*([^*]+)\*/g, '<em>$1</em>');
  s = s.replace(/(^|[^\p{L}\p{N}_])_([^_]+)_(?![\p{L}\p{N}])/gu, '$1<em>$2</em>');
  s = s.replace(/[\ue100-\ue8ff]/g, (c) => codes[c.charCodeAt(0) - CODE_BASE] ?? '');
  s = s.replace(/\[([^\]]+)\]\(([^)]+)\)/g, (_whole, label: string, address: string) => {
    const raw = restoreEscapes(address).replace(/&amp;/g, '&').replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>');
    return isSafeHref(raw) ? `<a href="${address}">${label}</a>` : label;
  });
  return restoreEscapes(s);
}

const FENCE = /^```/;
const TABLE_SEPARATOR = /^\s*\|?\s*:?-{3,}/;
const HEADING = /^(#{1,6})\s+(.+)$/;
const RULE = /^\s*([-*_])(\s*\1){2,}\s*$/;
const BULLET = /^\s*[-*+]\s+(.*)$/;
const NUMBERED = /^\s*\d+[.)]\s+(.*)$/;
const IMAGE_LINE = /^!\[([^\]]*)\]\(([^)]*)\)$/;

function splitTableLine(line: string): string[] {
  let t = line.trim();
  if (t.startsWith('|')) t = t.slice(1);
  if (t.endsWith('|')) t = t.slice(0, -1);
  return t.split('|').map((c) => c.trim());
}

function checkbox(text: string): string {
  const m = /^\[([ xX])\]\s+(.*)$/s.exec(text);
  if (!m) return text;
  return `${m[1] === ' ' ? '☐' : '☑'} ${m[2]}`;
}

export function markdownToHtml(markdown: string): string {
  const lines = normalizeNewlines(markdown).split('\n');
  const out: string[] = [];
  let list: { ordered: boolean; items: string[] } | null = null;
  let fence: { language: string; lines: string[] } | null = null;
  const closeList = () => {
    if (!list) return;
    const tag = list.ordered ? 'ol' : 'ul';
    out.push(`<${tag}>${list.items.map((i) => `<li>${i}</li>`).join('')}</${tag}>`);
    list = null;
  };
  const closeFence = () => {
    if (!fence) return;
    const attr = fence.language ? ` data-language="${escapeHtml(fence.language)}"` : '';
    out.push(`<pre><code${attr}>${fence.lines.map(escapeText).join('\n')}</code></pre>`);
    fence = null;
  };
  const startsParagraphBreak = (line: string) => {
    const t = line.trim();
    return (
      t === '' ||
      /^#{1,6}\s/.test(t) ||
      BULLET.test(line) ||
      NUMBERED.test(line) ||
      line.startsWith('>') ||
      t.startsWith('```') ||
      t.startsWith('|')
    );
  };
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    const trimmed = line.trim();
    if (fence) {
      if (FENCE.test(trimmed)) closeFence();
      else fence.lines.push(line);
      continue;
    }
    if (FENCE.test(trimmed)) {
      closeList();
      fence = { language: trimmed.slice(3).trim(), lines: [] };
      continue;
    }
    if (trimmed.startsWith('|') && i + 1 < lines.length && TABLE_SEPARATOR.test(lines[i + 1])) {
      closeList();
      const tableLines = [line, lines[i + 1]];
      let j = i + 2;
      while (j < lines.length && lines[j].trim().startsWith('|')) tableLines.push(lines[j++]);
      i = j - 1;
      const header = splitTableLine(tableLines[0]);
      const body = tableLines.slice(2).map((l) => {
        const cells = splitTableLine(l);
        return header.map((_, k) => cells[k] ?? '');
      });
      out.push(
        `<table><thead><tr>${header.map((c) => `<th>${markdownInline(c)}</th>`).join('')}</tr></thead><tbody>` +
          body.map((row) => `<tr>${row.map((c) => `<td>${markdownInline(c)}</td>`).join('')}</tr>`).join('') +
          '</tbody></table>',
      );
      continue;
    }
    const heading = HEADING.exec(trimmed);
    if (heading) {
      closeList();
      const n = heading[1].length;
      out.push(`<h${n}>${markdownInline(heading[2])}</h${n}>`);
      continue;
    }
    if (RULE.test(line)) {
      closeList();
      out.push('<hr>');
      continue;
    }
    const bullet = BULLET.exec(line);
    const numbered = bullet ? null : NUMBERED.exec(line);
    if (bullet || numbered) {
      const ordered = !!numbered;
      const current = list as { ordered: boolean; items: string[] } | null;
      if (current && current.ordered !== ordered) closeList();
      list ??= { ordered, items: [] };
      list.items.push(markdownInline(checkbox((bullet ?? numbered)![1])));
      continue;
    }
    closeList();
    if (trimmed === '') continue;
    if (line.startsWith('>')) {
      out.push(`<blockquote><p>${markdownInline(line.replace(/^> ?/, ''))}</p></blockquote>`);
      continue;
    }
    const image = IMAGE_LINE.exec(trimmed);
    if (image) {
      out.push(`<img src="${escapeHtml(image[2])}" alt="${escapeHtml(image[1])}">`);
      continue;
    }
    const paragraph = [line];
    while (i + 1 < lines.length && !startsParagraphBreak(lines[i + 1])) paragraph.push(lines[++i]);
    out.push(`<p>${markdownInline(paragraph.join('\n')).replace(/\n/g, '<br>')}</p>`);
  }
  closeFence();
  closeList();
  return out.length ? out.join('') : '<p></p>';
}

// ---------- HTML -> Markdown ----------

// Written by the note writer, so HTML reaches Markdown the way a note does.
export function htmlToMarkdown(html: string): string {
  return editorToMarkdown(flattenPages(htmlToEditorPages(html)));
}

export function looksLikeHtml(text: string): boolean {
  return /^\s*<(p|h[1-6]|ul|ol|blockquote|pre|table|hr|img)\b/i.test(text);
}

export function flattenPages(doc: EditorNode): EditorNode[] {
  const out: EditorNode[] = [];
  for (const node of doc.content ?? []) {
    if (node.type === 'page') out.push(...(node.content ?? []));
    else out.push(node);
  }
  return out;
}

// A note as the editor opens it, with the blocks it was read from; an older
// note kept as HTML is read as its Markdown.
export function openNote(text: string): ReadNote {
  return readNote(looksLikeHtml(text) ? htmlToMarkdown(text) : text);
}

export function noteTextToEditor(text: string): EditorNode {
  return openNote(text).doc;
}
