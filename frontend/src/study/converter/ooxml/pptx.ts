// PowerPoint presentations (PresentationML packages): slides in list order, each
// with its title, text, tables, pictures and speaker notes.
import type { ReadContext } from '../context';
import { malformed, missingPart } from '../errors';
import { ListAssembler } from '../lists';
import { GridBuilder, isBlank, rule, type Block, type Cell } from '../model';
import { findRel, openPackage, relationships, skippable, xmlPart, type Relationship } from '../package';
import { attr, child, descendants, elements, type XElement } from '../xml';
import type { ZipPackage } from '../zip';
import { graphicBlocks, pictureInline, textBodyParagraphs } from './drawing';

const TITLE_TYPES = new Set(['title', 'ctrTitle']);
const BODY_TYPES = new Set(['body', 'obj', undefined]);

function shapeBlocks(zip: ZipPackage, tree: XElement, rels: Map<string, Relationship>, ctx: ReadContext, out: Block[]): void {
  for (const el of elements(tree)) {
    switch (el.name) {
      case 'sp': {
        const ph = descendants(child(el, 'nvSpPr') ?? el, 'ph')[0];
        const type = ph ? attr(ph, 'type') ?? 'body' : undefined;
        const body = child(el, 'txBody');
        if (!body) break;
        if (type === 'sldNum' || type === 'dt' || type === 'ftr') break;
        const paragraphs = textBodyParagraphs(body, rels, !!ph && BODY_TYPES.has(type));
        if (type && TITLE_TYPES.has(type)) {
          const content = paragraphs.flatMap((p, i) => (i ? [{ kind: 'text' as const, text: ' ', style: {} }, ...p.content] : p.content));
          if (!isBlank(content)) out.push({ kind: 'heading', level: 2, content });
          break;
        }
        const lists = new ListAssembler(out);
        for (const p of paragraphs) {
          if (isBlank(p.content)) continue;
          const block: Block = { kind: 'paragraph', level: 0, content: p.content };
          lists.add(block, p.bullet ? { key: 'shape', level: p.level, marker: p.bullet, start: p.start } : undefined);
        }
        break;
      }
      case 'grpSp':
        shapeBlocks(zip, el, rels, ctx, out);
        break;
      case 'pic': {
        const blip = descendants(el, 'blip')[0];
        const cNvPr = descendants(el, 'cNvPr')[0];
        const image = pictureInline(zip, rels.get(attr(blip, 'r:embed') ?? ''), attr(cNvPr, 'descr') ?? '', ctx);
        if (image) out.push({ kind: 'paragraph', level: 0, content: [image] });
        break;
      }
      case 'graphicFrame': {
        const data = descendants(el, 'graphicData')[0];
        if (!data) break;
        const tbl = child(data, 'tbl');
        if (tbl) out.push(table(tbl, rels, ctx));
        else out.push(...graphicBlocks(zip, data, rels, ctx));
        break;
      }
      case 'AlternateContent': {
        const choice = child(el, 'Choice') ?? child(el, 'Fallback');
        if (choice) shapeBlocks(zip, choice, rels, ctx, out);
        break;
      }
    }
  }
}

function table(tbl: XElement, rels: Map<string, Relationship>, ctx: ReadContext): Block {
  const builder = new GridBuilder();
  elements(tbl, 'tr').forEach((tr, r) => {
    let col = 0;
    for (const tc of elements(tr, 'tc')) {
      if (attr(tc, 'hMerge') === '1' || attr(tc, 'vMerge') === '1') {
        col++;
        continue;
      }
      col = builder.freeColumn(r, col);
      const colSpan = Math.max(1, Math.min(Number(attr(tc, 'gridSpan') ?? 1) || 1, 1000));
      const rowSpan = Math.max(1, Math.min(Number(attr(tc, 'rowSpan') ?? 1) || 1, 100000));
      ctx.budget.chargeCells(colSpan * rowSpan, 'span');
      const body = child(tc, 'txBody');
      const blocks: Block[] = body
        ? textBodyParagraphs(body, rels, false).filter((p) => !isBlank(p.content)).map((p) => ({ kind: 'paragraph', level: 0, content: p.content }))
        : [];
      const cell: Cell = { colSpan, rowSpan, blocks };
      builder.place(r, col, cell);
      col += colSpan;
    }
  });
  const grid = builder.finish();
  return { kind: 'table', level: 0, content: [], table: { kind: grid[0]?.length > 1 ? 'data' : 'layout', grid, headerRows: attr(child(tbl, 'tblPr'), 'firstRow') === '1' ? 1 : 0 } };
}

function readSlide(zip: ZipPackage, part: string, ctx: ReadContext): Block[] {
  const root = xmlPart(zip, part, ctx);
  const tree = root && descendants(root, 'spTree')[0];
  if (!tree) throw malformed(part, 'slide has no shape tree');
  const rels = relationships(zip, part, ctx);
  const out: Block[] = [];
  shapeBlocks(zip, tree, rels, ctx, out);
  const notesPart = findRel(rels, 'notesSlide')?.target;
  if (notesPart) {
    const notes = skippable(ctx, notesPart, 'skipping corrupt part', () => {
      const notesRoot = xmlPart(zip, notesPart, ctx);
      const blocks: Block[] = [];
      for (const sp of notesRoot ? descendants(notesRoot, 'sp') : []) {
        const type = attr(descendants(sp, 'ph')[0], 'type');
        if (type && type !== 'body') continue;
        const body = child(sp, 'txBody');
        for (const p of body ? textBodyParagraphs(body, new Map(), false) : []) {
          if (!isBlank(p.content)) blocks.push({ kind: 'blockQuote', level: 0, content: p.content });
        }
      }
      return blocks;
    });
    if (notes) out.push(...notes);
  }
  return out;
}

export function readPptx(bytes: Uint8Array, ctx: ReadContext): void {
  const zip = openPackage(bytes, ctx);
  const main = findRel(relationships(zip, '', ctx), 'officeDocument')?.target ?? 'ppt/presentation.xml';
  if (!zip.has(main)) throw missingPart(main);
  const root = xmlPart(zip, main, ctx);
  const list = root && descendants(root, 'sldIdLst')[0];
  if (!list) throw malformed(main, 'presentation has no slide list');
  const rels = relationships(zip, main, ctx);
  const slides = elements(list, 'sldId').map((s) => rels.get(attr(s, 'r:id') ?? '')).filter((r): r is Relationship => !!r && !r.external);
  let read = 0;
  for (const rel of slides) {
    const blocks = skippable(ctx, rel.target, 'skipping corrupt part', () => readSlide(zip, rel.target, ctx));
    if (!blocks) continue;
    read++;
    if (ctx.doc.blocks.length) ctx.doc.blocks.push(rule());
    ctx.doc.blocks.push(...blocks);
  }
  if (slides.length && !read) throw malformed(main, 'no slide in the presentation could be read');
}
