// A 500-page Word document to Markdown, beside pandoc converting the same file.
// Heap growth of one conversion is printed against the file's unpacked size.
// Run with a Vitest config whose benchmark include names this file (environment node).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bench, describe } from 'vitest';
import { toMarkdownBytes } from './index';
import { docx, wp } from './testutil/build';
import { ZipPackage } from './zip';
import { DEFAULT_LIMITS } from './limits';

function bigDocument(pages: number): Uint8Array {
  const parts: string[] = [];
  const sentence = 'La fotosíntesis convierte la energía luminosa en energía química que las plantas almacenan como azúcares. ';
  for (let page = 1; page <= pages; page++) {
    parts.push(wp(`Capítulo ${page}`, '<w:pStyle w:val="Heading1"/>'));
    for (let p = 0; p < 8; p++) parts.push(`<w:p><w:r><w:t xml:space="preserve">${sentence.repeat(3)}</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>clave ${p}</w:t></w:r></w:p>`);
    if (page % 5 === 0) {
      const row = (a: string, b: string) => `<w:tr><w:tc>${wp(a)}</w:tc><w:tc>${wp(b)}</w:tc></w:tr>`;
      parts.push(`<w:tbl>${row('Concepto', 'Valor')}${Array.from({ length: 10 }, (_, i) => row(`c${i}`, String(i * page))).join('')}</w:tbl>`);
    }
  }
  const styles = '<w:styles xmlns:w="w"><w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style></w:styles>';
  return docx(parts.join(''), { 'word/styles.xml': styles }, '<Relationship Id="rS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>');
}

const bytes = bigDocument(500);
const folder = mkdtempSync(join(tmpdir(), 'nuvra-convert-bench-'));
const file = join(folder, 'big.docx');
writeFileSync(file, bytes);
const pkg = new ZipPackage(bytes, { ...DEFAULT_LIMITS });
const unpacked = pkg.names().reduce((n, name) => n + pkg.entries.get(name)!.declaredSize, 0);
let pandoc = true;
try {
  execFileSync('pandoc', ['--version']);
} catch {
  pandoc = false;
}

describe('500-page Word document to Markdown', () => {
  bench('converter', async () => {
    const before = process.memoryUsage();
    await toMarkdownBytes(bytes, 'docx');
    const after = process.memoryUsage();
    const grown = after.heapUsed - before.heapUsed + (after.arrayBuffers - before.arrayBuffers);
    console.log(`unpacked ${(unpacked / 1048576).toFixed(1)} MiB; heap grown during one conversion ${(grown / 1048576).toFixed(1)} MiB (${(grown / unpacked).toFixed(2)}x)`);
  }, { iterations: 3 });

  bench.skipIf(!pandoc)('pandoc', () => {
    execFileSync('pandoc', ['-f', 'docx', '-t', 'markdown', file], { maxBuffer: 256 * 1024 * 1024 });
  }, { iterations: 3 });
});
