// Markdown notes through the editor. A note is read by a CommonMark parser
// (with the GitHub table, strike-through and task-list syntax, and footnotes
// so they are recognised and kept) into top-level blocks that remember their
// source. Writing gives every block whose content did not change its source
// back and serializes only the others, so an unedited note keeps its bytes.
// What the editor cannot show as rich text is held as a source node.
import type { Definition, Nodes, Parents, PhrasingContent, Root, RootContent, Table } from 'mdast';
import { fromMarkdown } from 'mdast-util-from-markdown';
import { gfmFootnoteFromMarkdown, gfmFootnoteToMarkdown } from 'mdast-util-gfm-footnote';
import { gfmStrikethroughFromMarkdown, gfmStrikethroughToMarkdown } from 'mdast-util-gfm-strikethrough';
import { gfmTableFromMarkdown, gfmTableToMarkdown } from 'mdast-util-gfm-table';
import { gfmTaskListItemFromMarkdown, gfmTaskListItemToMarkdown } from 'mdast-util-gfm-task-list-item';
import { toMarkdown, type Options as WriteOptions } from 'mdast-util-to-markdown';
import { gfmFootnote } from 'micromark-extension-gfm-footnote';
import { gfmStrikethrough } from 'micromark-extension-gfm-strikethrough';
import { gfmTable } from 'micromark-extension-gfm-table';
import { gfmTaskListItem } from 'micromark-extension-gfm-task-list-item';
import { giveBlockIds } from './nativeDocument';
import type { EditorMark, EditorNode } from './types';

// Editor nodes that hold Markdown the editor cannot show as rich text.
export const SOURCE_BLOCK = 'markdownSource';
export const SOURCE_INLINE = 'markdownSourceInline';

// A task item shows its box as a glyph at the start of its first paragraph.
const BOX_OPEN = '☐';
const BOX_DONE = '☑';

const PARSE = {
  extensions: [gfmTable(), gfmStrikethrough(), gfmTaskListItem(), gfmFootnote()],
  mdastExtensions: [gfmTableFromMarkdown(), gfmStrikethroughFromMarkdown(), gfmTaskListItemFromMarkdown(), gfmFootnoteFromMarkdown()],
};
const WRITE_EXTENSIONS = [gfmTableToMarkdown({ tablePipeAlign: false }), gfmStrikethroughToMarkdown(), gfmTaskListItemToMarkdown(), gfmFootnoteToMarkdown()];

type Style = Pick<WriteOptions, 'bullet' | 'bulletOther' | 'bulletOrdered' | 'emphasis' | 'strong' | 'fence' | 'rule'>;

const parse = (text: string): Root => fromMarkdown(text, PARSE);

const start = (node: Nodes) => node.position?.start.offset ?? 0;
const end = (node: Nodes) => node.position?.end.offset ?? 0;

// ---------- Markdown tree -> editor nodes ----------

interface Reader {
  text: string;
  definitions: Map<string, Definition>;
}

function collectDefinitions(node: Nodes, into: Map<string, Definition>) {
  if (node.type === 'definition' && !into.has(node.identifier)) into.set(node.identifier, node);
  if ('children' in node) for (const child of node.children) collectDefinitions(child, into);
}

const withMark = (marks: EditorMark[], mark: EditorMark) => [...marks, mark];

function textNode(text: string, marks: EditorMark[]): EditorNode {
  return marks.length ? { type: 'text', text, marks } : { type: 'text', text };
}

function sourceInline(source: string, marks: EditorMark[]): EditorNode {
  const node: EditorNode = { type: SOURCE_INLINE, attrs: { source } };
  return marks.length ? { ...node, marks } : node;
}

function linkMark(url: string, title: string | null | undefined): EditorMark {
  return { type: 'link', attrs: { href: url, title: title || null } };
}

// Highlight and underline have no Markdown form: they are written as the
// HTML elements every reader shows, and read back from them.
const HTML_MARKS: Record<string, string> = { mark: 'highlight', u: 'underline' };

function htmlMarkOpening(node: PhrasingContent): string | null {
  if (node.type !== 'html') return null;
  const m = /^<(mark|u)>$/i.exec(node.value);
  return m ? m[1].toLowerCase() : null;
}

