// Broken and unsupported files in the real window: the user is told in
// Spanish what happened, nothing lists the file as opened, and a good file
// opens afterwards.
import { writeFileSync } from 'node:fs';
import { crc32 } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { useCases } from './harness';

const openCase = useCases();

// A zip of one stored entry: a package that is a zip but no Word document.
function junkZip(): Buffer {
  const name = Buffer.from('basura.txt');
  const data = Buffer.from('nada que ver');
  const crc = crc32(data);
  const local = Buffer.alloc(30);
  local.writeUInt32LE(0x04034b50, 0);
  local.writeUInt16LE(20, 4);
  local.writeUInt32LE(crc, 14);
  local.writeUInt32LE(data.length, 18);
  local.writeUInt32LE(data.length, 22);
  local.writeUInt16LE(name.length, 26);
  const central = Buffer.alloc(46);
  central.writeUInt32LE(0x02014b50, 0);
  central.writeUInt16LE(20, 4);
  central.writeUInt16LE(20, 6);
  central.writeUInt32LE(crc, 16);
  central.writeUInt32LE(data.length, 20);
  central.writeUInt32LE(data.length, 24);
  central.writeUInt16LE(name.length, 28);
  const centralStart = local.length + name.length + data.length;
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(1, 8);
  end.writeUInt16LE(1, 10);
  end.writeUInt32LE(central.length + name.length, 12);
  end.writeUInt32LE(centralStart, 16);
  return Buffer.concat([local, name, data, central, name, end]);
}

const WORD = 'Este archivo no es un documento de Word válido o está dañado.';
const NATIVE = 'Este archivo no es un documento de Nuvra válido o está dañado.';
const PDF = 'Este archivo no es un PDF válido o está dañado.';

// Each file's content (null: chosen, then gone before it is read) and the
// sentence its failure's code reads as.
const FILES: ReadonlyArray<readonly [string, Buffer | string | null, string]> = [
  ['aleatorio.docx', Buffer.from(Array.from({ length: 512 }, (_, i) => (i * 73 + 11) % 256)), WORD],
  ['vacio.docx', '', WORD],
  ['basura.docx', junkZip(), WORD],
  ['vacio.nuvradoc', '', NATIVE],
  ['cortado.nuvradoc', '{"schemaVersion":2,"metadata":{"title":"x"},"blocks":[{"id":"a","type":"paragraph","te', NATIVE],
  ['corrupto.pdf', '%PDF-1.7\n1 0 obj << /Type /Catalog >>\nbasura sin estructura\n', PDF],
  ['cuentas.xlsx', junkZip(), 'Nuvra no puede abrir hojas de cálculo de Excel (.xlsx).'],
  ['desaparecido.md', null, 'El archivo ya no existe o se movió.'],
];

const NOTICE = '[data-testid="error-notice"]';

describe('files that do not open', () => {
  it('each says what happened in Spanish, lists nothing, and a good file still opens', async () => {
    const c = await openCase('errors');
    const app = await c.launchSignedIn();
    await app.waitForScreen('home');

    for (const [name, content, message] of FILES) {
      const file = c.file(name);
      if (content !== null) writeFileSync(file, content);
      c.answerNextDialog(file);
      await app.click('Abrir archivo');
      const shown = await app.until<string>(
        `the notice for ${name}`,
        `const n = document.querySelector(arguments[0]); const t = n?.querySelector('p')?.textContent || ''; return t.includes(arguments[1]) ? t : null;`,
        NOTICE,
        message,
      );
      expect(shown, name).toContain(message);
      // The notice is announced and keeps the backend's words behind "Detalles".
      expect(await app.session.execute<boolean>(`return !!document.querySelector(arguments[0])?.closest('[role="alert"]');`, NOTICE)).toBe(true);
      await app.waitForScreen('home');
      const listed = await app.session.execute<string[]>(
        `return [...document.querySelectorAll('section[aria-label="Abiertos"] li, section[aria-label="Recientes"] button[title]')].map((el) => el.getAttribute('title') || el.textContent || '');`,
      );
      expect(listed.filter((entry) => entry.includes(name)), name).toEqual([]);
      expect(c.pendingAnswers()).toEqual([]);
    }

    await app.click(await app.element(`${NOTICE} button[aria-label="Cerrar aviso"]`));
    const good = c.file('bueno.md');
    writeFileSync(good, '# Apunte bueno\n\nSe abre sin problema.\n');
    c.answerNextDialog(good);
    await app.click('Abrir archivo');
    await app.waitForScreen('editor');
    await app.waitForText('Se abre sin problema.');
    expect(await app.session.execute<boolean>(`return !document.querySelector(arguments[0]);`, NOTICE)).toBe(true);
  });
});
