// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { toMarkdownBytes, type FormatId } from './index';
import { compound, fixture, odf, sharedFixture, zip } from './testutil/build';
import { failure } from './testutil/failure';


describe('fixtures from other writers', () => {
  it.each<[string, () => Uint8Array, FormatId, string[]]>([
    ['Excel (openpyxl)', () => sharedFixture('sales-openpyxl.xlsx'), 'xlsx', ['## Ventas\n\n| Región | Q1 | Q2 | Total |\n| --- | --- | --- | --- |\n| Norte | 10 | 12 | =B2+C2 |']],
    ['OpenDocument text', () => fixture('report.odt'), 'odt', [
      '# Informe de ventas 2026\n\n**Crecimiento** *sostenido* en la región norte & sur \\<2026\\>.',
      '- Primera viñeta\n- Segunda viñeta', '1. Paso uno\n2. Paso dos',
      '| Región (combinada) |  | Total |\n| --- | --- | --- |\n| Norte | Q1 | 42 |', '![](Pictures/', '### Tercer nivel',
    ]],
    ['OpenDocument spreadsheet', () => fixture('sales.ods'), 'ods', ['## Ventas\n\n| Región | Q1 | Q2 | Total |\n| --- | --- | --- | --- |\n| Norte | 10 | 12 | 22 |\n| Sur | 7 | 9 | 16 |']],
    ['OpenDocument presentation', () => fixture('deck.odp'), 'odp', ['Plan de estudio\n\n- Primer punto\n- Segundo punto\n\n---\n\nResultados', '| Mes | Ventas |\n| --- | --- |\n| Enero | 42 |', '> Recordar el contexto']],
    ['PowerPoint', () => fixture('deck.pptx'), 'pptx', ['Plan de estudio\n\n- Primer punto\n- Segundo punto\n\n---\n\nResultados', '| Mes | Ventas |\n| --- | --- |\n| Enero | 42 |', '> Recordar el contexto']],
    ['EPUB', () => fixture('report.epub'), 'epub', ['Informe de ventas 2026', '| Región (combinada) |  | Total |', '![OEBPS/images/image0001.png](OEBPS/images/image0001.png)', 'Tercer nivel']],
  ])('%s', async (_name, bytes, format, fragments) => {
    const md = await toMarkdownBytes(bytes());
    for (const fragment of fragments) expect(md).toContain(fragment);
    expect(await toMarkdownBytes(bytes(), format)).toBe(md);
  });
});

const slide = (text: string) => `<p:sld xmlns:p="p" xmlns:a="a"><p:cSld><p:spTree><p:sp><p:nvSpPr><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:txBody><a:p><a:r><a:t>${text}</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>`;
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
function pptx(slides: Record<string, string>, list = true): Uint8Array {
  const names = Object.keys(slides);
  return zip({
    '[Content_Types].xml': '<Types/>',
    'ppt/presentation.xml': `<p:presentation xmlns:p="p" xmlns:r="r">${list ? `<p:sldIdLst>${names.map((_, i) => `<p:sldId id="${256 + i}" r:id="s${i}"/>`).join('')}</p:sldIdLst>` : ''}</p:presentation>`,
    'ppt/_rels/presentation.xml.rels': `<Relationships>${names.map((n, i) => `<Relationship Id="s${i}" Type="${REL}/slide" Target="slides/${n}"/>`).join('')}</Relationships>`,
    ...Object.fromEntries(names.map((n) => [`ppt/slides/${n}`, slides[n]])),
  });
}

