// @vitest-environment node
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { toDocument, toMarkdownBytes } from '../index';
import { docx, wp } from '../testutil/build';

const shared = (name: string) => new Uint8Array(readFileSync(new URL(`../../../../../testdata/office/${name}`, import.meta.url)));
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

describe('word documents', () => {
  it.each<[string, string[]]>([
    ['report-python-docx.docx', [
      '# Informe de ventas 2026\n\n**Crecimiento** *sostenido* en la región norte & sur \\<2026\\>.',
      '## Resumen',
      '- Primera viñeta\n- Segunda viñeta',
      '1. Paso uno\n2. Paso dos',
      '| Región (combinada) |  | Total |\n| --- | --- | --- |\n| Norte | Q1 | 42 |\n| Sur | Q1 | 17 |',
      '![](word/media/image1.png)',
      'Figura 1: Ventas por región',
      'Después del salto, con tabulador\taquí y salto de línea',
      '### Tercer nivel',
    ]],
    ['libreoffice-writer.docx', [
      '# Documento de LibreOffice',
      'Texto con **negrita**, *cursiva* y [un enlace](https://example.org/).',
      '1. Uno\n2. Dos\n   - Anidado',
      '| A | B |\n| --- | --- |\n| 1<br>interna |',
      'Centrado',
    ]],
  ])('%s', async (name, fragments) => {
    const report = { warnings: [] as string[], ocrPages: [] };
    const md = await toMarkdownBytes(shared(name), undefined, { report });
    for (const fragment of fragments) expect(md).toContain(fragment);
    expect(report.warnings).toEqual([]);
  });

  it('keeps footnotes, merges, fields, links and drops hidden and deleted text', async () => {
    const body = [
      `<w:p><w:r><w:t>Dato</w:t></w:r><w:r><w:footnoteReference w:id="2"/></w:r></w:p>`,
      `<w:p><w:hyperlink r:id="rL"><w:r><w:t>sitio</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> </w:t></w:r><w:hyperlink r:id="rJ"><w:r><w:t>malo</w:t></w:r></w:hyperlink></w:p>`,
      `<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> HYPERLINK "https://campo.mx" </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>campo</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>`,
      `<w:p><w:r><w:rPr><w:vanish/></w:rPr><w:t>oculto</w:t></w:r><w:del><w:r><w:delText>borrado</w:delText></w:r></w:del><w:ins><w:r><w:t>nuevo</w:t></w:r></w:ins></w:p>`,
      `<w:tbl><w:tr><w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr>${wp('alto')}</w:tc><w:tc>${wp('b1')}</w:tc></w:tr>`,
      `<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr>${wp('')}</w:tc><w:tc>${wp('b2')}</w:tc></w:tr></w:tbl>`,
    ].join('');
    const bytes = docx(body, {
      'word/footnotes.xml': `<w:footnotes xmlns:w="x"><w:footnote w:type="separator" w:id="0"><w:p/></w:footnote><w:footnote w:id="2">${wp('Nota al pie.')}</w:footnote></w:footnotes>`,
    }, `<Relationship Id="rL" Type="${REL}/hyperlink" Target="https://ejemplo.mx" TargetMode="External"/><Relationship Id="rJ" Type="${REL}/hyperlink" Target="javascript:alert(1)" TargetMode="External"/><Relationship Id="rF" Type="${REL}/footnotes" Target="footnotes.xml"/>`);
    const md = await toMarkdownBytes(bytes, 'docx');
    expect(md).toBe('Dato[^f2]\n\n[sitio](https://ejemplo.mx) malo\n\n[campo](https://campo.mx)\n\nnuevo\n\n| alto | b1 |\n| --- | --- |\n|  | b2 |\n\n[^f2]: Nota al pie.\n');
    const table = toDocument(bytes, 'docx').blocks[4].table!;
    expect(table.grid[0][0]).toMatchObject({ kind: 'origin', cell: { rowSpan: 2 } });
    expect(table.grid[1][0]).toEqual({ kind: 'covered', originRow: 0, originCol: 0 });
  });

  it('skips a damaged optional part and converts the rest', async () => {
    const bytes = docx(wp('Texto'), { 'word/styles.xml': '<!DOCTYPE x [<!ENTITY a "b">]><w:styles/>' }, `<Relationship Id="rS" Type="${REL}/styles" Target="styles.xml"/>`);
    const report = { warnings: [] as string[], ocrPages: [] };
    expect(await toMarkdownBytes(bytes, 'docx', { report })).toBe('Texto\n');
    expect(report.warnings[0]).toMatch(/skipping corrupt part: word\/styles.xml/);
  });

  it('leaves entity references unexpanded', async () => {
    const md = await toMarkdownBytes(docx(wp('a &lol; b &amp; &#65;')), 'docx');
    expect(md).toBe('a \\&lol; b & A\n');
  });
});