function inline(nodes: PhrasingContent[], r: Reader, marks: EditorMark[] = []): EditorNode[] {
  const out: EditorNode[] = [];
  for (let index = 0; index < nodes.length; index++) {
    const node = nodes[index];
    const tag = htmlMarkOpening(node);
    if (tag) {
      let close = index + 1;
      let depth = 1;
      for (; close < nodes.length; close++) {
        const other = nodes[close];
        if (htmlMarkOpening(other) === tag) depth++;
        else if (other.type === 'html' && other.value.toLowerCase() === `</${tag}>` && --depth === 0) break;
      }
      if (close < nodes.length && !marks.some((m) => m.type === HTML_MARKS[tag])) {
        out.push(...inline(nodes.slice(index + 1, close), r, withMark(marks, { type: HTML_MARKS[tag] })));
        index = close;
        continue;
      }
    }
    switch (node.type) {
      case 'text':
        if (node.value) out.push(textNode(node.value, marks));
        break;
      case 'emphasis':
        out.push(...inline(node.children, r, withMark(marks, { type: 'italic' })));
        break;
      case 'strong':
        out.push(...inline(node.children, r, withMark(marks, { type: 'bold' })));
        break;
      case 'delete':
        out.push(...inline(node.children, r, withMark(marks, { type: 'strike' })));
        break;
      case 'inlineCode':
        out.push(textNode(node.value, withMark(marks, { type: 'code' })));
        break;
      case 'break':
        out.push(marks.length ? { type: 'hardBreak', marks } : { type: 'hardBreak' });
        break;
      case 'image':
        out.push(imageNode(node.url, node.alt, node.title, marks));
        break;
      case 'imageReference': {
        const def = r.definitions.get(node.identifier);
        out.push(def ? imageNode(def.url, node.alt, def.title, marks) : sourceInline(r.text.slice(start(node), end(node)), marks));
        break;
      }
      case 'link':
      case 'linkReference': {
        const def = node.type === 'link' ? node : r.definitions.get(node.identifier);
        const content = def ? inline(node.children, r, withMark(marks, linkMark(def.url, def.title))) : [];
        // A link without text has nothing to carry its mark: it stays as written.
        if (content.some((n) => n.type === 'text' || n.type === 'inlineImage')) out.push(...content);
        else out.push(sourceInline(r.text.slice(start(node), end(node)), marks));
        break;
      }
      case 'html':
        out.push(sourceInline(node.value, marks));
        break;
      case 'footnoteReference':
        out.push(sourceInline(`[^${node.label ?? node.identifier}]`, marks));
        break;
      default:
        out.push(sourceInline(r.text.slice(start(node), end(node)), marks));
    }
  }
  return out;
}

function imageNode(src: string, alt: string | null | undefined, title: string | null | undefined, marks: EditorMark[]): EditorNode {
  const node: EditorNode = { type: 'inlineImage', attrs: { src, alt: alt ?? '', title: title ?? '' } };
  return marks.length ? { ...node, marks } : node;
}

function textBlock(type: string, content: EditorNode[], attrs?: Record<string, unknown>): EditorNode {
  const node: EditorNode = attrs ? { type, attrs } : { type };
  return content.length ? { ...node, content } : node;
}

// A new one each time: the block ids are given in place, and one shared
// paragraph would hand every empty quote and list item the same id.
const emptyParagraph = (): EditorNode => ({ type: 'paragraph' });

function blocks(nodes: RootContent[], r: Reader): EditorNode[] {
  return nodes.map((node) => block(node, r));
}

