// The window's transport beside the stdio service's, in the same run:
// printed, never asserted. Run through bench/transport_bench.sh.
//
// Both sides are driven by a JavaScript client that holds a value and wants
// a parsed value back: the page through its runtime (nuvraRuntime.call, as
// every screen calls), and this process through `nuvra --bridge-stdio` (the
// stdio service with its own start-up settings), writing the request's JSON
// line and parsing the reply's line. Each figure is the marginal cost of the
// long part: the same call with an empty one is timed just before it and
// taken away.
// - A long call carries a string argument of N MB the method does not take:
//   the request is read and parsed whole, then refused for its count of
//   arguments (a reply all the same, on both sides).
// - A long answer is a Markdown file of N MB opened by OpenMarkdownAt (in
//   the page cache), beside an empty one.
// - Open + save: a native document of about 29 MB (5,120 blocks: text,
//   tables and 20 pictures of random bytes) opened by OpenNativeDocumentAt
//   and the text it answered saved to another file by SaveNativeDocumentAt,
//   as the page opens and saves; whole, not marginal.
// The padding and the files are made before the clock starts. For every
// round and size the window and the service take turns, the first of them
// alternating; the figure is the median of 11 rounds (NUVRA_BENCH_ROUNDS).
import { spawn, type ChildProcess } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { it } from 'vitest';
import { useCases } from '../e2e/harness';
import { appBinary } from '../e2e/paths';

const openCase = useCases();
const ROUNDS = Number(process.env.NUVRA_BENCH_ROUNDS ?? 11);
const SIZES = (process.env.NUVRA_BENCH_SIZES ?? '1,2,4,8,16').split(',').map(Number);
const GET_FILE_INFO = 3414463577; // DocumentService.GetFileInfo
const OPEN_MARKDOWN_AT = 3479762197; // DocumentService.OpenMarkdownAt
const OPEN_NATIVE_AT = 2623559902; // DocumentService.OpenNativeDocumentAt
const SAVE_NATIVE_AT = 64308395; // DocumentService.SaveNativeDocumentAt

