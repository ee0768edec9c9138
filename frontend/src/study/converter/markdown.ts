// Renders the intermediate document as CommonMark with pipe tables.
import { maxOf, type Block, type ConvertedDocument, type Inline, type InlineStyle, type List, type MarkerKind, type Table } from './model';

const SCRIPT_SCHEMES = new Set(['javascript', 'vbscript', 'livescript', 'mocha']);
const PICTURE_DATA_URL = /^data:image\/(png|jpeg|jpg|gif|webp|bmp)[;,]/i;

// A link target that may appear in the Markdown, or undefined when it must not.
export function safeUrl(raw: string): string | undefined {
  const squeezed = raw.replace(/[\u0000-\u0020\u007f-\u009f\u00ad\u200b-\u200f\u2028\u2029\ufeff]/g, '');
  if (squeezed === '') return undefined;
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(squeezed)?.[1]?.toLowerCase();
  if (scheme && SCRIPT_SCHEMES.has(scheme)) return undefined;
  if (scheme === 'data' && !PICTURE_DATA_URL.test(squeezed)) return undefined;
  return raw.trim().replace(/[\s()<>]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0'));
}

export function escapeMarkdown(value: string, inTable: boolean): string {
  let out = value.replace(inTable ? /[\\`*_[\]<>~|]/g : /[\\`*_[\]<>~]/g, '\\$&');
  out = out.replace(/&(?=#?[A-Za-z0-9]+;)/g, '\\&');
  return out;
}

// Text at the start of a line that Markdown would read as a block marker.
function escapeLineStart(line: string): string {
  return line.replace(/^([#>+=-]|\d{1,9}(?=[.)]))/, (m) => (m.length === 1 && !/\d/.test(m) ? '\\' + m : m + '\\'));
}

interface InlineOptions {
  inTable: boolean;
  assets: Map<string, string>;
}

const sameStyle = (a: InlineStyle, b: InlineStyle) =>
  !!a.bold === !!b.bold && !!a.italic === !!b.italic && !!a.strike === !!b.strike && !!a.code === !!b.code;

function mergeTexts(items: Inline[]): Inline[] {
  const out: Inline[] = [];
  for (const item of items) {
    const last = out[out.length - 1];
    if (item.kind === 'text' && last?.kind === 'text' && sameStyle(last.style, item.style)) {
      out[out.length - 1] = { ...last, text: last.text + item.text };
    } else out.push(item);
  }
  return out;
}

function codeSpan(value: string): string {
  const runs = value.match(/`+/g) ?? [];
  const fence = '`'.repeat(maxOf(runs, (r) => r.length, 0) + 1);
  const pad = value.startsWith('`') || value.endsWith('`') ? ' ' : '';
  return fence + pad + value + pad + fence;
}

function styled(inner: string, style: InlineStyle): string {
  const match = /^(\s*)([\s\S]*?)(\s*)$/.exec(inner)!;
  let core = match[2];
  if (core === '') return inner;
  if (style.strike) core = `~~${core}~~`;
  if (style.italic) core = `*${core}*`;
  if (style.bold) core = `**${core}**`;
  return match[1] + core + match[3];
}

function renderInlines(items: Inline[], options: InlineOptions): string {
  let out = '';
  for (const item of mergeTexts(items)) {
    switch (item.kind) {
      case 'text': {
        const value = item.text.replace(/\r\n?|\n/g, ' ');
        if (item.style.code) out += value.trim() === '' ? value : styled(codeSpan(value), { ...item.style, code: false });
        else out += styled(escapeMarkdown(value, options.inTable), item.style);
        break;
      }
      case 'link': {
        const label = renderInlines(item.content, options);
        const url = safeUrl(item.target.value);
        out += url && label.trim() !== '' ? `[${label}](${url})` : label;
        break;
      }
      case 'image': {
        const url = item.source.kind === 'asset' ? options.assets.get(item.source.assetId) : item.source.url && safeUrl(item.source.url);
        const alt = escapeMarkdown(item.alt.replace(/\s+/g, ' ').trim(), options.inTable);
        if (url) out += `![${alt}](${url.replace(/[\s()<>]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase())})`;
        else if (alt) out += alt;
        break;
      }
      case 'noteRef':
        out += `[^${noteLabel(item.noteId)}]`;
        break;
      case 'lineBreak':
        out += options.inTable ? '<br>' : '\\\n';
        break;
    }
  }
  return out;
}

const noteLabel = (id: string) => id.replace(/[^A-Za-z0-9_-]/g, '_') || 'note';

function tidy(rendered: string): string {
  // Drop line breaks and spaces at the ends, then guard every line's start.
  const lines = rendered
    .replace(/^(\s|\\\n)+/, '')
    .replace(/(\s|\\\n|\\$)+$/, '')
    .split('\n')
    .map((line) => escapeLineStart(line.replace(/^[ \t]+/, '')));
  return lines.join('\n');
}

function roman(n: number): string {
  const table: [number, string][] = [[1000, 'm'], [900, 'cm'], [500, 'd'], [400, 'cd'], [100, 'c'], [90, 'xc'], [50, 'l'], [40, 'xl'], [10, 'x'], [9, 'ix'], [5, 'v'], [4, 'iv'], [1, 'i']];
  let out = '';
  let rest = Math.max(1, Math.min(n, 3999));
  for (const [value, digits] of table) while (rest >= value) { out += digits; rest -= value; }
  return out;
}

function alpha(n: number): string {
  let out = '';
  let rest = Math.max(1, n);
  while (rest > 0) { rest--; out = String.fromCharCode(97 + (rest % 26)) + out; rest = Math.floor(rest / 26); }
  return out;
}

export function markerLabel(kind: MarkerKind, n: number): string {
  switch (kind) {
    case 'bullet': return '-';
    case 'decimal': return `${n}.`;
    case 'lowerAlpha': return `${alpha(n)}.`;
    case 'upperAlpha': return `${alpha(n).toUpperCase()}.`;
    case 'lowerRoman': return `${roman(n)}.`;
    case 'upperRoman': return `${roman(n).toUpperCase()}.`;
  }
}

class Renderer {
  private readonly assets = new Map<string, string>();

  constructor(doc: ConvertedDocument) {
    for (const asset of doc.assets) this.assets.set(asset.id, asset.originPart);
  }

  blocks(blocks: Block[]): string {
    return blocks.map((b) => this.block(b)).filter((s) => s !== '').join('\n\n');
  }

  inline(content: Inline[], inTable = false): string {
    return renderInlines(content, { inTable, assets: this.assets });
  }

  block(block: Block): string {
    switch (block.kind) {
      case 'heading': {
        // Headings are strong already; emphasis carried over from the heading style is noise.
        const textOnly = block.content.map((i): Inline =>
          i.kind === 'lineBreak' ? { kind: 'text', text: ' ', style: {} } : i.kind === 'text' ? { ...i, style: { ...i.style, bold: false } } : i,
        );
        const body = tidy(this.inline(textOnly)).replace(/^\\(?=[#>+=-])/, '');
        return body ? `${'#'.repeat(Math.min(6, Math.max(1, block.level)))} ${body}` : '';
      }
      case 'paragraph':
        return tidy(this.inline(block.content));
      case 'blockQuote': {
        const body = tidy(this.inline(block.content));
        return body ? body.split('\n').map((l) => `> ${l}`).join('\n') : '';
      }
      case 'codeBlock': {
        const value = (block.text ?? '').replace(/\r\n?/g, '\n').replace(/\n+$/, '');
        const runs = value.match(/^`{3,}|(?<=\n)`{3,}/g) ?? [];
        const fence = '`'.repeat(maxOf(runs, (r) => r.length + 1, 3));
        return `${fence}${(block.lang ?? '').replace(/[`\s]/g, '')}\n${value}\n${fence}`;
      }
      case 'rule':
        return '---';
      case 'list':
        return block.list ? this.list(block.list) : '';
      case 'table':
        return block.table ? this.table(block.table) : '';
    }
  }

  list(list: List): string {
    const lines: string[] = [];
    list.items.forEach((item, index) => {
      const label = item.markerLabel ?? markerLabel(list.marker.kind, list.start + index);
      const task = item.checked === undefined ? '' : item.checked ? '[x] ' : '[ ] ';
      const pad = ' '.repeat(label.length + 1);
      const parts: string[] = [];
      for (const child of item.blocks) {
        const rendered = this.block(child);
        if (rendered !== '') parts.push(rendered);
      }
      const body = parts.join('\n');
      const [first = '', ...rest] = body.split('\n');
      const firstIsNested = item.blocks[0]?.kind === 'list' || item.blocks[0]?.kind === 'table';
      if (firstIsNested) {
        lines.push(`${label} ${task}`.trimEnd());
        lines.push(...body.split('\n').map((l) => (l ? pad + l : l)));
      } else {
        lines.push(`${label} ${task}${first}`.trimEnd());
        lines.push(...rest.map((l) => (l ? pad + l : l)));
      }
    });
    return lines.join('\n');
  }

  cellText(blocks: Block[]): string {
    const parts: string[] = [];
    const walk = (items: Block[]) => {
      for (const b of items) {
        if (b.kind === 'list') b.list?.items.forEach((i) => walk(i.blocks));
        else if (b.kind === 'table') b.table?.grid.forEach((row) => row.forEach((s) => s.kind === 'origin' && walk(s.cell.blocks)));
        else if (b.kind === 'codeBlock') parts.push(escapeMarkdown(b.text ?? '', true).replace(/\n/g, '<br>'));
        else if (b.kind !== 'rule') {
          const t = this.inline(b.content, true).trim();
          if (t) parts.push(t);
        }
      }
    };
    walk(blocks);
    return parts.join('<br>');
  }

  table(table: Table): string {
    if (table.kind === 'layout') {
      const inner: Block[] = [];
      for (const row of table.grid) for (const slot of row) if (slot.kind === 'origin') inner.push(...slot.cell.blocks);
      return this.blocks(inner);
    }
    const width = maxOf(table.grid, (r) => r.length, 0);
    if (width === 0 || table.grid.length === 0) return '';
    const rows = table.grid.map((row) => {
      const cells: string[] = [];
      for (let c = 0; c < width; c++) {
        const slot = row[c];
        cells.push(slot && slot.kind === 'origin' ? this.cellText(slot.cell.blocks) : '');
      }
      return `| ${cells.join(' | ')} |`;
    });
    const separator = `|${' --- |'.repeat(width)}`;
    return [rows[0], separator, ...rows.slice(1)].join('\n');
  }

  notes(doc: ConvertedDocument): string {
    return doc.notes
      .map((note) => {
        const body = this.blocks(note.blocks).split('\n').map((l, i) => (i === 0 || l === '' ? l : '    ' + l)).join('\n');
        return `[^${noteLabel(note.id)}]: ${body}`.trimEnd();
      })
      .join('\n\n');
  }
}

export function renderMarkdown(doc: ConvertedDocument): string {
  const renderer = new Renderer(doc);
  const body = renderer.blocks(doc.blocks);
  const notes = renderer.notes(doc);
  const out = [body, notes].filter((s) => s !== '').join('\n\n');
  return out === '' ? '' : out + '\n';
}