describe('damaged parts', () => {
  it('converts the other slides when one is damaged', async () => {
    const report = { warnings: [] as string[], ocrPages: [] };
    const md = await toMarkdownBytes(pptx({ 'slide1.xml': slide('Uno'), 'slide2.xml': '<p:sld><<<', 'slide3.xml': slide('Tres') }), 'pptx', { report });
    expect(md).toBe('## Uno\n\n---\n\n## Tres\n');
    expect(report.warnings.some((w) => w.includes('ppt/slides/slide2.xml'))).toBe(true);
  });

  it.each<[string, () => Uint8Array, FormatId, string, string]>([
    ['every slide damaged', () => pptx({ 's1.xml': '<x/>', 's2.xml': '<y/>' }), 'pptx', 'malformed', 'no slide in the presentation could be read'],
    ['no slide list', () => pptx({ 's1.xml': slide('a') }, false), 'pptx', 'malformed', 'presentation has no slide list'],
    ['no office body', () => zip({ mimetype: 'application/vnd.oasis.opendocument.text', 'content.xml': '<office:document-content><office:body/></office:document-content>' }), 'odt', 'malformed', 'no recognized office body (text, spreadsheet, or presentation)'],
    ['a covered cell with no origin', () => odf('text', '<table:table><table:table-row><table:covered-table-cell/><table:table-cell><text:p>b</text:p></table:table-cell></table:table-row></table:table>'), 'odt', 'malformed', 'covered table cell without a spanning origin'],
    ['every sheet unreadable', () => zip({ '[Content_Types].xml': '<Types/>', 'xl/workbook.xml': `<workbook xmlns:r="r"><sheets><sheet name="A" r:id="r1"/></sheets></workbook>`, 'xl/_rels/workbook.xml.rels': `<Relationships><Relationship Id="r1" Type="${REL}/worksheet" Target="worksheets/s1.xml"/></Relationships>`, 'xl/worksheets/s1.xml': '<!DOCTYPE x><worksheet/>' }), 'xlsx', 'malformed', 'no sheet in the workbook could be read'],
    ['a binary workbook', () => zip({ '[Content_Types].xml': '<Types/>', 'xl/workbook.bin': 'x' }), 'xlsx', 'unsupported', '.xlsb'],
    ['a legacy workbook named as a workbook', () => compound({ Workbook: new Uint8Array(600) }), 'xlsx', 'unsupported', 'OLE compound document where an OOXML package was expected (legacy binary format?)'],
    ['an EPUB whose chapters are all missing', () => zip({ mimetype: 'application/epub+zip', 'META-INF/container.xml': '<container><rootfiles><rootfile full-path="b.opf"/></rootfiles></container>', 'b.opf': '<package><manifest><item id="c" href="c.xhtml" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="c"/></spine></package>' }), 'epub', 'malformed', 'no chapter in the book could be read'],
  ])('%s', async (_name, bytes, format, code, message) => {
    const error = await failure(() => toMarkdownBytes(bytes(), format));
    expect(error.code).toBe(code);
    expect(error.message).toContain(message);
  });
});

describe('encrypted files', () => {
  it.each<[string, () => Uint8Array, FormatId | undefined]>([
    ['a password-protected Word file', () => compound({ EncryptionInfo: new Uint8Array(600), EncryptedPackage: new Uint8Array(600) }), 'docx'],
    ['the same, detected from content', () => compound({ EncryptionInfo: new Uint8Array(600), EncryptedPackage: new Uint8Array(600) }), undefined],
    ['a ZIP entry with the encryption flag', () => { const b = odf('text', '<text:p>x</text:p>'); flagEncrypted(b); return b; }, 'odt'],
    ['an OpenDocument file with a password', () => odf('text', '', { 'META-INF/manifest.xml': '<manifest:manifest xmlns:manifest="m"><manifest:file-entry manifest:full-path="content.xml"><manifest:encryption-data/></manifest:file-entry></manifest:manifest>' }), 'odt'],
    ['an EPUB with encrypted chapters', () => zip({ 'META-INF/container.xml': '<container><rootfiles><rootfile full-path="b.opf"/></rootfiles></container>', 'META-INF/encryption.xml': '<encryption><EncryptedData><EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/><CipherData><CipherReference URI="c.xhtml"/></CipherData></EncryptedData></encryption>', 'b.opf': '<package><manifest><item id="c" href="c.xhtml"/></manifest><spine><itemref idref="c"/></spine></package>', 'c.xhtml': 'garbage' }), 'epub'],
  ])('%s', async (_name, bytes, format) => {
    expect((await failure(() => toMarkdownBytes(bytes(), format))).code).toBe('encrypted');
  });
});

