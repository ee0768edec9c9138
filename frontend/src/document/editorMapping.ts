// Pure mappings between native documents and the editor's JSON content.
import { imageAttrsFromRecord, imageRecordFromAttrs, normalizeImageRecord, readBoolean } from './imageRecord';
import { makeIdsUnique, newDocument, nextBlockId, nowIso } from './nativeDocument';
import type {
  Asset,
  Block,
  BlockAttrs,
  DocumentLayout,
  EditorMark,
  EditorNode,
  ImageBlock,
  Mark,
  NativeDocument,
  TableCell,
  TableRow,
  TextRun,
} from './types';

const STRING_ATTRS = ['textAlign', 'lineHeight', 'backgroundColor', 'styleRole', 'tocTargetId'] as const;
const NUMBER_ATTRS = ['indent', 'spacingBefore', 'spacingAfter', 'tocLevel', 'tocPageNumber'] as const;
const FLAG_ATTRS = ['keepWithNext', 'keepTogether', 'pageBreakBefore', 'avoidPageBreak'] as const;
const EDITOR_BLOCK_ATTRS = [...STRING_ATTRS, ...NUMBER_ATTRS, ...FLAG_ATTRS] as const;
// Attributes set elsewhere (composition, slides) that no editor node holds;
// they are carried over from the existing document by block id.
const CARRIED_ATTRS = ['fontFamily', 'fontSize', 'color', 'textFit', 'backgroundColor'] as const;
// Marks whose attributes travel with them.
const MARKS_WITH_ATTRS = new Set(['textStyle', 'link', 'highlight']);
const KEPT_MARKS = new Set(['bold', 'italic', 'underline', 'strike', 'code', 'textStyle', 'link', 'highlight']);
export const CODE_BLOCK_ROLE = 'code-block';

export function assetSource(asset: Asset | undefined): string {
  if (!asset) return '';
  if (asset.storage === 'embedded') return `data:${asset.mime};base64,${asset.data ?? ''}`;
  return asset.path ?? '';
}

// ---------- native document -> editor ----------

function commonAttrs(block: Block): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  const attrs = block.attrs as Record<string, unknown> | undefined;
  if (attrs) {
    for (const key of EDITOR_BLOCK_ATTRS) if (attrs[key] !== undefined && attrs[key] !== null) out[key] = attrs[key];
  }
  out.blockId = block.id;
  return out;
}

function editorMarks(marks: Mark[] | undefined): EditorMark[] | undefined {
  if (!marks?.length) return undefined;
  return marks.map((mark) => (MARKS_WITH_ATTRS.has(mark.type) && mark.attrs ? { type: mark.type, attrs: { ...mark.attrs } } : { type: mark.type }));
}

function runsToInline(block: Block, assets: Record<string, Asset>): EditorNode[] | undefined {
  if (!block.content?.length) return undefined;
  const out: EditorNode[] = [];
  let imageIndex = 0;
  for (const run of block.content) {
    if (run.image) {
      const record = normalizeImageRecord(run.image, `${block.id}-run-${imageIndex++}`);
      out.push({ type: 'inlineImage', attrs: { ...imageAttrsFromRecord(record, assetSource(assets[record.assetId])) } });
      continue;
    }
    const text = run.text ?? '';
    const marks = editorMarks(run.marks);
    // Line breaks become hard breaks; most runs have none.
    for (let from = 0; ; ) {
      const end = text.indexOf('\n', from);
      const piece = end < 0 ? (from ? text.slice(from) : text) : text.slice(from, end);
      if (piece) out.push(marks ? { type: 'text', text: piece, marks } : { type: 'text', text: piece });
      if (end < 0) break;
      out.push({ type: 'hardBreak' });
      from = end + 1;
    }
  }
  return out;
}

function textNode(type: string, attrs: Record<string, unknown>, content: EditorNode[] | undefined): EditorNode {
  return content?.length ? { type, attrs, content } : { type, attrs };
}

