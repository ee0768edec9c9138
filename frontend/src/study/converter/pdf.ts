// PDF text through the PDF library, laid out by our own analysis: lines from
// baselines, headings from type size, lists from markers, tables from column gaps,
// repeated page headers and footers dropped. Pages with pictures and no text are
// reported for OCR instead.
import type { getDocument as GetDocument, OPS as OpsTable } from 'pdfjs-dist';
import { rawMessage } from '../../platform/userErrors';
import { encrypted, malformed } from './errors';
import { renderMarkdown } from './markdown';
import { GridBuilder, emptyDocument, maxOf, text, type Block, type MarkerKind } from './model';

export interface PdfEngine {
  getDocument: typeof GetDocument;
  OPS: typeof OpsTable;
  // Where the library finds its data files (CMaps, fonts) in this environment.
  options?: Partial<Parameters<typeof GetDocument>[0] & object>;
}

interface Report {
  warnings: string[];
  ocrPages: number[];
}

interface Item {
  str: string;
  x: number;
  y: number;
  width: number;
  size: number;
}

export interface Line {
  page: number;
  y: number;
  x: number;
  size: number;
  minSize: number;
  // Pieces separated by wide gaps, as table columns would be.
  cells: { x: number; text: string }[];
  text: string;
}

function toLines(items: Item[], page: number): Line[] {
  const lines: Line[] = [];
  let cur: Item[] = [];
  const flush = () => {
    if (!cur.length) return;
    // Space items only fill gaps; the gaps themselves tell words and columns apart.
    const sorted = cur.filter((i) => i.str.trim() !== '').sort((a, b) => a.x - b.x);
    if (!sorted.length) {
      cur = [];
      return;
    }
    const size = maxOf(sorted, (i) => i.size);
    const minSize = -maxOf(sorted, (i) => -i.size);
    const cells: { x: number; text: string }[] = [];
    let last: Item | undefined;
    for (const item of sorted) {
      const gap = last ? item.x - (last.x + last.width) : 0;
      if (!last || gap > size * 2) cells.push({ x: item.x, text: item.str });
      else {
        const cell = cells[cells.length - 1];
        const needsSpace = gap > size * 0.15 && !/\s$/.test(cell.text) && !/^\s/.test(item.str);
        cell.text += (needsSpace ? ' ' : '') + item.str;
      }
      last = item;
    }
    for (const c of cells) c.text = c.text.replace(/\s+/g, ' ').trim();
    const kept = cells.filter((c) => c.text);
    if (kept.length) lines.push({ page, y: sorted[0].y, x: kept[0].x, size, minSize, cells: kept, text: kept.map((c) => c.text).join(' ') });
    cur = [];
  };
  for (const item of items) {
    const ref = cur[0];
    if (ref && Math.abs(item.y - ref.y) > Math.max(ref.size, item.size) * 0.5) flush();
    cur.push(item);
  }
  flush();
  return lines;
}

const BULLET = /^([•◦▪▫■□●○‣⁃∙·\-–—*\uf0b7\uf0a7\uf076\uf0d8\uf0fc\uf06e\uf0a8])\s*/;
const NUMBERED = /^(\d{1,3}|[a-zA-Z]|[ivxlcdm]{1,6}|[IVXLCDM]{1,6})[.)]\s+/;

function markerOf(line: string): { marker: MarkerKind; start: number; rest: string } | undefined {
  const b = BULLET.exec(line);
  if (b) return { marker: 'bullet', start: 1, rest: line.slice(b[0].length) };
  const n = NUMBERED.exec(line);
  if (!n) return undefined;
  const label = n[1];
  const rest = line.slice(n[0].length);
  if (/^\d+$/.test(label)) return { marker: 'decimal', start: Number(label), rest };
  if (/^[ivxlcdm]+$/.test(label) && label !== 'c' && label !== 'd' && label !== 'l' && label !== 'm') return { marker: 'lowerRoman', start: 1, rest };
  if (/^[IVXLCDM]+$/.test(label) && label.length > 1) return { marker: 'upperRoman', start: 1, rest };
  if (/^[a-z]$/.test(label)) return { marker: 'lowerAlpha', start: label.charCodeAt(0) - 96, rest };
  if (/^[A-Z]$/.test(label)) return { marker: 'upperAlpha', start: label.charCodeAt(0) - 64, rest };
  return undefined;
}

