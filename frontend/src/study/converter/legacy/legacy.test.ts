// @vitest-environment node
import * as CFB from 'cfb';
import { describe, expect, it } from 'vitest';
import { formatFromBytes, toMarkdownBytes } from '../index';
import { compound, fixture } from '../testutil/build';
import { failure } from '../testutil/failure';


function rewrite(bytes: Uint8Array, edit: (file: CFB.CFB$Container) => void): Uint8Array {
  const file = CFB.read(bytes, { type: 'array' });
  edit(file);
  const out = CFB.write(file, { type: 'buffer' }) as Uint8Array;
  return new Uint8Array(out.buffer, out.byteOffset, out.length).slice();
}

function patchStream(bytes: Uint8Array, name: string, patch: (s: Uint8Array) => void): Uint8Array {
  return rewrite(bytes, (file) => {
    const entry = CFB.find(file, name)!;
    const content = Uint8Array.from(entry.content as ArrayLike<number>);
    patch(content);
    entry.content = content as unknown as CFB.CFB$Entry['content'];
  });
}

describe('Word 97-2003', () => {
  it('reads an independent writer\'s document', async () => {
    const bytes = fixture('report.doc');
    expect(formatFromBytes(bytes)).toBe('doc');
    const md = await toMarkdownBytes(bytes);
    for (const fragment of [
      '# Informe de ventas 2026\n\n**Crecimiento** *sostenido* en la región norte & sur \\<2026\\>.\n\n## Resumen\n\n- Primera viñeta\n- Segunda viñeta\n\n1. Paso uno\n2. Paso dos',
      '| Norte | Q1 | 42 |\n| Sur | Q1 | 17 |',
      'Después del salto, con tabulador\taquí y salto de línea', '### Tercer nivel', 'Sección apaisada.',
    ]) expect(md).toContain(fragment);
  });

  it.each<[string, (s: Uint8Array) => void, string, string]>([
    ['an encrypted document', (s) => { s[0x0b] |= 0x01; }, 'encrypted', 'document is encrypted'],
    ['a damaged file information block', (s) => { s[0] = 0; }, 'malformed', 'invalid FIB magic'],
  ])('%s', async (_name, patch, code, message) => {
    const error = await failure(() => toMarkdownBytes(patchStream(fixture('report.doc'), 'WordDocument', patch), 'doc'));
    expect(error.code).toBe(code);
    expect(error.message).toContain(message);
  });

  it('ends a sector chain that loops back on itself', async () => {
    const bytes = fixture('report.doc').slice();
    const v = new DataView(bytes.buffer);
    const fatSector = v.getUint32(0x4c, true);
    const dirSector = v.getUint32(0x30, true);
    v.setUint32((fatSector + 1) * 512 + dirSector * 4, dirSector, true);
    // The directory is cut after its first sector, so the document stream is gone.
    expect((await failure(() => toMarkdownBytes(bytes, 'doc'))).code).toBe('missingPart');
  });

  it('fails cleanly without its table stream', async () => {
    // The header names the other table stream, which the file does not have.
    const bytes = patchStream(fixture('report.doc'), 'WordDocument', (s) => { s[0x0b] ^= 0x02; });
    expect((await failure(() => toMarkdownBytes(bytes, 'doc'))).code).toBe('missingPart');
  });
});

describe('PowerPoint 97-2003', () => {
  const expected = 'Plan de estudio\n\nPrimer punto\n\nSegundo punto\n\n---\n\nResultados\n\nCaja de texto libre\n\nMes\n\nVentas';

  it('reads slides in list order, with their notes', async () => {
    const bytes = fixture('deck.ppt.gz');
    expect(formatFromBytes(bytes)).toBe('ppt');
    const md = await toMarkdownBytes(bytes);
    expect(md).toContain(expected);
    expect(md).toContain('> Recordar el contexto');
  });

  it('recovers the text in stream order when the persist directory is unusable', async () => {
    const report = { warnings: [] as string[], ocrPages: [] };
    const bytes = patchStream(fixture('deck.ppt.gz'), 'Current User', (s) => s.fill(0xff, 16, 20));
    expect(await toMarkdownBytes(bytes, 'ppt', { report })).toContain('Plan de estudio');
    expect(report.warnings[0]).toMatch(/stream order/);
  });

  it.each<[string, Record<string, number>, string]>([
    ['records', { max_records: 50 }, 'max_records'],
    ['nesting', { max_record_depth: 2 }, 'max_record_depth'],
  ])('limits %s', async (_name, limits, limit) => {
    const error = await failure(() => toMarkdownBytes(fixture('deck.ppt.gz'), 'ppt', { limits }));
    expect(error).toMatchObject({ code: 'resourceLimit', limit });
  });

  it('refuses an encrypted presentation', async () => {
    const bytes = compound({ 'PowerPoint Document': new Uint8Array(16), EncryptedSummary: new Uint8Array(600) });
    expect((await failure(() => toMarkdownBytes(bytes, 'ppt'))).code).toBe('encrypted');
  });
});