function tableToEditor(block: Block, assets: Record<string, Asset>): EditorNode {
  const tableWidths = block.attrs?.columnWidths;
  const rows = (block.rows ?? []).map((row): EditorNode => {
    let column = 0;
    const cells = row.cells.map((cell): EditorNode => {
      const colspan = cell.colSpan || 1;
      const attrs: Record<string, unknown> = { colspan, rowspan: cell.rowSpan || 1 };
      const widths = cell.columnWidths?.length
        ? cell.columnWidths
        : tableWidths
          ? Array.from({ length: colspan }, (_, k) => tableWidths[column + k] ?? null)
          : undefined;
      if (widths?.some((w) => typeof w === 'number')) attrs.colwidth = widths.map((w) => (typeof w === 'number' ? w : null));
      column += Math.max(1, colspan);
      const content = blocksToEditor((cell.blocks ?? []).filter((b) => b.type !== 'pageBreak'), assets);
      return { type: row.repeatHeader ? 'tableHeader' : 'tableCell', attrs, content: content.length ? content : [{ type: 'paragraph' }] };
    });
    return {
      type: 'tableRow',
      attrs: {
        rowheight: row.rowHeight ?? null,
        allowBreakAcrossPages: row.allowBreakAcrossPages ?? true,
        repeatHeader: row.repeatHeader ?? false,
      },
      content: cells,
    };
  });
  return { type: 'table', attrs: commonAttrs(block), content: rows };
}

// A list item's nesting depth; absent is the outermost list.
export function listLevel(block: Block): number {
  const level = block.level;
  return typeof level === 'number' && Number.isInteger(level) && level > 0 ? level : 0;
}

// A run of consecutive list items as lists: items of one kind at one depth
// share a list (so numbering runs on), a deeper item goes into a list inside
// the item before it, and an item can be at most one level deeper than that.
function listsToEditor(items: Block[], assets: Record<string, Asset>): EditorNode[] {
  const out: EditorNode[] = [];
  const open: { list: EditorNode[]; ordered: boolean }[] = [];
  for (const block of items) {
    const ordered = !!block.ordered;
    const depth = Math.min(listLevel(block), open.length);
    open.length = Math.min(open.length, depth + 1);
    if (open.length > depth && open[depth].ordered !== ordered) open.length = depth;
    if (open.length === depth) {
      const list: EditorNode[] = [];
      const container = depth === 0 ? out : open[depth - 1].list.at(-1)!.content!;
      container.push({ type: ordered ? 'orderedList' : 'bulletList', content: list });
      open.push({ list, ordered });
    }
    open[depth].list.push({
      type: 'listItem',
      attrs: commonAttrs(block),
      // The item's paragraph has its id from the start (it is never saved: the
      // item's is), or the editor's first change would give every item's
      // paragraph one and draw the whole list again.
      content: [textNode('paragraph', { ...itemParagraphAttrs(block), blockId: nextBlockId() }, runsToInline(block, assets))],
    });
  }
  return out;
}

function blocksToEditor(blocks: Block[], assets: Record<string, Asset>): EditorNode[] {
  const out: EditorNode[] = [];
  for (let i = 0; i < blocks.length; i++) {
    const block = blocks[i];
    switch (block.type) {
      case 'heading':
        out.push(textNode('heading', { ...commonAttrs(block), level: block.level }, runsToInline(block, assets)));
        break;
      case 'listItem': {
        let end = i + 1;
        while (end < blocks.length && blocks[end].type === 'listItem') end++;
        for (const list of listsToEditor(blocks.slice(i, end), assets)) out.push(list);
        i = end - 1;
        break;
      }
      case 'image': {
        if (!block.image) {
          out.push(textNode('paragraph', commonAttrs(block), undefined));
          break;
        }
        const record = normalizeImageRecord(block.image, block.id);
        out.push({
          type: 'image',
          attrs: { ...commonAttrs(block), ...imageAttrsFromRecord(record, assetSource(assets[record.assetId])), blockId: block.id },
        });
        break;
      }
      case 'table':
        out.push(tableToEditor(block, assets));
        break;
      case 'pageBreak':
        out.push({ type: 'pageBreak' });
        break;
      case 'component':
        out.push({ type: 'paragraph', attrs: commonAttrs(block) });
        break;
      default:
        if (block.attrs?.styleRole === CODE_BLOCK_ROLE) {
          const text = (block.content ?? []).map((run) => run.text ?? '').join('');
          const language = typeof block.props?.language === 'string' ? block.props.language : null;
          out.push(text ? { type: 'codeBlock', attrs: { language }, content: [{ type: 'text', text }] } : { type: 'codeBlock', attrs: { language } });
          break;
        }
        out.push(textNode('paragraph', commonAttrs(block), runsToInline(block, assets)));
    }
  }
  return out;
}