function block(node: RootContent, r: Reader): EditorNode {
  switch (node.type) {
    case 'paragraph':
      return textBlock('paragraph', inline(node.children, r));
    case 'heading':
      return textBlock('heading', inline(node.children, r), { level: node.depth });
    case 'thematicBreak':
      return { type: 'horizontalRule' };
    case 'blockquote': {
      const content = blocks(node.children, r);
      return { type: 'blockquote', content: content.length ? content : [emptyParagraph()] };
    }
    case 'list':
      return {
        type: node.ordered ? 'orderedList' : 'bulletList',
        ...(node.ordered ? { attrs: { start: node.start ?? 1 } } : {}),
        content: node.children.map((item) => block(item, r)),
      };
    case 'listItem': {
      const content = blocks(node.children, r);
      if (content[0]?.type !== 'paragraph') content.unshift(emptyParagraph());
      if (typeof node.checked === 'boolean') {
        const box = textNode(`${node.checked ? BOX_DONE : BOX_OPEN} `, []);
        content[0] = { ...content[0], content: [box, ...(content[0].content ?? [])] };
      }
      return { type: 'listItem', content };
    }
    case 'code': {
      const info = [node.lang, node.meta].filter(Boolean).join(' ');
      return textBlock('codeBlock', node.value ? [{ type: 'text', text: node.value }] : [], { language: info || null });
    }
    case 'table':
      return table(node, r);
    default:
      return { type: SOURCE_BLOCK, attrs: { source: sourceOf(node, r) } };
  }
}

// The text a source node writes: raw HTML as it is, anything else as a
// standalone Markdown form (its own text when it fits on one line).
function sourceOf(node: RootContent, r: Reader): string {
  if (node.type === 'html') return node.value;
  const raw = r.text.slice(start(node), end(node));
  if (!raw.includes('\n')) return raw;
  return toMarkdown(node as Root['children'][number] & Nodes, { extensions: WRITE_EXTENSIONS }).replace(/\n+$/, '');
}

function table(node: Table, r: Reader): EditorNode {
  const width = node.children[0]?.children.length ?? 0;
  const align = node.align ?? [];
  return {
    type: 'table',
    content: node.children.map((row, index) => ({
      type: 'tableRow',
      content: Array.from({ length: width }, (_, column) => {
        const side = align[column];
        const paragraph = textBlock('paragraph', inline(row.children[column]?.children ?? [], r), side ? { textAlign: side } : undefined);
        return { type: index === 0 ? 'tableHeader' : 'tableCell', content: [paragraph] };
      }),
    })),
  };
}

// ---------- editor nodes -> Markdown tree ----------

const MARK_ORDER = ['link', 'highlight', 'underline', 'italic', 'bold', 'strike', 'code'];
const WRITTEN_MARKS = new Set(MARK_ORDER);

function markKey(mark: EditorMark): string {
  if (mark.type !== 'link') return mark.type;
  return `link ${String(mark.attrs?.href ?? '')} ${String(mark.attrs?.title ?? '')}`;
}

const marksOf = (node: EditorNode) => (node.marks ?? []).filter((m) => WRITTEN_MARKS.has(m.type) && !(m.type === 'link' && typeof m.attrs?.href !== 'string'));

interface Leaf {
  node: PhrasingContent;
  marks: EditorMark[];
}

function leafOf(node: EditorNode, first: boolean): Leaf | null {
  const marks = marksOf(node);
  switch (node.type) {
    case 'text': {
      const text = node.text ?? '';
      if (!text) return null;
      const code = marks.some((m) => m.type === 'code');
      const rest = code ? marks.filter((m) => m.type !== 'code') : marks;
      return { node: code ? { type: 'inlineCode', value: text } : { type: 'text', value: text }, marks: rest };
    }
    case 'hardBreak':
      return first ? null : { node: { type: 'break' }, marks: [] };
    case 'inlineImage':
    case 'image': {
      const a = node.attrs ?? {};
      const title = typeof a.title === 'string' && a.title ? a.title : null;
      return { node: { type: 'image', url: String(a.src ?? ''), alt: String(a.alt ?? ''), title }, marks };
    }
    case SOURCE_INLINE:
      return { node: { type: 'html', value: String(node.attrs?.source ?? '') }, marks };
    default:
      return null;
  }
}

