// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { ConverterError, toMarkdownBytes } from './index';
import { fixture } from './testutil/build';

const rtf = (body: string) => Uint8Array.from(body, (c) => c.charCodeAt(0));

describe('RTF', () => {
  it('reads an independent writer\'s file', async () => {
    const md = await toMarkdownBytes(fixture('report.rtf.gz'), 'rtf');
    for (const fragment of [
      '# Informe de ventas 2026\n\n**Crecimiento** *sostenido* en la región norte & sur \\<2026\\>.\n\n## Resumen\n\n- Primera viñeta\n- Segunda viñeta\n\n1. Paso uno\n2. Paso dos',
      '| Región (combinada) |  | Total |\n| --- | --- | --- |\n| Norte | Q1 | 42 |\n| Sur | Q1 | 17 |',
      '![](picture1)', 'Después del salto, con tabulador\taquí y salto de línea', '### Tercer nivel',
    ]) expect(md).toContain(fragment);
  });

  it.each<[string, string, string]>([
    ['code pages and Unicode escapes', '{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset204 Arial;}}\\f0 caf\\\'e9 \\f1 \\\'cf\\\'f0\\f0  \\uc1\\u8364?\\u-3913?\\par}', 'café Пр €\uf0b7\n'],
    ['footnotes and links, with script links dropped', '{\\rtf1 Dato{\\footnote \\pard Fuente.}. {\\field{\\*\\fldinst HYPERLINK "https://ejemplo.mx"}{\\fldrslt sitio}} {\\field{\\*\\fldinst HYPERLINK "javascript:alert(1)"}{\\fldrslt malo}}\\par}', 'Dato[^n1]. [sitio](https://ejemplo.mx) malo\n\n[^n1]: Fuente.\n'],
    ['hidden text, skipped destinations and unknown ignorable groups', '{\\rtf1{\\info{\\title T}}{\\*\\unknowndest basura}{\\v oculto}visible{\\header cabecera}\\par}', 'visible\n'],
    ['unbalanced groups', '{\\rtf1 {\\b uno}} } dos\\par{{\\i tres', '**uno**  dos\n\n*tres*\n'],
    ['pictures in unsupported formats', '{\\rtf1 a{\\pict\\macpict 0102}b{\\pict\\pngblip\\bin4 \u0089PNG}c\\par}', 'ab![](picture2)c\n'],
    ['old-style numbered paragraphs', '{\\rtf1{\\pard{\\*\\pn\\pnlvlblt{\\pntxtb x}}uno\\par}{\\pard{\\*\\pn\\pnlvlblt}dos\\par}}', '- uno\n- dos\n'],
  ])('%s', async (_name, source, expected) => {
    expect(await toMarkdownBytes(rtf(source), 'rtf')).toBe(expected);
  });

  it('refuses a file that is not RTF', async () => {
    const error = await toMarkdownBytes(rtf('hola'), 'rtf').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ConverterError);
    expect(error).toMatchObject({ code: 'unsupported', message: 'not an RTF file' });
  });
});