export function documentToEditor(document: NativeDocument): EditorNode {
  const content = blocksToEditor(document.blocks ?? [], document.assets ?? {});
  return { type: 'doc', content: content.length ? content : [{ type: 'paragraph' }] };
}

// ---------- editor -> native document ----------

export interface EditorToDocumentOptions {
  title: string;
  existing?: NativeDocument;
  now?: Date;
}

function nonBlank(value: unknown): value is string {
  return typeof value === 'string' && value.trim() !== '';
}

class DocumentBuilder {
  private topId = 1;
  private nestedId = 1;
  private assetCounter = 1;
  readonly assets: Record<string, Asset>;
  private readonly sourceIndex = new Map<string, string>();
  private readonly existingBlocks = new Map<string, Block>();

  constructor(existing: NativeDocument | undefined) {
    this.assets = { ...(existing?.assets ?? {}) };
    for (const [id, asset] of Object.entries(this.assets)) {
      const src = assetSource(asset);
      if (src && !this.sourceIndex.has(src)) this.sourceIndex.set(src, id);
    }
    if (existing) indexBlocks(existing.blocks ?? [], this.existingBlocks);
  }

  nextId(nested: boolean): string {
    return nested ? `tb${this.nestedId++}` : `b${this.topId++}`;
  }

  blockId(node: EditorNode, nested: boolean): string {
    const id = node.attrs?.blockId;
    return nonBlank(id) ? id : this.nextId(nested);
  }

  resolveAsset(src: unknown): string {
    const source = typeof src === 'string' ? src : '';
    const found = this.sourceIndex.get(source);
    if (found) return found;
    let id = `a${this.assetCounter++}`;
    while (id in this.assets) id = `a${this.assetCounter++}`;
    const match = /^data:([^;,]+)((?:;[^;,]*)*);base64,(.*)$/s.exec(source);
    this.assets[id] = match
      ? { mime: match[1], storage: 'embedded', data: match[3] }
      : { mime: 'application/octet-stream', storage: 'file', path: source };
    this.sourceIndex.set(source, id);
    return id;
  }

  get assetCount(): number {
    return this.assetCounter;
  }

  image(attrs: Record<string, unknown>, key: string | ((counter: number) => string)): ImageBlock {
    const assetId = this.resolveAsset(attrs.src);
    const record = imageRecordFromAttrs(attrs, assetId);
    // The counter names the inline image after its asset was resolved.
    const k = typeof key === 'string' ? key : key(this.assetCounter - 1);
    return normalizeImageRecord(record, k);
  }

  runs(nodes: EditorNode[] | undefined, nested: boolean): TextRun[] {
    const out: TextRun[] = [];
    const visit = (list: EditorNode[] | undefined) => {
      for (const node of list ?? []) {
        if (node.type === 'text') {
          if (!node.text) continue;
          const marks = runMarks(node.marks);
          out.push(marks ? { text: node.text, marks } : { text: node.text });
        } else if (node.type === 'hardBreak') {
          out.push({ text: '\n' });
        } else if (node.type === 'inlineImage') {
          const attrs = node.attrs ?? {};
          const scope = nested ? 'nested' : 'top';
          const image = this.image(attrs, nonBlank(attrs.objectId) ? attrs.objectId : (n) => `${scope}-inline-image-${n}`);
          out.push({ image });
        } else if (node.content) {
          visit(node.content);
        }
      }
    };
    visit(nodes);
    return out;
  }