// The document of bench/bridge_stdio_compare.py's open+save figure.
function largeDocument(): string {
  const filler = 'Texto de párrafo con <marcas> & acentos que ocupa varias líneas de la página. '.repeat(16);
  const blocks: unknown[] = [];
  const assets: Record<string, unknown> = {};
  for (let i = 0; i < 5120; i++) {
    if (i % 256 === 255) {
      assets[`a${i}`] = { mime: 'image/png', storage: 'embedded', data: randomBytes(786432).toString('base64') };
      blocks.push({ id: `b${i}`, type: 'image', image: { assetId: `a${i}`, width: 640, height: 480, alt: `figura ${i}` } });
    } else if (i % 10 === 9) {
      const rows = [0, 1, 2].map((r) => ({
        cells: [0, 1, 2].map((c) => ({ blocks: [{ id: `b${i}-${r}-${c}`, type: 'paragraph', content: [{ text: `celda ${c}` }] }] })),
      }));
      blocks.push({ id: `b${i}`, type: 'table', rows });
    } else {
      const heading = i % 7 === 0;
      blocks.push({
        id: `b${i}`, type: heading ? 'heading' : 'paragraph', level: heading ? 2 : 0,
        attrs: { textAlign: 'justify', spacingAfter: 6.5 },
        content: [
          { text: `Párrafo ${i}. ${filler}` },
          { text: 'negrita', marks: [{ type: 'bold' }] },
          { text: 'enlace', marks: [{ type: 'link', attrs: { href: `https://example.org/${i}` } }] },
        ],
      });
    }
  }
  return JSON.stringify({
    schemaVersion: 2, kind: 'document',
    metadata: { title: 'Banco de pruebas', createdAt: '2026-01-01T00:00:00Z', updatedAt: '2026-01-01T00:00:00Z' },
    layout: { pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal', columns: 1, pageNumberStart: 1, pageNumberFormat: 'decimal' },
    blocks, assets,
  }) + '\n';
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// One line-oriented client of the stdio service; one call at a time.
class StdioClient {
  private readonly child: ChildProcess;
  private chunks: Buffer[] = [];
  private waiting: ((line: Buffer) => void) | null = null;
  private next = 1;

  constructor(env: NodeJS.ProcessEnv) {
    this.child = spawn(appBinary, ['--bridge-stdio'], { env, stdio: ['pipe', 'pipe', 'inherit'] });
    this.child.stdout!.on('data', (chunk: Buffer) => {
      for (;;) {
        const end = chunk.indexOf(10);
        if (end < 0) {
          this.chunks.push(chunk);
          return;
        }
        this.chunks.push(chunk.subarray(0, end));
        const line = this.chunks.length === 1 ? this.chunks[0] : Buffer.concat(this.chunks);
        this.chunks = [];
        chunk = chunk.subarray(end + 1);
        const w = this.waiting;
        this.waiting = null;
        w?.(line);
      }
    });
  }

  // The reply to one call, parsed; timed from before the request is written out.
  async call(method: number, args: unknown[]): Promise<{ ms: number; reply: { result?: unknown; error?: string } }> {
    const t0 = performance.now();
    const line = new Promise<Buffer>((resolve) => (this.waiting = resolve));
    this.child.stdin!.write(JSON.stringify({ id: this.next++, method, args }) + '\n');
    const reply = JSON.parse((await line).toString('utf8'));
    return { ms: performance.now() - t0, reply };
  }

  stop(): Promise<void> {
    return new Promise((resolve) => {
      this.child.once('exit', () => resolve());
      this.child.stdin!.end();
    });
  }
}

it('window transport beside stdio', async () => {
  const c = await openCase('transport-stdio');
  for (const mb of [0, ...SIZES]) writeFileSync(c.file(`largo-${mb}.md`), 'x'.repeat(mb << 20));
  writeFileSync(c.file('grande.nuvradoc'), largeDocument());
  const app = await c.launch();
  const stdio = new StdioClient(c.env);
  const pads = new Map(SIZES.map((mb) => [mb, 'x'.repeat(mb << 20)]));

  // [long call, long answer] through the window, marginal ms.
  const windowPair = (mb: number) =>
    app.session.executeAsync<number[]>(`
      const done = arguments[arguments.length - 1];
      const [mb, info, openMarkdown, longFile, emptyFile] = arguments;
      const pad = (window.__pad ??= {})[mb] ??= 'x'.repeat(mb << 20);
      const refused = async (extra) => {
        const t0 = performance.now();
        let failed = false;
        await nuvraRuntime.call(info, '', extra).catch(() => (failed = true));
        if (!failed) throw new Error('the long call was answered');
        return performance.now() - t0;
      };
      const opened = async (file, size) => {
        const t0 = performance.now();
        const answer = await nuvraRuntime.call(openMarkdown, file);
        if (answer.document.length !== size) throw new Error('short answer');
        return performance.now() - t0;
      };
      (async () => {
        const call = (await refused(pad)) - (await refused(''));
        const answer = (await opened(longFile, mb << 20)) - (await opened(emptyFile, 0));
        done([call, answer]);
      })().catch((e) => done([NaN, NaN, String(e)]));`, mb, GET_FILE_INFO, OPEN_MARKDOWN_AT, c.file(`largo-${mb}.md`), c.file('largo-0.md'));
  const windowOpenSave = () =>
    app.session.executeAsync<number>(`
      const done = arguments[arguments.length - 1];
      const [open, save, from, to] = arguments;
      (async () => {
        const t0 = performance.now();
        const opened = await nuvraRuntime.call(open, from);
        await nuvraRuntime.call(save, to, opened.document);
        done(performance.now() - t0);
      })().catch((e) => done(String(e)));`, OPEN_NATIVE_AT, SAVE_NATIVE_AT, c.file('grande.nuvradoc'), c.file('guardado-ventana.nuvradoc'));
  const stdioOpenSave = async () => {
    const opened = await stdio.call(OPEN_NATIVE_AT, [c.file('grande.nuvradoc')]);
    const saved = await stdio.call(SAVE_NATIVE_AT, [c.file('guardado-stdio.nuvradoc'), (opened.reply.result as { document: string }).document]);
    if (saved.reply.error) throw new Error(saved.reply.error);
    return opened.ms + saved.ms;
  };

  const stdioPair = async (mb: number) => {
    const refused = async (extra: string) => {
      const { ms, reply } = await stdio.call(GET_FILE_INFO, ['', extra]);
      if (!reply.error) throw new Error('the long call was answered');
      return ms;
    };
    const opened = async (file: string, size: number) => {
      const { ms, reply } = await stdio.call(OPEN_MARKDOWN_AT, [file]);
      if ((reply.result as { document: string }).document.length !== size) throw new Error('short answer');
      return ms;
    };
    const call = (await refused(pads.get(mb)!)) - (await refused(''));
    const answer = (await opened(c.file(`largo-${mb}.md`), mb << 20)) - (await opened(c.file('largo-0.md'), 0));
    return [call, answer];
  };

  try {
    // Warm both sides, and let their buffers grow to every size once.
    for (let i = 0; i < 10; i++) {
      await windowPair(0);
      await stdioPair(0);
    }
    for (const mb of SIZES) {
      await windowPair(mb);
      await stdioPair(mb);
    }
    const win: Record<number, number[][]> = {};
    const std: Record<number, number[][]> = {};
    const openSave: number[][] = [];
    await windowOpenSave();
    await stdioOpenSave();
    for (let round = 0; round < ROUNDS; round++) {
      const w = round % 2 === 0 ? await windowOpenSave() : NaN;
      const s = await stdioOpenSave();
      const pair = [round % 2 === 0 ? w : await windowOpenSave(), s];
      if (typeof pair[0] !== 'number') throw new Error(`the window's open+save failed: ${pair[0]}`);
      openSave.push(pair);
      for (const mb of SIZES) {
        const first = round % 2 === 0;
        if (first) (win[mb] ??= []).push(await windowPair(mb));
        (std[mb] ??= []).push(await stdioPair(mb));
        if (!first) (win[mb] ??= []).push(await windowPair(mb));
        const last = win[mb][win[mb].length - 1];
        if (last.length > 2) throw new Error(`the window's pair failed: ${last[2]}`);
      }
    }
    const med = (side: Record<number, number[][]>, k: number, mb: number) => median(side[mb].map((r) => r[k]));
    const line = (name: string, k: number) => {
      const cells = SIZES.map((mb) => {
        const w = med(win, k, mb), s = med(std, k, mb);
        return `${mb} MB ${w.toFixed(1)} / ${s.toFixed(1)} ms (${(w / s).toFixed(2)}x)`;
      });
      const steps = (side: Record<number, number[][]>) =>
        SIZES.slice(1).map((mb, i) => `${((med(side, k, mb) / med(side, k, SIZES[i]) / 2 - 1) * 100).toFixed(0)}%`).join(' ');
      return `${name}, window / stdio: ${cells.join(', ')}; steps off proportional: window ${steps(win)}, stdio ${steps(std)}`;
    };
    const ow = median(openSave.map((p) => p[0])), os = median(openSave.map((p) => p[1]));
    console.log(`transport, median of ${ROUNDS} rounds, marginal cost of the long part\n  ${line('long call', 0)}\n  ${line('long answer', 1)}\n  open + save of a 29 MB native document, window / stdio: ${ow.toFixed(0)} / ${os.toFixed(0)} ms (${(ow / os).toFixed(2)}x)`);
  } finally {
    await app.session.execute('delete window.__pad;').catch(() => undefined);
    await stdio.stop();
  }
});