// Rebuilds the nesting of marks: a mark that runs further opens outside one
// that ends sooner, so each span is written once.
function phrasing(content: EditorNode[] | undefined): PhrasingContent[] {
  const leaves: Leaf[] = [];
  for (const node of content ?? []) {
    const leaf = leafOf(node, leaves.length === 0);
    if (!leaf) continue;
    const last = leaves[leaves.length - 1];
    if (last && last.node.type === 'text' && leaf.node.type === 'text' && sameMarks(last.marks, leaf.marks)) last.node.value += leaf.node.value;
    else leaves.push(leaf);
  }
  // A break at the end of a block writes nothing a reader would show.
  while (leaves.length && leaves[leaves.length - 1].node.type === 'break') leaves.pop();
  // A break shows no mark: it takes those its neighbours share, so a span stays whole.
  leaves.forEach((leaf, index) => {
    if (leaf.node.type !== 'break') return;
    const next = leaves[index + 1]?.marks ?? [];
    leaf.marks = (leaves[index - 1]?.marks ?? []).filter((m) => next.some((n) => markKey(n) === markKey(m)));
  });
  const root: { children: PhrasingContent[] } = { children: [] };
  const stack: { key: string; children: PhrasingContent[] }[] = [];
  leaves.forEach((leaf, index) => {
    const keys = leaf.marks.map(markKey);
    let keep = 0;
    while (keep < stack.length && keys.includes(stack[keep].key)) keep++;
    stack.length = keep;
    const open = leaf.marks.filter((m) => !stack.some((s) => s.key === markKey(m)));
    const reachOfKey = (key: string, from: number) => {
      let n = from + 1;
      while (n < leaves.length && leaves[n].marks.some((m) => markKey(m) === key)) n++;
      return n;
    };
    const reach = (mark: EditorMark) => reachOfKey(markKey(mark), index);
    open.sort((a, b) => reach(b) - reach(a) || MARK_ORDER.indexOf(a.type) - MARK_ORDER.indexOf(b.type));
    // A link is never split: open marks that end inside it close and open again within it.
    const link = open.find((m) => m.type === 'link');
    if (link) {
      const cut = stack.findIndex((s) => !s.key.startsWith('link ') && reachOfKey(s.key, index) < reach(link));
      if (cut >= 0) {
        for (const s of stack.slice(cut)) open.push(leaf.marks.find((m) => markKey(m) === s.key)!);
        stack.length = cut;
        open.sort((a, b) => reach(b) - reach(a) || MARK_ORDER.indexOf(a.type) - MARK_ORDER.indexOf(b.type));
      }
    }
    for (const mark of open) {
      const parent = stack.length ? stack[stack.length - 1].children : root.children;
      const node = markNode(mark);
      parent.push(node);
      stack.push({ key: markKey(mark), children: node.children });
    }
    (stack.length ? stack[stack.length - 1].children : root.children).push(leaf.node);
  });
  return withHtmlMarks(root.children);
}

function sameMarks(a: EditorMark[], b: EditorMark[]): boolean {
  if (a.length !== b.length) return false;
  const keys = new Set(a.map(markKey));
  return b.every((m) => keys.has(markKey(m)));
}

// Spans standing for HTML elements become the element's tags around their content.
function withHtmlMarks(nodes: PhrasingContent[]): PhrasingContent[] {
  return nodes.flatMap((node): PhrasingContent[] => {
    if ('children' in node) node.children = withHtmlMarks(node.children) as never;
    const tag = (node as { data?: { htmlTag?: string } }).data?.htmlTag;
    if (!tag || !('children' in node)) return [node];
    return [{ type: 'html', value: `<${tag}>` }, ...(node.children as PhrasingContent[]), { type: 'html', value: `</${tag}>` }];
  });
}

function markNode(mark: EditorMark): PhrasingContent & { children: PhrasingContent[] } {
  switch (mark.type) {
    case 'highlight':
      return { type: 'emphasis', data: { htmlTag: 'mark' } as never, children: [] };
    case 'underline':
      return { type: 'emphasis', data: { htmlTag: 'u' } as never, children: [] };
    case 'link': {
      const title = mark.attrs?.title;
      return { type: 'link', url: String(mark.attrs?.href ?? ''), title: typeof title === 'string' && title ? title : null, children: [] };
    }
    case 'bold':
      return { type: 'strong', children: [] };
    case 'strike':
      return { type: 'delete', children: [] };
    default:
      return { type: 'emphasis', children: [] };
  }
}

