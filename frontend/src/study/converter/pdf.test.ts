// @vitest-environment node
import { beforeAll, describe, expect, it } from 'vitest';
import { ConverterError, init, toMarkdownBytes } from './index';
import { pdf, pdfPage, sharedFixture } from './testutil/build';
import { nodePdfEngine } from './testutil/pdfEngine';

beforeAll(async () => init(await nodePdfEngine()));

const page = (lines: [number, number, number, string][]) =>
  pdf(pdfPage(lines.map(([size, x, y, t]) => `BT /F1 ${size} Tf ${x} ${y} Td (${t}) Tj ET`).join('\n')));

describe('PDF', () => {
  it('lays out the text of an independent writer\'s PDF', async () => {
    const report = { warnings: [] as string[], ocrPages: [] as number[] };
    const md = await toMarkdownBytes(sharedFixture('report-python-docx.pdf'), undefined, { report });
    for (const fragment of [
      '# Informe de ventas 2026\n\nCrecimiento sostenido en la región norte & sur \\<2026\\>.\n\n## Resumen\n\n- Primera viñeta\n- Segunda viñeta\n\n1. Paso uno\n2. Paso dos',
      '| Región (combinada) |  | Total |\n| --- | --- | --- |\n| Norte | Q1 | 42 |\n| Sur | Q1 | 17 |',
      'Después del salto, con tabulador aquí y salto de línea',
    ]) expect(md).toContain(fragment);
    // Running header and footer appear once per page in the file, never in the text.
    expect(md).not.toMatch(/Informe trimestral|Confidencial/);
    expect(report.ocrPages).toEqual([]);
  });

  it('joins wrapped lines and hyphenated words into one paragraph', async () => {
    const md = await toMarkdownBytes(page([[20, 72, 700, 'Titulo'], [11, 72, 670, 'Una linea que se par-'], [11, 72, 657, 'te y sigue.'], [11, 72, 620, 'Otro parrafo.']]), 'pdf');
    expect(md).toBe('# Titulo\n\nUna linea que se parte y sigue.\n\nOtro parrafo.\n');
  });

  it('reports a scanned page for OCR and yields no text', async () => {
    const image = '<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\n\u0080\nendstream';
    const bytes = pdf(pdfPage('q 612 0 0 792 0 0 cm /Im1 Do Q', '<< /XObject << /Im1 6 0 R >> >>', [image]));
    const report = { warnings: [] as string[], ocrPages: [] as number[] };
    expect(await toMarkdownBytes(bytes, undefined, { report })).toBe('');
    expect(report.ocrPages).toEqual([1]);
  });

  it.each<[string, Uint8Array, string]>([
    ['an unreadable structure', Uint8Array.from('%PDF-1.4\nnothing here', (c) => c.charCodeAt(0)), 'malformed'],
    ['a password-protected file', pdf(pdfPage('BT /F1 12 Tf 72 700 Td (x) Tj ET'), `/Encrypt << /Filter /Standard /V 1 /R 2 /Length 40 /P -44 /O <${'ab'.repeat(32)}> /U <${'cd'.repeat(32)}> >> /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]`), 'encrypted'],
  ])('fails on %s with its code', async (_name, bytes, code) => {
    const error = await toMarkdownBytes(bytes, 'pdf').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ConverterError);
    expect((error as ConverterError).code).toBe(code);
  });
});
