// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { DEFAULT_LIMITS, formatFromBytes, formatFromExtension, formatFromPath, toDocument, toMarkdownBytes, type ConvertedDocument, type FormatId } from './index';
import { renderMarkdown, safeUrl } from './markdown';
import { GridBuilder, paragraph, text, type Block } from './model';
import { docx, sharedFixture, wp, zip } from './testutil/build';
import { failure } from './testutil/failure';

const shared = sharedFixture;


const doc = (blocks: Block[], extra: Partial<ConvertedDocument> = {}): ConvertedDocument => ({ blocks, notes: [], assets: [], warnings: [], ...extra });

describe('format ids', () => {
  it.each<[string, FormatId | undefined]>([
    ['Informe.DOCX', 'docx'], ['macro.docm', 'docx'], ['a/b/slides.pptm', 'pptx'], ['C:\\x\\libro.xlsm', 'xlsx'], ['viejo.xls', 'xlsx'],
    ['binario.xlsb', 'xlsx'], ['notas.odt', 'odt'], ['hoja.ods', 'ods'], ['charla.odp', 'odp'], ['libro.epub', 'epub'],
    ['datos.csv', 'csv'], ['carta.rtf', 'rtf'], ['viejo.doc', 'doc'], ['viejo.ppt', 'ppt'], ['scan.PDF', 'pdf'],
    ['notes.txt', undefined], ['README', undefined], ['archive.docx.zip', undefined],
  ])('%s → %s', (path, format) => {
    expect(formatFromPath(path)).toBe(format);
  });

  it('takes extensions with or without the dot', () => {
    expect(formatFromExtension('.ODP')).toBe('odp');
    expect(formatFromExtension('toString')).toBeUndefined();
  });

  it.each<[string, Uint8Array, FormatId | undefined]>([
    ['pdf header', new TextEncoder().encode('%PDF-1.7\n...'), 'pdf'],
    ['rtf group', new TextEncoder().encode('  {\\rtf1\\ansi hola}'), 'rtf'],
    ['word package', docx(wp('x')), 'docx'],
    ['word package by content type only', zip({ '[Content_Types].xml': '<Types><Override PartName="/main.xml" ContentType="application/vnd.ms-word.document.macroEnabled.main+xml"/></Types>', 'main.xml': '<x/>' }), 'docx'],
    ['opendocument by mimetype', zip({ mimetype: 'application/vnd.oasis.opendocument.spreadsheet', 'content.xml': '<x/>' }, 0), 'ods'],
    ['opendocument by manifest', zip({ 'META-INF/manifest.xml': '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"><manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.presentation"/></manifest:manifest>' }), 'odp'],
    ['epub by container', zip({ 'META-INF/container.xml': '<container/>' }), 'epub'],
    ['plain zip', zip({ 'hello.txt': 'hola' }), undefined],
    ['plain text', new TextEncoder().encode('solo texto'), undefined],
    ['empty', new Uint8Array(0), undefined],
  ])('content: %s', (_name, bytes, format) => {
    expect(formatFromBytes(bytes)).toBe(format);
  });
});

describe('errors', () => {
  it.each<[string, () => unknown, string, string | undefined]>([
    ['a plain ZIP', () => toMarkdownBytes(zip({ 'a.txt': 'hola' })), 'unsupported', 'Cannot detect file format'],
    ['unknown content', () => toMarkdownBytes(new TextEncoder().encode('hola')), 'unsupported', 'unrecognized file content: name the format explicitly'],
    ['text named .docx', () => toMarkdownBytes(shared('not-a-zip.docx'), 'docx'), 'malformed', undefined],
    ['a cut package', () => toMarkdownBytes(shared('truncated.docx'), 'docx'), 'malformed', undefined],
    ['a missing main part', () => toMarkdownBytes(zip({ '[Content_Types].xml': '<Types/>', 'word/document.xml': '<x/>' }).slice(), 'docx'), 'malformed', 'no document body'],
    ['a package without its document', () => toMarkdownBytes(zip({ '[Content_Types].xml': '<Types/>' }), 'docx'), 'missingPart', undefined],
    ['PDF asked for a document model', () => toDocument(new TextEncoder().encode('%PDF-1.4')), 'unsupported', 'PDF converts directly to Markdown; use to_markdown or to_markdown_bytes'],
  ])('%s', async (_name, run, code, message) => {
    const error = await failure(run);
    expect(error.code).toBe(code);
    if (message) expect(error.message).toContain(message);
  });

  it('names the part and a detail when a file is damaged', async () => {
    const error = await failure(() => toMarkdownBytes(shared('doctype.docx')));
    expect(error).toMatchObject({ code: 'malformed', part: 'word/document.xml' });
    expect(error.detail).toMatch(/document type/);
  });
});