function taskBox(paragraph: EditorNode | undefined): { checked: boolean; rest: EditorNode } | null {
  const first = paragraph?.content?.[0];
  if (paragraph?.type !== 'paragraph' || first?.type !== 'text') return null;
  const m = /^([☐☑])(?: |$)/.exec(first.text ?? '');
  if (!m) return null;
  const text = (first.text ?? '').slice(m[0].length);
  const content = [...(text ? [{ ...first, text }] : []), ...(paragraph.content ?? []).slice(1)];
  return { checked: m[1] === BOX_DONE, rest: { ...paragraph, content } };
}

const isEmptyParagraph = (node: Nodes) => node.type === 'paragraph' && node.children.length === 0;

function mdBlocks(content: EditorNode[] | undefined): RootContent[] {
  const out: RootContent[] = [];
  for (const node of content ?? []) out.push(...mdBlock(node));
  return out;
}

function mdBlock(node: EditorNode): RootContent[] {
  switch (node.type) {
    case 'paragraph':
      return [{ type: 'paragraph', children: phrasing(node.content) }];
    case 'heading': {
      const level = Math.min(6, Math.max(1, Number(node.attrs?.level) || 1)) as 1 | 2 | 3 | 4 | 5 | 6;
      return [{ type: 'heading', depth: level, children: phrasing(node.content) }];
    }
    case 'horizontalRule':
      return [{ type: 'thematicBreak' }];
    case 'blockquote':
      return [{ type: 'blockquote', children: mdBlocks(node.content).filter((n) => !isEmptyParagraph(n)) as never }];
    case 'bulletList':
    case 'orderedList': {
      const ordered = node.type === 'orderedList';
      const first = Number(node.attrs?.start);
      return [
        {
          type: 'list',
          ordered,
          start: ordered ? (Number.isInteger(first) && first >= 0 ? first : 1) : null,
          spread: false,
          children: (node.content ?? []).filter((n) => n.type === 'listItem').map(listItem),
        },
      ];
    }
    case 'listItem':
      return [{ type: 'list', ordered: false, spread: false, children: [listItem(node)] }];
    case 'codeBlock': {
      const info = typeof node.attrs?.language === 'string' ? node.attrs.language.trim() : '';
      const space = info.search(/\s/);
      const value = (node.content ?? []).map((n) => n.text ?? '').join('');
      return [{ type: 'code', lang: (space < 0 ? info : info.slice(0, space)) || null, meta: space < 0 ? null : info.slice(space + 1).trim() || null, value }];
    }
    case 'table':
      return [mdTable(node)];
    case 'image':
      return [{ type: 'paragraph', children: phrasing([node]) }];
    case SOURCE_BLOCK:
      return [{ type: 'html', value: String(node.attrs?.source ?? '') }];
    case 'text':
    case 'hardBreak':
    case 'inlineImage':
    case SOURCE_INLINE:
      return [{ type: 'paragraph', children: phrasing([node]) }];
    default: {
      // Containers the note has no form for (pages, for one) give their blocks.
      const content = node.content ?? [];
      if (content.some((n) => n.type === 'text' || n.type === 'hardBreak')) return [{ type: 'paragraph', children: phrasing(content) }];
      return mdBlocks(content);
    }
  }
}

function listItem(node: EditorNode): RootContent & { type: 'listItem' } {
  const content = [...(node.content ?? [])];
  const box = taskBox(content[0]);
  if (box) content[0] = box.rest;
  const children = mdBlocks(content);
  // The editor's item starts with a paragraph; an empty one before other blocks was never written.
  if (children.length > 1 && isEmptyParagraph(children[0])) children.shift();
  if (children.length === 1 && isEmptyParagraph(children[0])) children.length = 0;
  return { type: 'listItem', spread: false, checked: box ? box.checked : null, children: children as never };
}

