// Calls and answers through the real window's page runtime: texts with
// every character the JSON text escapes arrive whole, whether they cross
// inside the call's or the answer's text or apart from it (a long argument,
// a document opened).
import { readFileSync, writeFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { METHOD_IDS } from '../src/platform/methodIds';
import { useCases } from './harness';

const openCase = useCases();

// Quotes, backslashes, the line and paragraph separators, NUL and other
// control characters, the HTML-safe escapes, text outside ASCII.
const TRICKY = 'comillas " barra \\ separadores \u2028 y \u2029 nulo \u0000 control \u0001 tab \t <b> & "fin" ñandú €';
const INVALID = Buffer.from([0xff, 0xc3]); // read as U+FFFD each
const LONG = 'x'.repeat(3 << 19); // 1.5 MB: more than one piece, and apart from the text

function nativeFile(texts: string[]): Buffer {
  const blocks = texts.map((text, i) => ({ id: `b${i}`, type: 'paragraph', attrs: {}, content: [{ text: `${text}@INVALID@` }] }));
  const json = JSON.stringify({
    schemaVersion: 2,
    kind: 'document',
    metadata: { title: 'Raro', createdAt: '2026-01-01T00:00:00Z', updatedAt: '2026-01-01T00:00:00Z' },
    layout: { pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal', columns: 1, pageNumberStart: 1, pageNumberFormat: 'decimal' },
    blocks,
  });
  const parts = json.split('@INVALID@');
  return Buffer.concat(parts.flatMap((part, i) => (i ? [INVALID, Buffer.from(part)] : [Buffer.from(part)])));
}

const textsOf = (json: string) =>
  (JSON.parse(json) as { blocks: { content: { text: string }[] }[] }).blocks.map((b) => b.content.map((r) => r.text).join(''));

describe('page runtime', () => {
  it('carries every escaped character through open and save, apart from the text or inside it', async () => {
    const c = await openCase('bridge-characters');
    const cases = [
      { name: 'long', texts: [TRICKY + LONG, TRICKY] },
      { name: 'short', texts: [TRICKY] },
    ];
    for (const k of cases) writeFileSync(c.file(`${k.name}.nuvradoc`), nativeFile(k.texts));
    const app = await c.launch();
    for (const k of cases) {
      const want = k.texts.map((t) => t + '\ufffd\ufffd');
      const got = await app.session.executeAsync<{ title: string; opened: string[]; echoed: string[]; error?: string }>(
        `const done = arguments[arguments.length - 1];
         const [open, save, from, to] = arguments;
         const texts = (json) => JSON.parse(json).blocks.map((b) => b.content.map((r) => r.text).join(''));
         (async () => {
           const opened = await nuvraRuntime.call(open, from);
           const saved = await nuvraRuntime.call(save, to, opened.document);
           done({ title: opened.title, opened: texts(opened.document), echoed: texts(saved.document) });
         })().catch((e) => done({ error: String(e) }));`,
        METHOD_IDS.OpenAnyNativeDocumentAt,
        METHOD_IDS.SaveNativeDocumentAt,
        c.file(`${k.name}.nuvradoc`),
        c.file(`${k.name}-guardado.nuvradoc`),
      );
      expect(got.error, k.name).toBeUndefined();
      expect(got.title, k.name).toBe('Raro');
      expect(got.opened, k.name).toEqual(want);
      expect(got.echoed, k.name).toEqual(want);
      expect(textsOf(readFileSync(c.file(`${k.name}-guardado.nuvradoc`), 'utf8')), k.name).toEqual(want);
    }

    // A long text argument and its echo, and a lone surrogate that only the
    // call's text can carry (as U+FFFD); a note read with invalid UTF-8. A
    // text argument never holds a NUL (refused as it would end a path).
    const note = TRICKY.replace('\u0000', '');
    const notes = [
      { name: 'nota-larga', text: note + LONG + '\ud800', want: note + LONG + '\ufffd' },
      { name: 'nota-corta', text: note + '\udc00', want: note + '\ufffd' },
    ];
    for (const n of notes) {
      const echoed = await app.session.executeAsync<string>(
        `const done = arguments[arguments.length - 1];
         const [save, to, text] = arguments;
         nuvraRuntime.call(save, to, text, 'Nota').then((r) => done(r.document), (e) => done('failed: ' + e));`,
        METHOD_IDS.SaveMarkdownAt,
        c.file(`${n.name}.md`),
        n.text,
      );
      expect(echoed === n.want, n.name).toBe(true);
      expect(readFileSync(c.file(`${n.name}.md`), 'utf8') === n.want, n.name).toBe(true);
    }
    for (const pad of ['', LONG]) {
      writeFileSync(c.file('invalida.md'), Buffer.concat([Buffer.from(note + pad), INVALID]));
      const read = await app.session.executeAsync<string>(
        `const done = arguments[arguments.length - 1];
         nuvraRuntime.call(arguments[0], arguments[1]).then((r) => done(r.document), (e) => done('failed: ' + e));`,
        METHOD_IDS.OpenMarkdownAt,
        c.file('invalida.md'),
      );
      expect(read === note + pad + '\ufffd\ufffd', `${read.length} characters`).toBe(true);
    }
  });
});