  carry(block: Block): Block {
    const old = this.existingBlocks.get(block.id);
    if (!old) return block;
    if (old.type === 'component' && block.type === 'paragraph' && !block.content?.length) {
      const restored: Block = { ...old, id: block.id };
      const attrs = { ...(old.attrs ?? {}), ...(block.attrs ?? {}) };
      if (Object.keys(attrs).length) restored.attrs = attrs;
      return restored;
    }
    const oldAttrs = old.attrs as Record<string, unknown> | undefined;
    if (!oldAttrs) return block;
    let attrs: Record<string, unknown> | undefined;
    for (const key of CARRIED_ATTRS) {
      if (oldAttrs[key] !== undefined && (block.attrs as Record<string, unknown> | undefined)?.[key] === undefined) {
        attrs ??= { ...(block.attrs ?? {}) };
        attrs[key] = oldAttrs[key];
      }
    }
    return attrs ? { ...block, attrs: attrs as BlockAttrs } : block;
  }

  nodes(list: EditorNode[] | undefined, nested: boolean, out: Block[]): void {
    for (const node of list ?? []) this.node(node, nested, out);
  }

  node(node: EditorNode, nested: boolean, out: Block[]): void {
    switch (node.type) {
      case 'paragraph':
      case 'heading': {
        const block: Block = { id: this.blockId(node, nested), type: node.type };
        if (node.type === 'heading') {
          const level = Number(node.attrs?.level);
          block.level = Number.isFinite(level) ? Math.min(6, Math.max(1, Math.trunc(level))) : 1;
        }
        const attrs = blockAttrsOf(node);
        if (attrs) block.attrs = attrs;
        const runs = this.runs(node.content, nested);
        if (runs.length) block.content = runs;
        out.push(this.carry(block));
        return;
      }
      case 'bulletList':
      case 'orderedList':
        this.list(node, 0, nested, out);
        return;
      case 'listItem':
        this.listItem(node, false, 0, nested, out);
        return;
      case 'image': {
        const id = this.blockId(node, nested);
        const block: Block = { id, type: 'image', image: this.image(node.attrs ?? {}, id) };
        const attrs = blockAttrsOf(node);
        if (attrs) block.attrs = attrs;
        out.push(this.carry(block));
        return;
      }
      case 'table':
        out.push(this.carry(this.table(node, nested)));
        return;
      case 'pageBreak':
        out.push({ id: this.nextId(nested), type: 'pageBreak' });
        return;
      case 'horizontalRule':
        out.push({ id: this.nextId(nested), type: 'paragraph', content: [{ text: '---' }] });
        return;
      case 'codeBlock': {
        const text = (node.content ?? []).map((child) => child.text ?? '').join('');
        const block: Block = { id: this.nextId(nested), type: 'paragraph', attrs: { styleRole: CODE_BLOCK_ROLE } };
        if (text) block.content = [{ text, marks: [{ type: 'code' }] }];
        if (nonBlank(node.attrs?.language)) block.props = { language: node.attrs.language };
        out.push(block);
        return;
      }
      default:
        this.nodes(node.content, nested, out);
    }
  }

  list(node: EditorNode, depth: number, nested: boolean, out: Block[]): void {
    for (const item of node.content ?? []) this.listItem(item, node.type === 'orderedList', depth, nested, out);
  }

  // The item's own text makes its block; the lists inside it follow as
  // items one level deeper.
  listItem(item: EditorNode, ordered: boolean, depth: number, nested: boolean, out: Block[]): void {
    const block: Block = { id: this.blockId(item, nested), type: 'listItem', ordered };
    if (depth > 0) block.level = depth;
    const attrs = { ...paragraphAttrsOf(item), ...blockAttrsOf(item) };
    if (Object.keys(attrs).length) block.attrs = attrs;
    const children = item.content ?? [];
    const runs = this.runs(children.filter((child) => !isList(child)), nested);
    if (runs.length) block.content = runs;
    out.push(this.carry(block));
    for (const child of children) if (isList(child)) this.list(child, depth + 1, nested, out);
  }