function mdTable(node: EditorNode): Table {
  const rows = (node.content ?? []).filter((n) => n.type === 'tableRow');
  const width = Math.max(1, ...rows.map((row) => (row.content ?? []).length));
  const first = rows[0]?.content ?? [];
  const align = Array.from({ length: width }, (_, column) => {
    const side = first[column]?.content?.[0]?.attrs?.textAlign;
    return side === 'left' || side === 'center' || side === 'right' ? side : null;
  });
  return {
    type: 'table',
    align,
    children: rows.map((row) => ({
      type: 'tableRow',
      children: Array.from({ length: width }, (_, column) => {
        const cell = row.content?.[column];
        const inlineNodes: EditorNode[] = [];
        (cell?.content ?? []).forEach((child, index) => {
          if (index > 0) inlineNodes.push({ type: 'text', text: ' ' });
          inlineNodes.push(...(child.content ?? []));
        });
        return { type: 'tableCell', children: phrasing(inlineNodes) };
      }),
    })),
  };
}

// ---------- writing ----------

function write(children: RootContent[], style: Style): string {
  if (!children.length) return '';
  return toMarkdown({ type: 'root', children }, { ...style, extensions: WRITE_EXTENSIONS });
}

// One block in the form Markdown can hold it: two blocks are the same
// content when these texts are equal. Empty for what writes nothing.
function canonical(node: EditorNode): string {
  const trees = mdBlock(node).filter((n) => !isEmptyParagraph(n));
  return trees.length ? JSON.stringify(trees) : '';
}

// What a note written afresh uses.
const FRESH_STYLE: Style = { bullet: '-', bulletOther: '*', emphasis: '*', strong: '*', fence: '`', rule: '-' };

