// The window's transport beside the stdio service's, in the same run:
// printed, never asserted. Run through bench/transport_bench.sh.
//
// Both sides are driven by a JavaScript client that holds a value and wants
// a parsed value back: the page through its runtime (nuvraRuntime.call, as
// every screen calls), and this process through `nuvra --bridge-stdio` (the
// stdio service with its own start-up settings), writing the request's JSON
// line and parsing the reply's line. Each figure is the marginal cost of the
// long part: the same call with an empty one, timed just after it, taken
// away. The page's clock counts whole milliseconds (its step is printed),
// so each side times REPS calls back to back (NUVRA_BENCH_REPS, 4) and
// the figure is that time over REPS.
// - A long call carries a string argument of N MB the method does not take:
//   the request is read and parsed whole, then refused for its count of
//   arguments (a reply all the same, on both sides).
// - A long answer is a Markdown file of N MB opened by OpenMarkdownAt (in
//   the page cache), beside an empty one.
// - Open + save: a native document of about 29 MB (5,120 blocks: text,
//   tables and 20 pictures of random bytes) opened by OpenNativeDocumentAt
//   and the text it answered saved to another file by SaveNativeDocumentAt,
//   as the page opens and saves; whole, not marginal (NUVRA_BENCH_OPEN_SAVE=0
//   leaves it out).
// NUVRA_BENCH_BEFORE, another build folder, adds that build's window as
// "before", in its own case, taking its turn beside the two.
// The padding and the files are made before the clock starts. For every
// round and size the window and the service take turns, the first of them
// alternating; each figure is the median of 11 rounds (NUVRA_BENCH_ROUNDS)
// with their range. Per size the cost per MB; per step (N -> 2N MB) how far
// the time is off double, and the step's marginal cost per MB (the time
// the added N MB took over N), which is the same at every step when the
// cost grows in proportion; the fixed part is what a line through the
// medians leaves at 0 MB.
import { spawn, type ChildProcess } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { it } from 'vitest';
import path from 'node:path';
import type { AppWindow } from '../e2e/app';
import { useCases } from '../e2e/harness';
import { appBinary } from '../e2e/paths';

const openCase = useCases();
const ROUNDS = Number(process.env.NUVRA_BENCH_ROUNDS ?? 11);
const SIZES = (process.env.NUVRA_BENCH_SIZES ?? '1,2,4,8,16').split(',').map(Number);
const REPS = Number(process.env.NUVRA_BENCH_REPS ?? 4);
const OPEN_SAVE = process.env.NUVRA_BENCH_OPEN_SAVE !== '0';
const BEFORE = process.env.NUVRA_BENCH_BEFORE;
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

// A text of `n` ASCII characters no two pieces of which are the same (the
// page builds the same): the window's message path sends a string it has
// already sent in the same message once, so pieces of one repeated letter
// crossed almost free.
function distinct(n: number): string {
  let s = '';
  for (let i = 0; s.length < n; i++) s += i.toString(36) + ' ';
  return s.slice(0, n);
}