  table(node: EditorNode, nested: boolean): Block {
    const id = this.blockId(node, nested);
    const rowNodes = (node.content ?? []).filter((row) => row.type === 'tableRow');
    const widths: (number | null)[] = [];
    for (const row of rowNodes) {
      let column = 0;
      for (const cell of row.content ?? []) {
        if (cell.type !== 'tableCell' && cell.type !== 'tableHeader') continue;
        const span = positiveInt(cell.attrs?.colspan) ?? 1;
        const colwidth = Array.isArray(cell.attrs?.colwidth) ? (cell.attrs.colwidth as unknown[]) : [];
        for (let k = 0; k < span; k++) {
          const w = colwidth[k];
          while (widths.length <= column + k) widths.push(null);
          if (widths[column + k] === null && typeof w === 'number' && w > 0) widths[column + k] = Math.round(w);
        }
        column += span;
      }
    }
    const hasWidths = widths.some((w) => typeof w === 'number');
    const rows: TableRow[] = [];
    for (const rowNode of rowNodes) {
      const cellNodes = (rowNode.content ?? []).filter((c) => c.type === 'tableCell' || c.type === 'tableHeader');
      if (!cellNodes.length) continue;
      let column = 0;
      const cells = cellNodes.map((cellNode): TableCell => {
        const blocks: Block[] = [];
        this.nodes(cellNode.content, true, blocks);
        if (!blocks.length) blocks.push({ id: this.nextId(true), type: 'paragraph' });
        const colSpan = positiveInt(cellNode.attrs?.colspan) ?? 1;
        const cell: TableCell = { blocks, colSpan };
        const rowSpan = positiveInt(cellNode.attrs?.rowspan);
        if (rowSpan) cell.rowSpan = rowSpan;
        if (hasWidths) {
          const slice = Array.from({ length: colSpan }, (_, k) => widths[column + k] ?? null);
          if (slice.some((w) => typeof w === 'number')) cell.columnWidths = slice;
        }
        column += colSpan;
        return cell;
      });
      const row: TableRow = { cells };
      const height = Number(rowNode.attrs?.rowheight);
      if (height > 0) row.rowHeight = Math.round(height);
      row.allowBreakAcrossPages = readBoolean(rowNode.attrs?.allowBreakAcrossPages, true);
      row.repeatHeader = readBoolean(rowNode.attrs?.repeatHeader, false) || cellNodes.some((c) => c.type === 'tableHeader');
      rows.push(row);
    }
    if (!rows.length) rows.push({ cells: [{ blocks: [{ id: this.nextId(true), type: 'paragraph' }] }] });
    const block: Block = { id, type: 'table', rows };
    const attrs: BlockAttrs = { ...(blockAttrsOf(node) ?? {}) };
    if (hasWidths) attrs.columnWidths = widths;
    if (Object.keys(attrs).length) block.attrs = attrs;
    return block;
  }
}

const isList = (node: EditorNode) => node.type === 'bulletList' || node.type === 'orderedList';

function indexBlocks(blocks: Block[], index: Map<string, Block>): void {
  for (const block of blocks) {
    if (!index.has(block.id)) index.set(block.id, block);
    for (const row of block.rows ?? []) for (const cell of row.cells ?? []) indexBlocks(cell.blocks ?? [], index);
  }
}

function positiveInt(value: unknown): number | undefined {
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? Math.round(n) : undefined;
}

// Alignment, line height and indent of a list item live on its paragraph in the editor.
const ITEM_PARAGRAPH_ATTRS = ['textAlign', 'lineHeight', 'indent'] as const;

function itemParagraphAttrs(block: Block): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const key of ITEM_PARAGRAPH_ATTRS) if (block.attrs?.[key] !== undefined && block.attrs[key] !== null) out[key] = block.attrs[key];
  return out;
}

function paragraphAttrsOf(item: EditorNode): BlockAttrs {
  const paragraph = (item.content ?? []).find((child) => child.type === 'paragraph');
  const source = blockAttrsOf(paragraph ?? { type: 'paragraph' }) as Record<string, unknown> | undefined;
  const out: Record<string, unknown> = {};
  for (const key of ITEM_PARAGRAPH_ATTRS) if (source?.[key] !== undefined && !(key === 'indent' && source[key] === 0)) out[key] = source[key];
  return out as BlockAttrs;
}