// Lines that repeat at the top or bottom of most pages are running headers and footers.
function dropRunningLines(pages: Line[][]): void {
  if (pages.filter((p) => p.length).length < 2) return;
  const key = (l: Line) => l.text.replace(/\d+/g, '#');
  for (const pick of [(p: Line[]) => p[0], (p: Line[]) => p[p.length - 1]]) {
    const counts = new Map<string, number>();
    for (const p of pages) if (p.length) counts.set(key(pick(p)), (counts.get(key(pick(p))) ?? 0) + 1);
    const withText = pages.filter((p) => p.length).length;
    for (const p of pages) {
      if (!p.length) continue;
      const line = pick(p);
      if ((counts.get(key(line)) ?? 0) >= Math.max(2, Math.ceil(withText * 0.6)) && line.text.length < 120) p.splice(p.indexOf(line), 1);
    }
  }
}

export function layoutBlocks(pages: Line[][]): Block[] {
  dropRunningLines(pages);
  const lines = pages.flat();
  const weights = new Map<number, number>();
  for (const l of lines) weights.set(Math.round(l.size), (weights.get(Math.round(l.size)) ?? 0) + l.text.length);
  const body = [...weights.entries()].sort((a, b) => b[1] - a[1])[0]?.[0] ?? 12;
  const headingSizes = [...new Set(lines.filter((l) => l.minSize >= body * 1.15 && l.text.length < 200).map((l) => Math.round(l.minSize)))].sort((a, b) => b - a);
  const headingLevel = (l: Line) => {
    if (l.minSize < body * 1.15 || l.text.length >= 200) return 0;
    return Math.min(6, headingSizes.indexOf(Math.round(l.minSize)) + 1);
  };

  const out: Block[] = [];
  let para: { lines: Line[]; block: Block; list?: { marker: MarkerKind } } | undefined;
  let table: Line[] = [];
  const flushTable = () => {
    if (table.length >= 2) {
      // Columns start where the widest row's cells start; other rows' cells fall into those columns.
      const widest = table.reduce((a, b) => (b.cells.length > a.cells.length ? b : a));
      const starts = widest.cells.map((c) => c.x);
      const builder = new GridBuilder();
      table.forEach((l, r) => {
        const row: string[] = starts.map(() => '');
        for (const cell of l.cells) {
          let col = 0;
          for (let k = 0; k < starts.length; k++) if (starts[k] <= cell.x + l.size) col = k;
          row[col] = row[col] ? `${row[col]} ${cell.text}` : cell.text;
        }
        row.forEach((t, c) => builder.place(r, c, { colSpan: 1, rowSpan: 1, blocks: t ? [{ kind: 'paragraph', level: 0, content: [text(t)] }] : [] }));
      });
      out.push({ kind: 'table', level: 0, content: [], table: { kind: 'data', grid: builder.finish(), headerRows: 1 } });
    } else {
      for (const l of table) out.push({ kind: 'paragraph', level: 0, content: [text(l.text)] });
    }
    table = [];
  };
  const join = (a: string, b: string) => (/[A-Za-zÀ-ÿ]-$/.test(a) && /^[a-zà-ÿ]/.test(b) ? a.slice(0, -1) + b : `${a} ${b}`);

  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    const prev = lines[i - 1];
    if (line.cells.length >= 2 && headingLevel(line) === 0) {
      if (table.length && table[table.length - 1].cells.length !== line.cells.length && table.length >= 2) flushTable();
      para = undefined;
      table.push(line);
      continue;
    }
    if (table.length) flushTable();
    const level = headingLevel(line);
    const samePage = prev && prev.page === line.page;
    const gap = samePage ? prev.y - line.y : Infinity;
    if (level) {
      const last = out[out.length - 1];
      if (para && last?.kind === 'heading' && last.level === level && gap < line.size * 1.6) {
        const t = last.content[0];
        if (t?.kind === 'text') t.text = `${t.text} ${line.text}`;
      } else out.push({ kind: 'heading', level, content: [text(line.text)] });
      para = { lines: [line], block: out[out.length - 1] };
      continue;
    }
    const marker = markerOf(line.text);
    if (marker) {
      const last = out[out.length - 1];
      const item = { blocks: [{ kind: 'paragraph' as const, level: 0, content: [text(marker.rest)] }] };
      if (last?.kind === 'list' && last.list!.marker.kind === marker.marker && para?.list) last.list!.items.push(item);
      else out.push({ kind: 'list', level: 0, content: [], list: { marker: { kind: marker.marker }, start: marker.start, items: [item] } });
      para = { lines: [line], block: out[out.length - 1].list!.items[out[out.length - 1].list!.items.length - 1].blocks[0], list: { marker: marker.marker } };
      continue;
    }
    const continues =
      para && para.block.kind !== 'heading' && samePage && Math.abs(para.lines[para.lines.length - 1].size - line.size) < 0.6 && gap < line.size * 1.7;
    if (continues && para) {
      const t = para.block.content[0];
      if (t?.kind === 'text') t.text = join(t.text, line.text);
      para.lines.push(line);
      continue;
    }
    const block: Block = { kind: 'paragraph', level: 0, content: [text(line.text)] };
    out.push(block);
    para = { lines: [line], block };
  }
  if (table.length) flushTable();
  return out;
}