function flagEncrypted(b: Uint8Array): void {
  const v = new DataView(b.buffer, b.byteOffset);
  for (let i = 0; i + 4 < b.length; i++) {
    const sig = v.getUint32(i, true);
    if (sig === 0x04034b50) v.setUint16(i + 6, v.getUint16(i + 6, true) | 1, true);
    if (sig === 0x02014b50) v.setUint16(i + 8, v.getUint16(i + 8, true) | 1, true);
  }
}

describe('spreadsheets', () => {
  const row = (cells: string, repeat = 1) => `<table:table-row table:number-rows-repeated="${repeat}">${cells}</table:table-row>`;
  const cell = (t: string, attrs = '') => `<table:table-cell ${attrs}><text:p>${t}</text:p></table:table-cell>`;

  it('stops a row repeated a million times across many columns', async () => {
    const bytes = odf('spreadsheet', `<table:table table:name="H">${row(cell('x', 'table:number-columns-repeated="50"'), 1_000_000)}</table:table>`);
    const error = await failure(() => toMarkdownBytes(bytes, 'ods'));
    expect(error).toMatchObject({ code: 'resourceLimit', limit: 'max_expansion' });
    expect(error.message).toContain('table repeat expansion exceeds the content budget');
  });

  it('stops repeated text beyond its own budget', async () => {
    const bytes = odf('spreadsheet', `<table:table table:name="H">${row(cell('x'.repeat(1000), 'table:number-columns-repeated="20"'), 10)}</table:table>`);
    const error = await failure(() => toMarkdownBytes(bytes, 'ods', { limits: { max_expansion_text_bytes: 100_000 } }));
    expect(error).toMatchObject({ code: 'resourceLimit', limit: 'max_expansion_text_bytes' });
  });

  it('expands repeats and spans, drops the padding to the sheet edge and reads booleans', async () => {
    const bytes = odf('spreadsheet', `<table:table table:name="Hoja">${row(cell('a', 'table:number-columns-spanned="2"') + '<table:covered-table-cell/>' + '<table:table-cell table:number-columns-repeated="16000"/>')}${row(cell('b', 'table:number-columns-repeated="2"') + '<table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>VERDADERO</text:p></table:table-cell>', 2)}${row('<table:table-cell table:number-columns-repeated="1024"/>', 1_048_000)}</table:table>`);
    expect(await toMarkdownBytes(bytes, 'ods')).toBe('## Hoja\n\n| a |  |  |\n| --- | --- | --- |\n| b | b | TRUE |\n| b | b | TRUE |\n');
  });

  it('reads a workbook sheet with shared strings, merges, booleans, dates and formulas', async () => {
    const bytes = zip({
      '[Content_Types].xml': '<Types/>',
      'xl/workbook.xml': '<workbook xmlns:r="r"><sheets><sheet name="Datos" r:id="r1"/></sheets></workbook>',
      'xl/_rels/workbook.xml.rels': `<Relationships><Relationship Id="r1" Type="${REL}/worksheet" Target="worksheets/s1.xml"/><Relationship Id="r2" Type="${REL}/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="r3" Type="${REL}/styles" Target="styles.xml"/></Relationships>`,
      'xl/sharedStrings.xml': '<sst><si><t>Nombre</t></si><si><r><t>Fe</t></r><r><t>cha</t></r></si></sst>',
      'xl/styles.xml': '<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>',
      'xl/worksheets/s1.xml': '<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row><row r="3"><c r="A3" t="b"><v>1</v></c><c r="B3" s="1"><v>46000</v></c><c r="XFD3"><v>9</v></c></row><row r="4"><c r="A4"><f>AVERAGE(B3:C3)</f></c></row></sheetData><mergeCells><mergeCell ref="B1:C1"/></mergeCells></worksheet>',
    });
    expect(await toMarkdownBytes(bytes, 'xlsx')).toBe('## Datos\n\n| Nombre | Fecha |  |\n| --- | --- | --- |\n| TRUE | 2025-12-09 | 9 |\n| =PROMEDIO(B3:C3) |  |  |\n');
  });

  it.each<[string, string, string]>([
    ['commas, quotes and line breaks', 'a,b\n"1,5","x\ny"\n', '| a | b |\n| --- | --- |\n| 1,5 | x<br>y |\n'],
    ['semicolons and Windows-1252', 'nombre;año\nJosé;2026\n', '| nombre | año |\n| --- | --- |\n| José | 2026 |\n'],
    ['ragged rows and markup', 'a,b\n*y*,|z|\nc\n', '| a | b |\n| --- | --- |\n| \\*y\\* | \\|z\\| |\n| c |  |\n'],
  ])('CSV with %s', async (name, source, expected) => {
    const bytes = name.includes('1252') ? Uint8Array.from([...source].map((c) => c.charCodeAt(0))) : new TextEncoder().encode(source);
    expect(await toMarkdownBytes(bytes, 'csv')).toBe(expected);
  });
});