function blockAttrsOf(node: EditorNode): BlockAttrs | undefined {
  const source = node.attrs;
  if (!source) return undefined;
  const out: Record<string, unknown> = {};
  for (const key of STRING_ATTRS) if (typeof source[key] === 'string') out[key] = source[key];
  for (const key of NUMBER_ATTRS) if (typeof source[key] === 'number' && Number.isFinite(source[key])) out[key] = source[key];
  for (const key of FLAG_ATTRS) if (typeof source[key] === 'boolean') out[key] = source[key];
  return Object.keys(out).length ? (out as BlockAttrs) : undefined;
}

function runMarks(marks: EditorMark[] | undefined): Mark[] | undefined {
  if (!marks?.length) return undefined;
  const out: Mark[] = [];
  for (const mark of marks) {
    if (!KEPT_MARKS.has(mark.type)) continue;
    if (!MARKS_WITH_ATTRS.has(mark.type)) {
      out.push({ type: mark.type });
      continue;
    }
    const attrs: Record<string, string> = {};
    for (const [key, value] of Object.entries(mark.attrs ?? {})) {
      if (value === null || value === undefined || value === '') continue;
      attrs[key] = String(value);
    }
    out.push(Object.keys(attrs).length ? { type: mark.type, attrs } : { type: mark.type });
  }
  return out.length ? out : undefined;
}

function pageLayout(base: DocumentLayout, first: EditorNode | undefined): DocumentLayout {
  const attrs = first?.attrs ?? {};
  const text = (key: string, fallback: string | undefined) => (nonBlank(attrs[key]) ? (attrs[key] as string) : fallback);
  const columnsValue = Math.floor(Number(attrs.columns));
  const layout: DocumentLayout = {
    ...base,
    pageSize: text('pageSize', base.pageSize)!,
    orientation: text('orientation', base.orientation)!,
    marginPreset: text('marginPreset', base.marginPreset)!,
    columns:
      first && typeof attrs.columns === 'number' && columnsValue >= 1 && columnsValue <= 3 ? columnsValue : base.columns || 1,
    headerText: text('headerText', base.headerText ?? ''),
    footerText: text('footerText', base.footerText ?? ''),
    pageNumberStart: base.pageNumberStart ?? 1,
    pageNumberFormat: base.pageNumberFormat ?? 'decimal',
  };
  if (base.margins) layout.margins = base.margins;
  return layout;
}

function numberCaptions(blocks: Block[]): void {
  let next = 1;
  const visit = (image: ImageBlock | undefined) => {
    if (image?.caption?.text?.trim()) image.caption = { ...image.caption, number: next++ };
  };
  const walk = (list: Block[]) => {
    for (const block of list) {
      for (const run of block.content ?? []) visit(run.image);
      visit(block.image);
      for (const row of block.rows ?? []) for (const cell of row.cells) walk(cell.blocks);
    }
  };
  walk(blocks);
}

export function editorToDocument(editorDoc: EditorNode, options: EditorToDocumentOptions): NativeDocument {
  const now = options.now ?? new Date();
  const existing = options.existing;
  const fresh = newDocument(options.title, now);
  const builder = new DocumentBuilder(existing);
  const top = editorDoc.content ?? [];
  const paged = top.length > 0 && top.every((node) => node.type === 'page');
  const base: DocumentLayout = existing?.layout ?? { pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal' };
  const layout = pageLayout(base, paged ? top[0] : undefined);
  let nodes: EditorNode[] = top;
  if (paged) {
    nodes = [];
    top.forEach((page, i) => {
      if (i > 0) nodes.push({ type: 'pageBreak' });
      // One by one: spreading a long page's content into push's arguments
      // overflows the stack past some hundred thousand nodes.
      for (const node of page.content ?? []) nodes.push(node);
    });
  }
  let blocks: Block[] = [];
  builder.nodes(nodes, false, blocks);
  if (!blocks.length) blocks.push({ id: builder.nextId(false), type: 'paragraph' });
  numberCaptions(blocks);
  blocks = makeIdsUnique(blocks);
  const document: NativeDocument = {
    schemaVersion: 2,
    kind: existing?.kind ?? 'document',
    metadata: {
      title: options.title.trim() || existing?.metadata.title || fresh.metadata.title,
      createdAt: existing?.metadata.createdAt || nowIso(now),
      updatedAt: nowIso(now),
    },
    layout,
    blocks,
    assets: builder.assets,
  };
  return document;
}