describe('safety limits', () => {
  it('has the documented defaults', () => {
    expect(DEFAULT_LIMITS).toEqual({
      max_entry_count: 100_000, max_entry_bytes: 134_217_728, max_total_bytes: 536_870_912, max_asset_total_bytes: 134_217_728,
      max_xml_nodes: 2_000_000, max_xml_depth: 256, max_expansion: 4_000_000, max_expansion_text_bytes: 67_108_864,
      max_records: 16_000_000, max_record_depth: 64,
    });
  });

  const big = `<w:p><w:r><w:t>${'a'.repeat(200_000)}</w:t></w:r></w:p>`;
  it.each<[string, Uint8Array, Record<string, number>, string]>([
    ['entries', docx(wp('x'), Object.fromEntries(Array.from({ length: 20 }, (_, i) => [`f${i}.txt`, 'x']))), { max_entry_count: 10 }, 'max_entry_count'],
    ['one entry', docx(big), { max_entry_bytes: 100_000 }, 'max_entry_bytes'],
    ['the package', docx(big), { max_total_bytes: 150_000 }, 'max_total_bytes'],
    ['elements', docx(wp('x').repeat(50)), { max_xml_nodes: 100 }, 'max_xml_nodes'],
    ['nesting', docx(`${'<w:sdt><w:sdtContent>'.repeat(40)}${wp('x')}${'</w:sdtContent></w:sdt>'.repeat(40)}`), { max_xml_depth: 50 }, 'max_xml_depth'],
  ])('%s', async (_name, bytes, limits, limit) => {
    const error = await failure(() => toMarkdownBytes(bytes, 'docx', { limits }));
    expect(error).toMatchObject({ code: 'resourceLimit', limit });
  });

  it('reports the package budget in its own words', async () => {
    const error = await failure(() => toMarkdownBytes(docx(big), 'docx', { limits: { max_total_bytes: 150_000 } }));
    expect(error.message).toContain("exceeds the archive's remaining decompression budget");
  });

  it('stops inflating a bomb at the entry cap, whatever its header declares', async () => {
    // A 4 MiB run of zeros: the stored sizes are rewritten to claim 10 bytes.
    const bomb = docx(wp('x'), { 'word/media/zeros.bin': new Uint8Array(4 * 1024 * 1024) }, '');
    const name = new TextEncoder().encode('word/media/zeros.bin');
    const view = new DataView(bomb.buffer);
    for (let i = 0; i + 46 < bomb.length; i++) {
      const sig = view.getUint32(i, true);
      if ((sig === 0x04034b50 || sig === 0x02014b50) && name.every((b, k) => bomb[i + (sig === 0x04034b50 ? 30 : 46) + k] === b)) {
        view.setUint32(i + (sig === 0x04034b50 ? 22 : 24), 10, true);
      }
    }
    const { ZipPackage } = await import('./zip');
    const pkg = new ZipPackage(bomb, { ...DEFAULT_LIMITS, max_entry_bytes: 256 * 1024 });
    const error = await failure(() => pkg.read('word/media/zeros.bin'));
    expect(error).toMatchObject({ code: 'resourceLimit', limit: 'max_entry_bytes' });
  });

  it('keeps the shared bomb from exhausting memory', async () => {
    const { ZipPackage } = await import('./zip');
    const pkg = new ZipPackage(shared('bomb.docx'), { ...DEFAULT_LIMITS });
    const huge = pkg.names().find((n) => pkg.entries.get(n)!.compressedSize > 200_000)!;
    const error = await failure(() => pkg.read(huge));
    expect(error.code).toBe('resourceLimit');
    expect(await toMarkdownBytes(shared('bomb.docx'))).toContain('# Informe de ventas 2026');
  });
});