describe('long tables', () => {
  it('converts a table with more rows than a call can take as arguments', async () => {
    const source = 'n\n' + Array.from({ length: 200_000 }, (_, i) => String(i)).join('\n');
    const md = await toMarkdownBytes(new TextEncoder().encode(source), 'csv');
    expect(md.endsWith('| 199999 |\n')).toBe(true);
  });
});

describe('text documents', () => {
  it('continues and restarts numbering, keeps notes, links and nested lists', async () => {
    const styles = '<office:automatic-styles><text:list-style style:name="L1" xmlns:style="s"><text:list-level-style-number text:level="1" style:num-format="i"/><text:list-level-style-bullet text:level="2"/></text:list-style></office:automatic-styles>';
    const body = [
      '<text:h text:outline-level="2">Tema</text:h>',
      '<text:list text:style-name="L1"><text:list-item><text:p>uno</text:p><text:list><text:list-item><text:p>sub</text:p></text:list-item></text:list></text:list-item><text:list-item><text:p>dos</text:p></text:list-item></text:list>',
      '<text:p>Entre <text:a xlink:href="https://ejemplo.mx">enlace</text:a> y <text:a xlink:href="javascript:alert(1)">malo</text:a><text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Nota.</text:p></text:note-body></text:note></text:p>',
      '<text:list text:style-name="L1" text:continue-numbering="true"><text:list-item><text:p>tres</text:p></text:list-item></text:list>',
    ].join('');
    const bytes = zip({
      mimetype: 'application/vnd.oasis.opendocument.text',
      'content.xml': `<office:document-content xmlns:office="o" xmlns:text="t" xmlns:xlink="x">${styles}<office:body><office:text>${body}</office:text></office:body></office:document-content>`,
    });
    expect(await toMarkdownBytes(bytes, 'odt')).toBe('## Tema\n\ni. uno\n   - sub\nii. dos\n\nEntre [enlace](https://ejemplo.mx) y malo[^n1]\n\niii. tres\n\n[^n1]: Nota.\n');
  });

  it('reads an EPUB chapter with its markup and skips a missing one', async () => {
    const chapter = '<?xml version="1.0"?><!DOCTYPE html><html><head><title>t</title><script>x()</script></head><body><h1 id="c1">Capítulo&nbsp;1</h1><p>Texto <em>suave</em> &amp; <a href="vbscript:x">v</a> <a href="#c1">arriba</a></p><ul><li><input type="checkbox" checked="checked"/> listo</li></ul><pre><code class="language-py">print(1)</code></pre></body></html>';
    const bytes = zip({
      mimetype: 'application/epub+zip',
      'META-INF/container.xml': '<container><rootfiles><rootfile full-path="OPS/b.opf"/></rootfiles></container>',
      'OPS/b.opf': '<package><manifest><item id="a" href="a.xhtml"/><item id="z" href="falta.xhtml"/></manifest><spine><itemref idref="z"/><itemref idref="a"/></spine></package>',
      'OPS/a.xhtml': chapter,
    });
    const report = { warnings: [] as string[], ocrPages: [] };
    expect(await toMarkdownBytes(bytes, undefined, { report })).toBe('# Capítulo\u00a01\n\nTexto *suave* & v [arriba](#c1)\n\n- [x] listo\n\n```py\nprint(1)\n```\n');
    expect(report.warnings).toHaveLength(1);
  });
});
