// Comma-separated values: one table, the first row as its header.
import Papa from 'papaparse';
import { decodeUnknownText } from './charset';
import type { ReadContext } from './context';
import { malformed } from './errors';
import { GridBuilder, maxOf, text, type Block } from './model';

export function readCsv(bytes: Uint8Array, ctx: ReadContext): void {
  if (bytes.includes(0)) throw malformed('', 'binary content is not comma-separated text');
  const source = decodeUnknownText(bytes);
  const parsed = Papa.parse<string[]>(source, { skipEmptyLines: 'greedy', delimitersToGuess: [',', ';', '\t', '|'] });
  const rows = parsed.data.filter((r) => Array.isArray(r));
  if (!rows.length) return;
  const width = maxOf(rows, (r) => r.length, 0);
  ctx.budget.chargeCells(rows.length * width, 'span');
  const builder = new GridBuilder();
  rows.forEach((row, r) => {
    for (let c = 0; c < width; c++) {
      const value = (row[c] ?? '').trim();
      const lines = value.split(/\r\n?|\n/);
      const content = lines.flatMap((line, i) => (i ? [{ kind: 'lineBreak' as const, style: {} }, text(line)] : line ? [text(line)] : []));
      const block: Block = { kind: 'paragraph', level: 0, content };
      builder.place(r, c, { colSpan: 1, rowSpan: 1, blocks: value ? [block] : [] });
    }
  });
  ctx.doc.blocks.push({ kind: 'table', level: 0, content: [], table: { kind: 'data', grid: builder.finish(), headerRows: 1 } });
}