describe('markdown', () => {
  it.each<[string, Block[], string]>([
    ['headings by level, clamped', [{ kind: 'heading', level: 2, content: [text('Dos')] }, { kind: 'heading', level: 9, content: [text('Hondo')] }], '## Dos\n\n###### Hondo\n'],
    ['markup characters escaped', [paragraph([text('*no* [link] `x` <b> 1 < 2 & &amp; _a_ ~~s~~')])], '\\*no\\* \\[link\\] \\`x\\` \\<b\\> 1 \\< 2 & \\&amp; \\_a\\_ \\~\\~s\\~\\~\n'],
    ['block markers at line start escaped', [paragraph([text('# no'), { kind: 'lineBreak', style: {} }, text('- no'), { kind: 'lineBreak', style: {} }, text('3. no')])], '\\# no\\\n\\- no\\\n3\\. no\n'],
    ['emphasis keeps spaces outside', [paragraph([text('a '), text(' negrita ', { bold: true }), text('y', { italic: true, strike: true })])], 'a  **negrita** *~~y~~*\n'],
    ['code spans', [paragraph([text('a`b', { code: true })])], '``a`b``\n'],
    ['code blocks fence past backticks', [{ kind: 'codeBlock', level: 0, content: [], lang: 'ts', text: 'x\n```\ny' }], '````ts\nx\n```\ny\n````\n'],
    ['rule and quote', [{ kind: 'rule', level: 0, content: [] }, { kind: 'blockQuote', level: 0, content: [text('cita')] }], '---\n\n> cita\n'],
  ])('%s', (_name, blocks, expected) => {
    expect(renderMarkdown(doc(blocks))).toBe(expected);
  });

  it('writes lists with Roman and letter labels, tasks and nesting', () => {
    const item = (t: string, extra: Block[] = [], checked?: boolean) => ({ blocks: [paragraph([text(t)]), ...extra], ...(checked === undefined ? {} : { checked }) });
    const nested: Block = { kind: 'list', level: 1, content: [], list: { marker: { kind: 'lowerAlpha' }, start: 1, items: [item('a1'), item('a2')] } };
    const blocks: Block[] = [
      { kind: 'list', level: 0, content: [], list: { marker: { kind: 'upperRoman' }, start: 3, items: [item('tres', [nested]), item('cuatro')] } },
      { kind: 'list', level: 0, content: [], list: { marker: { kind: 'bullet' }, start: 1, items: [item('hecho', [], true), item('pendiente', [], false)] } },
    ];
    expect(renderMarkdown(doc(blocks))).toBe('III. tres\n     a. a1\n     b. a2\nIV. cuatro\n\n- [x] hecho\n- [ ] pendiente\n');
  });

  it('writes tables with spans, pipes and line breaks in cells', () => {
    const grid = new GridBuilder();
    grid.place(0, 0, { colSpan: 2, rowSpan: 1, blocks: [paragraph([text('a|b')])] });
    grid.place(1, 0, { colSpan: 1, rowSpan: 1, blocks: [paragraph([text('uno'), { kind: 'lineBreak', style: {} }, text('dos')])] });
    grid.place(1, 1, { colSpan: 1, rowSpan: 1, blocks: [paragraph([text('x')]), paragraph([text('y')])] });
    const md = renderMarkdown(doc([{ kind: 'table', level: 0, content: [], table: { kind: 'data', grid: grid.finish(), headerRows: 1 } }]));
    expect(md).toBe('| a\\|b |  |\n| --- | --- |\n| uno<br>dos | x<br>y |\n');
  });

  it('renders notes, pictures and layout tables', () => {
    const md = renderMarkdown(doc(
      [
        paragraph([text('Dato'), { kind: 'noteRef', noteId: 'f1', style: {} }, { kind: 'image', alt: 'Logo', source: { kind: 'asset', assetId: 'asset1' }, style: {} }]),
        { kind: 'table', level: 0, content: [], table: { kind: 'layout', headerRows: 0, grid: [[{ kind: 'origin', cell: { colSpan: 1, rowSpan: 1, blocks: [paragraph([text('caja')])] } }]] } },
      ],
      { notes: [{ id: 'f1', kind: 'footnote', blocks: [paragraph([text('Fuente.')])] }], assets: [{ id: 'asset1', mediaType: 'image/png', originPart: 'word/media/logo 1.png', bytes: new Uint8Array() }] },
    ));
    expect(md).toBe('Dato[^f1]![Logo](word/media/logo%201.png)\n\ncaja\n\n[^f1]: Fuente.\n');
  });

  it.each([
    ['javascript:alert(1)', undefined], ['  JaVa\tScRiPt:alert(1)', undefined], ['vbscript:msgbox', undefined],
    ['data:text/html,<script>', undefined], ['data:image/svg+xml,<svg onload=x>', undefined],
    ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'], ['https://ejemplo.mx/a b(c)', 'https://ejemplo.mx/a%20b%28c%29'], ['#seccion', '#seccion'],
  ])('link target %s', (raw, expected) => {
    expect(safeUrl(raw)).toBe(expected);
  });

  it('keeps the text of a link whose target is a script', () => {
    const md = renderMarkdown(doc([paragraph([{ kind: 'link', target: { kind: 'external', value: 'javascript:alert(1)' }, content: [text('clic')], style: {} }])]));
    expect(md).toBe('clic\n');
  });
});