const sorted = (values: number[]) => [...values].sort((a, b) => a - b);
const median = (values: number[]) => sorted(values)[Math.floor(values.length / 2)];
// A median and its range, in ms.
const spread = (values: number[]) => {
  const s = sorted(values);
  return `${median(values).toFixed(1)} [${s[0].toFixed(1)}-${s[s.length - 1].toFixed(1)}]`;
};
const percent = (x: number) => `${x >= 0 ? '+' : ''}${(x * 100).toFixed(0)}%`;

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
  for (const mb of [0, ...SIZES]) writeFileSync(c.file(`largo-${mb}.md`), distinct(mb << 20));
  if (OPEN_SAVE) writeFileSync(c.file('grande.nuvradoc'), largeDocument());
  const app = await c.launch();
  const b = BEFORE ? await openCase('transport-before') : undefined;
  if (b) for (const mb of [0, ...SIZES]) writeFileSync(b.file(`largo-${mb}.md`), distinct(mb << 20));
  const before = b ? await b.launch(path.join(path.resolve(BEFORE!), 'nuvra')) : undefined;
  const stdio = new StdioClient(c.env);
  const pads = new Map(SIZES.map((mb) => [mb, distinct(mb << 20)]));

  // The smallest step the page's clock takes.
  const clockStep = await app.session.execute<number>(`
    let step = Infinity;
    for (let i = 0; i < 20; i++) {
      const t0 = performance.now();
      let t1 = t0;
      while (t1 === t0) t1 = performance.now();
      step = Math.min(step, t1 - t0);
    }
    return step;`);

  // [long call, long answer] through the window, marginal ms a call.
  const windowPair = (mb: number, w: AppWindow = app, files = c) =>
    w.session.executeAsync<number[]>(`
      const done = arguments[arguments.length - 1];
      const [mb, reps, info, openMarkdown, longFile, emptyFile] = arguments;
      const distinct = (n) => {
        let s = '';
        for (let i = 0; s.length < n; i++) s += i.toString(36) + ' ';
        return s.slice(0, n);
      };
      const pad = (window.__pad ??= {})[mb] ??= distinct(mb << 20);
      const refused = async (extra) => {
        const t0 = performance.now();
        for (let r = 0; r < reps; r++) {
          let failed = false;
          await nuvraRuntime.call(info, '', extra).catch(() => (failed = true));
          if (!failed) throw new Error('the long call was answered');
        }
        return (performance.now() - t0) / reps;
      };
      const opened = async (file, size) => {
        const t0 = performance.now();
        for (let r = 0; r < reps; r++) {
          const answer = await nuvraRuntime.call(openMarkdown, file);
          if (answer.document.length !== size) throw new Error('short answer');
        }
        return (performance.now() - t0) / reps;
      };
      (async () => {
        const call = (await refused(pad)) - (await refused(''));
        const answer = (await opened(longFile, mb << 20)) - (await opened(emptyFile, 0));
        done([call, answer]);
      })().catch((e) => done([NaN, NaN, String(e)]));`, mb, REPS, GET_FILE_INFO, OPEN_MARKDOWN_AT, files.file(`largo-${mb}.md`), files.file('largo-0.md'));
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

  const stdioPair = async (mb: number, reps: number) => {
    const refused = async (extra: string) => {
      let ms = 0;
      for (let r = 0; r < reps; r++) {
        const { ms: one, reply } = await stdio.call(GET_FILE_INFO, ['', extra]);
        if (!reply.error) throw new Error('the long call was answered');
        ms += one;
      }
      return ms / reps;
    };
    const opened = async (file: string, size: number) => {
      let ms = 0;
      for (let r = 0; r < reps; r++) {
        const { ms: one, reply } = await stdio.call(OPEN_MARKDOWN_AT, [file]);
        if ((reply.result as { document: string }).document.length !== size) throw new Error('short answer');
        ms += one;
      }
      return ms / reps;
    };
    const call = (await refused(mb ? pads.get(mb)! : '')) - (await refused(''));
    const answer = (await opened(c.file(`largo-${mb}.md`), mb << 20)) - (await opened(c.file('largo-0.md'), 0));
    return [call, answer];
  };

  try {
    // Warm both sides, and let their buffers grow to every size once.
    const beforePair = (mb: number) => windowPair(mb, before!, b!);
    for (let i = 0; i < 10; i++) {
      await windowPair(0);
      if (before) await beforePair(0);
      await stdioPair(0, 1);
    }
    for (const mb of SIZES) {
      await windowPair(mb);
      if (before) await beforePair(mb);
      await stdioPair(mb, 1);
    }
    const win: Record<number, number[][]> = {};
    const std: Record<number, number[][]> = {};
    const old: Record<number, number[][]> = {};
    const openSave: number[][] = [];
    if (OPEN_SAVE) {
      await windowOpenSave();
      await stdioOpenSave();
    }
    for (let round = 0; round < ROUNDS; round++) {
      const first = round % 2 === 0;
      if (OPEN_SAVE) {
        const w = first ? await windowOpenSave() : NaN;
        const s = await stdioOpenSave();
        const pair = [first ? w : await windowOpenSave(), s];
        if (typeof pair[0] !== 'number') throw new Error(`the window's open+save failed: ${pair[0]}`);
        openSave.push(pair);
      }
      for (const mb of SIZES) {
        if (first) (win[mb] ??= []).push(await windowPair(mb));
        if (before && !first) (old[mb] ??= []).push(await beforePair(mb));
        (std[mb] ??= []).push(await stdioPair(mb, REPS));
        if (before && first) (old[mb] ??= []).push(await beforePair(mb));
        if (!first) (win[mb] ??= []).push(await windowPair(mb));
        for (const side of before ? [win, old] : [win]) {
          const last = side[mb][side[mb].length - 1];
          if (last.length > 2) throw new Error(`a window's pair failed: ${last[2]}`);
        }
      }
    }
    const of = (side: Record<number, number[][]>, k: number, mb: number) => side[mb].map((r) => r[k]);
    const med = (side: Record<number, number[][]>, k: number, mb: number) => median(of(side, k, mb));
    // The least-squares line through the medians: [ms at 0 MB, ms a MB].
    const fit = (side: Record<number, number[][]>, k: number) => {
      const ys = SIZES.map((mb) => med(side, k, mb));
      const mx = SIZES.reduce((a, b) => a + b, 0) / SIZES.length;
      const my = ys.reduce((a, b) => a + b, 0) / ys.length;
      const slope = SIZES.reduce((a, x, i) => a + (x - mx) * (ys[i] - my), 0) / SIZES.reduce((a, x) => a + (x - mx) ** 2, 0);
      return [my - slope * mx, slope];
    };
    const report = (name: string, k: number) => {
      const rows = [`${name}, ms a call, median [range]:`];
      for (const mb of SIZES) {
        const w = med(win, k, mb), s = med(std, k, mb);
        const was = before ? `  before ${spread(of(old, k, mb))} (${(med(old, k, mb) / mb).toFixed(2)} ms/MB)` : '';
        rows.push(`    ${String(mb).padStart(2)} MB  window ${spread(of(win, k, mb))} (${(w / mb).toFixed(2)} ms/MB)  stdio ${spread(of(std, k, mb))} (${(s / mb).toFixed(2)} ms/MB)  ${(w / s).toFixed(2)}x${was}`);
      }
      const sides: [string, Record<number, number[][]>][] = [['window', win], ['stdio', std]];
      if (before) sides.push(['before', old]);
      for (const [label, side] of sides) {
        const steps = SIZES.slice(1).map((mb, i) => {
          const from = SIZES[i], a = med(side, k, from), b = med(side, k, mb);
          return `${from}->${mb} ${percent(b / a / (mb / from) - 1)} (${((b - a) / (mb - from)).toFixed(2)} ms/MB)`;
        });
        const [fixed, slope] = fit(side, k);
        rows.push(`    ${label} steps off proportional: ${steps.join(', ')}; line: ${fixed.toFixed(1)} ms + ${slope.toFixed(2)} ms/MB`);
      }
      return rows.join('\n');
    };
    const lines = [`transport, median of ${ROUNDS} rounds of ${REPS} calls, marginal cost of the long part; the page's clock step ${clockStep} ms`, report('long call', 0), report('long answer', 1)];
    if (OPEN_SAVE) {
      const ow = median(openSave.map((p) => p[0])), os = median(openSave.map((p) => p[1]));
      lines.push(`open + save of a 29 MB native document, window / stdio: ${ow.toFixed(0)} / ${os.toFixed(0)} ms (${(ow / os).toFixed(2)}x)`);
    }
    console.log(lines.join('\n  '));
  } finally {
    await app.session.execute('delete window.__pad;').catch(() => undefined);
    await before?.session.execute('delete window.__pad;').catch(() => undefined);
    await stdio.stop();
  }
});