// The writing style of the note: the first marker of each kind it uses.
function styleOf(text: string, tree: Root, base: Style = FRESH_STYLE): Style {
  const style: Style = {};
  const visit = (node: Nodes) => {
    const at = text.charAt(start(node));
    if (node.type === 'list' && !node.ordered && !style.bullet && /[-*+]/.test(at)) style.bullet = at as Style['bullet'];
    if (node.type === 'list' && node.ordered && !style.bulletOrdered) {
      const m = /^\d+([.)])/.exec(text.slice(start(node), start(node) + 11));
      if (m) style.bulletOrdered = m[1] as Style['bulletOrdered'];
    }
    if (node.type === 'emphasis' && !style.emphasis && /[*_]/.test(at)) style.emphasis = at as Style['emphasis'];
    if (node.type === 'strong' && !style.strong && /[*_]/.test(at)) style.strong = at as Style['strong'];
    if (node.type === 'code' && !style.fence && /[`~]/.test(at)) style.fence = at as Style['fence'];
    if (node.type === 'thematicBreak' && !style.rule && /[-*_]/.test(at)) style.rule = at as Style['rule'];
    if ('children' in node) (node as Parents).children.forEach(visit);
  };
  visit(tree);
  const own = { ...base, ...style };
  own.bulletOther = own.bullet === '-' ? '*' : '-';
  return own;
}

interface Block {
  source: string;
  canonical: string;
  tree: RootContent;
}

export interface ReadNote {
  text: string;
  doc: EditorNode;
  // gaps[i] is the text before block i; the last one follows the last block.
  gaps: string[];
  blocks: Block[];
  style: Style;
  newline: string;
  // Every reference definition, written alone: a part of the note read on
  // its own resolves its references with them.
  definitions: string;
}

export function readNote(text: string): ReadNote {
  const tree = parse(text);
  const reader: Reader = { text, definitions: new Map() };
  collectDefinitions(tree, reader.definitions);
  const style = styleOf(text, tree);
  const gaps: string[] = [];
  const blockList: Block[] = [];
  const content: EditorNode[] = [];
  let at = 0;
  for (const child of tree.children) {
    const node = giveBlockIds(block(child, reader));
    gaps.push(text.slice(at, start(child)));
    blockList.push({ source: text.slice(start(child), end(child)), canonical: canonical(node), tree: child });
    content.push(node);
    at = end(child);
  }
  gaps.push(text.slice(at));
  const definitions = [...reader.definitions.values()].map((d) => write([{ ...d, position: undefined }], style).replace(/\n+$/, '')).join('\n');
  return { text, doc: { type: 'doc', content: content.length ? content : [emptyParagraph()] }, gaps, blocks: blockList, style, newline: text.includes('\r\n') ? '\r\n' : '\n', definitions };
}

// Pairs of (old index, new index) of a longest common run of equal texts.
function commonRuns(a: string[], b: string[]): [number, number][] {
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) head++;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail++;
  const pairs: [number, number][] = [];
  for (let i = 0; i < head; i++) pairs.push([i, i]);
  const x = a.slice(head, a.length - tail);
  const y = b.slice(head, b.length - tail);
  const table = Array.from({ length: x.length + 1 }, () => new Uint32Array(y.length + 1));
  for (let i = x.length - 1; i >= 0; i--)
    for (let j = y.length - 1; j >= 0; j--) table[i][j] = x[i] === y[j] ? table[i + 1][j + 1] + 1 : Math.max(table[i + 1][j], table[i][j + 1]);
  for (let i = 0, j = 0; i < x.length && j < y.length; ) {
    if (x[i] === y[j]) {
      pairs.push([head + i, head + j]);
      i++;
      j++;
    } else if (table[i + 1][j] >= table[i][j + 1]) i++;
    else j++;
  }
  for (let k = 0; k < tail; k++) pairs.push([a.length - tail + k, b.length - tail + k]);
  return pairs;
}

// Copies what the editor does not hold (loose or tight lists) from the block
// an edited one replaces, where their shapes agree.
function carrySpread(into: Nodes, from: Nodes | undefined) {
  if (!from || from.type !== into.type) return;
  if ((into.type === 'list' || into.type === 'listItem') && 'spread' in from) into.spread = from.spread;
  if ('children' in into && 'children' in from) {
    into.children.forEach((child, index) => {
      const old = (from as Parents).children[index] ?? (into.type === 'list' ? (from as Parents).children[0] : undefined);
      carrySpread(child, old);
    });
  }
}

// An edited block keeps the markers its old form used.
const localStyle = (note: ReadNote, old: RootContent | undefined): Style => (old ? styleOf(note.text, { type: 'root', children: [old] }, note.style) : note.style);

function hinted(node: EditorNode, old: RootContent | undefined): RootContent[] {
  const trees = mdBlock(node);
  for (const tree of trees) carrySpread(tree, old);
  return trees;
}

function writeBlock(note: ReadNote, node: EditorNode, old: RootContent | undefined): string {
  return write(hinted(node, old), localStyle(note, old)).replace(/\n+$/, '');
}

// The note's text for the editor's content: unchanged blocks keep their
// source and the gaps around them; edited and new blocks are written.
export function writeNote(note: ReadNote, doc: EditorNode): string {
  const nodes = (doc.content ?? []).map((node) => ({ node, canonical: canonical(node) })).filter((n) => n.canonical !== '');
  const oldKeys = note.blocks.map((b) => b.canonical);
  const newKeys = nodes.map((n) => n.canonical);
  if (oldKeys.length === newKeys.length && oldKeys.every((key, i) => key === newKeys[i])) return note.text;
  const pairs = commonRuns(oldKeys, newKeys);
  const lineEnds = (text: string) => (note.newline === '\n' ? text : text.replace(/\r?\n/g, note.newline));
  const written = new Map<number, string>();
  const replacing = new Map<number, RootContent>();
  // Pieces of the new text: its text, the old block it is (or -1 when
  // written), the old block an edited one replaces (or -1), and its key.
  type Piece = [string, number, number, string];
  const build = (oldGapsAroundEdits: boolean): { text: string; pieces: Piece[]; starts: number[] } => {
    const pieces: Piece[] = [];
    let i = 0;
    let j = 0;
    const take = (upToOld: number, upToNew: number) => {
      let replaced = i;
      for (; j < upToNew; j++) {
        const old = replaced < upToOld ? note.blocks[replaced] : undefined;
        const fits = old && mdBlock(nodes[j].node)[0]?.type === old.tree.type;
        if (fits) replacing.set(j, old.tree);
        if (!written.has(j)) written.set(j, lineEnds(writeBlock(note, nodes[j].node, fits ? old.tree : undefined)));
        pieces.push([written.get(j)!, -1, old ? replaced : -1, newKeys[j]]);
        if (old) replaced++;
      }
      i = upToOld;
    };
    for (const [oi, nj] of pairs) {
      take(oi, nj);
      pieces.push([note.blocks[oi].source, oi, oi, newKeys[nj]]);
      i = oi + 1;
      j = nj + 1;
    }
    take(note.blocks.length, nodes.length);
    if (!pieces.length) return { text: '', pieces, starts: [] };
    let text = pieces[0][1] === 0 ? note.gaps[0] : '';
    const starts: number[] = [];
    pieces.forEach(([piece, oldIndex, place], k) => {
      if (k > 0) {
        const [, prevOld, prevPlace] = pieces[k - 1];
        let gap = note.newline + note.newline;
        if (oldIndex >= 0 && prevOld === oldIndex - 1) gap = note.gaps[oldIndex];
        else if (oldGapsAroundEdits && place >= 0 && prevPlace === place - 1) gap = note.gaps[place].replace(/[ \t]+$/, '') || gap;
        text += gap;
      }
      starts.push(text.length);
      text += piece;
    });
    const last = pieces[pieces.length - 1];
    const trail = last[1] >= 0 && last[1] === note.blocks.length - 1 ? note.gaps[note.gaps.length - 1] : note.newline;
    return { text: text + trail, pieces, starts };
  };
  // A definition that went away can change how kept blocks read: then the whole note is read again.
  const definitionGone = note.blocks.some((b, i) => b.tree.type === 'definition' && !pairs.some(([oi]) => oi === i));
  for (const oldGaps of [true, false]) {
    const { text, pieces, starts } = build(oldGaps);
    if ((!definitionGone && changedPartsRead(note, text, pieces, starts)) || sameBlocks(text, newKeys)) return text;
  }
  // Blocks written beside each other can still read as one (two lists that
  // meet): the serializer then writes the whole note and keeps them apart.
  const kept = new Map(pairs.map(([i, j]) => [j, note.blocks[i].tree]));
  return lineEnds(write(nodes.flatMap((n, j) => (kept.has(j) ? [kept.get(j)!] : hinted(n.node, replacing.get(j)))), note.style));
}

// Whether each written piece, and each join of kept blocks that were not
// neighbours, reads back as the blocks meant: the text from the kept block
// before to the kept block after is read alone, so a keystroke does not
// read the whole note again.
function changedPartsRead(note: ReadNote, text: string, pieces: [string, number, number, string][], starts: number[]): boolean {
  const windows: [number, number][] = [];
  pieces.forEach(([, oldIndex], k) => {
    const changed = oldIndex < 0 || (k > 0 && pieces[k - 1][1] !== oldIndex - 1) || (k === 0 && oldIndex !== 0);
    if (!changed) return;
    const from = Math.max(0, k - 1);
    const to = Math.min(pieces.length - 1, k + 1);
    const last = windows[windows.length - 1];
    if (last && from <= last[1]) last[1] = Math.max(last[1], to);
    else windows.push([from, to]);
  });
  if (pieces.length && pieces[pieces.length - 1][1] !== note.blocks.length - 1) windows.push([pieces.length - 1, pieces.length - 1]);
  return windows.every(([from, to]) => {
    const endOf = to + 1 < pieces.length ? starts[to] + pieces[to][0].length : text.length;
    const part = text.slice(from === 0 ? 0 : starts[from], endOf);
    const extra = note.definitions ? `${note.newline}${note.newline}${note.definitions}${note.newline}` : '';
    const keys = pieces.slice(from, to + 1).map((p) => p[3]);
    return sameBlocks(part + extra, keys, note.definitions ? note.definitions.split('\n').length : 0);
  });
}

function sameBlocks(text: string, keys: string[], trailing = 0): boolean {
  const tree = parse(text);
  const reader: Reader = { text, definitions: new Map() };
  collectDefinitions(tree, reader.definitions);
  const children = tree.children.slice(0, tree.children.length - trailing);
  return tree.children.length === keys.length + trailing && children.every((child, i) => canonical(block(child, reader)) === keys[i]);
}

// ---------- conversions without a note behind them ----------

// Markdown for editor content read from HTML or a document: every block written.
export function editorToMarkdown(content: EditorNode[]): string {
  const text = write(mdBlocks(content).filter((n) => !isEmptyParagraph(n)), FRESH_STYLE);
  return text.replace(/\n+$/, '') + '\n';
}