export async function pdfToMarkdown(bytes: Uint8Array, engine: PdfEngine, report?: Report): Promise<string> {
  // The library takes ownership of the buffer it is given.
  const task = engine.getDocument({ ...engine.options, data: bytes.slice(), enableXfa: false, isEvalSupported: false, disableFontFace: true, useSystemFonts: false, stopAtErrors: false, verbosity: 0 });
  let doc;
  try {
    doc = await task.promise;
  } catch (error) {
    const name = (error as { name?: string })?.name;
    if (name === 'PasswordException') throw encrypted('the PDF is password-protected');
    const detail = rawMessage(error);
    throw malformed('', `invalid PDF structure${detail ? ` (${detail})` : ''}`);
  }
  const imageOps = new Set([engine.OPS.paintImageXObject, engine.OPS.paintInlineImageXObject, engine.OPS.paintImageMaskXObject]);
  try {
    const pages: Line[][] = [];
    for (let n = 1; n <= doc.numPages; n++) {
      const page = await doc.getPage(n);
      const content = await page.getTextContent();
      const items: Item[] = [];
      for (const raw of content.items) {
        if (!('str' in raw)) continue;
        const [, , c, d, e, f] = raw.transform as number[];
        const size = Math.hypot(c, d) || raw.height || 10;
        if (raw.str === '' && !raw.hasEOL) continue;
        items.push({ str: raw.str, x: e, y: f, width: raw.width, size });
      }
      const lines = toLines(items, n);
      if (!lines.length) {
        const ops = await page.getOperatorList();
        if (ops.fnArray.some((fn) => imageOps.has(fn))) report?.ocrPages.push(n);
      } else {
        const all = lines.map((l) => l.text).join('');
        const broken = (all.match(/[\ufffd\ue000-\uf8ff]/g) ?? []).length;
        if (broken > 0 && broken / all.length > 0.05) report?.warnings.push(`page ${n}: broken font encoding may garble the text`);
      }
      pages.push(lines);
      page.cleanup();
    }
    const result = emptyDocument();
    result.blocks = layoutBlocks(pages);
    return renderMarkdown(result);
  } finally {
    await doc.destroy();
  }
}
