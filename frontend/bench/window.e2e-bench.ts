// Figures for the real window, printed, never asserted: cold start to an
// interactive home screen beside a bare WebKit window in the same run,
// switching between two open tabs, resident memory with a 50-page
// document open, and (its own test) the bridge on long calls. Run through
// bench/window_bench.sh.
//
// What the cold-start ratio compares: both windows are started and timed in
// the same way, through WebKitWebDriver with --automation and the same
// session set-up. Each round runs from starting the driver until a script
// polled through the driver (every 50 ms, as the end-to-end cases wait)
// finds the page ready: for the bare window (bench/bare_webview.cpp, a GTK
// window with one web view and a static page) the page loaded with its
// heading; for the application, signed in from an earlier launch, the home
// screen showing its creation card "Nuvra Docs". Driver start, session start
// and the polling are paid by both. The bare window's plain launch (process
// start to load finished, no driver) is printed too, for reference.
//
// NUVRA_BENCH_OTHER_APP may name another build of the application (say, of
// an earlier commit), timed the same way in the same rounds.
import { spawn, spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, readlinkSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { expect, it } from 'vitest';
import { AppWindow } from '../e2e/app';
import { useCases, type TestCase } from '../e2e/harness';
import { appBinary, repoRoot } from '../e2e/paths';
import { waitFor } from '../e2e/wait';
import { Driver, type Session } from '../e2e/webdriver';

const openCase = useCases();
const ROUNDS = Number(process.env.NUVRA_BENCH_ROUNDS ?? 5);
const bareBinary = path.join(path.dirname(appBinary), 'bench', 'bare_webview');
const otherApp = process.env.NUVRA_BENCH_OTHER_APP ? path.resolve(process.env.NUVRA_BENCH_OTHER_APP) : '';

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figures = (values: number[]) => `median ${median(values).toFixed(0)} ms (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)}, n=${values.length})`;

// The bare window launched plainly: process start until it reports its page loaded.
function barePlainStart(env: NodeJS.ProcessEnv): Promise<number> {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const child = spawn(bareBinary, [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    child.once('error', reject);
    child.once('exit', () => {
      const loaded = Number(out.match(/loaded (\d+)/)?.[1]);
      if (loaded) resolve(loaded - started);
      else reject(new Error('the bare window printed no load time'));
    });
  });
}

const BARE_READY = `return document.readyState === 'complete' && !!document.querySelector('h1');`;
const HOME_READY = `return document.readyState === 'complete' && !!document.querySelector('.nuvra-shell[data-screen="home"]') &&
  [...document.querySelectorAll('button, [role="button"], a')].some((el) => !el.disabled && el.getClientRects().length > 0 && (el.textContent || '').includes('Nuvra Docs'));`;

interface Driven {
  ms: number;
  driver: Driver;
  session: Session;
}

// One driven cold start of `binary`, timed as described above.
async function drivenStart(c: TestCase, binary: string, ready: string): Promise<Driven> {
  const started = Date.now();
  const driver = await Driver.start(c.env, path.join(c.root, 'home'));
  try {
    const session = await driver.newSession(binary, ['--automation']);
    await waitFor('the page to be ready', async () => (await session.execute<boolean>(ready)) || null);
    return { ms: Date.now() - started, driver, session };
  } catch (failure) {
    await driver.stop();
    throw failure;
  }
}

// Ends a driven window of `binary`: the process, then its session and driver.
async function stopDriven(run: Driven, binary: string): Promise<void> {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === run.driver.pid && readlinkSync(`/proc/${entry}/exe`) === binary) process.kill(Number(entry), 'SIGTERM');
    } catch {
      // gone meanwhile
    }
  }
  await run.session.delete().catch(() => undefined);
  await run.driver.stop();
}

// Two new documents, switched back and forth; each switch ends when the
// other tab is selected and its editor shows its own text, plus two frames.
async function tabSwitches(app: AppWindow, count = 20): Promise<number[]> {
  for (const text of ['Primero', 'Segundo']) {
    await app.click('Ir a inicio').catch(() => undefined);
    await app.waitForScreen('home');
    await app.click('Nuvra Docs');
    await app.waitForScreen('editor');
    await app.clickCss('[data-testid="paged-editor-surface"]');
    await app.type('[data-testid="paged-editor-surface"]', text);
  }
  // One switch per script, so a slow machine never meets the driver's script time-out.
  const switches: number[] = [];
  for (let i = 0; i < count; i++) {
    switches.push(
      await app.session.executeAsync<number>(`
        const done = arguments[arguments.length - 1];
        const i = arguments[0];
        const tabs = [...document.querySelectorAll('[role="tablist"][aria-label="Documentos abiertos"] [role="tab"]')];
        const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
        (async () => {
          const target = tabs[i % 2];
          const want = i % 2 === 0 ? 'Primero' : 'Segundo';
          const t0 = performance.now();
          target.click();
          while (!(target.getAttribute('aria-selected') === 'true' && document.querySelector('[data-testid="paged-editor-surface"]')?.innerText.trim() === want)) await frame();
          await frame(); await frame();
          done(performance.now() - t0);
        })();`, i),
    );
  }
  return switches;
}

function entryChunkKiB(): string {
  const assets = path.join(repoRoot, 'frontend', 'dist', 'assets');
  try {
    const entry = readdirSync(assets).find((name) => /^index-.*\.js$/.test(name));
    return entry ? `${entry} ${(statSync(path.join(assets, entry)).size / 1024).toFixed(0)} KiB` : 'none';
  } catch {
    return 'no dist folder';
  }
}

function residentKiB(pid: number): number {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+) kB/);
  return line ? Number(line[1]) : 0;
}

function children(pid: number): { pid: number; name: string }[] {
  const out: { pid: number; name: string }[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push({ pid: Number(entry), name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) });
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

it('window figures', async () => {
  // Still backgrounds unless NUVRA_E2E_ANIMATED=1 (the tunnel through software GL slows every frame here).
  const c = await openCase('bench');
  let app = await c.launchSignedIn();
  await app.quit();

  const plain: number[] = [];
  const bare: number[] = [];
  const cold: number[] = [];
  const other: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    plain.push(await barePlainStart(c.env));
    const yardstick = await drivenStart(c, bareBinary, BARE_READY);
    bare.push(yardstick.ms);
    await stopDriven(yardstick, bareBinary);
    if (otherApp) {
      const peer = await drivenStart(c, otherApp, HOME_READY);
      other.push(peer.ms);
      await stopDriven(peer, otherApp);
    }
    const started = await drivenStart(c, appBinary, HOME_READY);
    cold.push(started.ms);
    app = new AppWindow(c, started.driver, started.session);
    c.windows.add(app);
    if (round < ROUNDS - 1) await app.quit();
  }
  console.log(`entry chunk: ${entryChunkKiB()}`);
  console.log(`cold start, bare WebKit window, plain launch to load finished (reference): ${figures(plain)}`);
  console.log(`cold start, bare WebKit window through the driver to its page ready: ${figures(bare)}`);
  console.log(`cold start, application through the driver to an interactive home: ${figures(cold)}`);
  console.log(`ratio of medians (both through the driver): ${(median(cold) / median(bare)).toFixed(2)}`);
  if (otherApp) {
    console.log(`cold start, ${otherApp} through the driver to an interactive home: ${figures(other)}`);
    console.log(`ratio of medians for it: ${(median(other) / median(bare)).toFixed(2)}`);
  }

  // Tab switching; with another build, in windows of each build in turn
  // (other, this, this, other; one window at a time: both use the case's
  // profile), ten switches a window.
  if (otherApp) {
    await app.quit();
    const ours: number[] = [];
    const theirs: number[] = [];
    for (const [binary, into] of [[otherApp, theirs], [appBinary, ours], [appBinary, ours], [otherApp, theirs]] as const) {
      const run = await drivenStart(c, binary, HOME_READY);
      into.push(...(await tabSwitches(new AppWindow(c, run.driver, run.session), 10)));
      await stopDriven(run, binary);
    }
    console.log(`switching between two open tabs, ${otherApp}: ${figures(theirs)}`);
    console.log(`switching between two open tabs: ${figures(ours)}`);
    const started = await drivenStart(c, appBinary, HOME_READY);
    app = new AppWindow(c, started.driver, started.session);
    c.windows.add(app);
  } else {
    console.log(`switching between two open tabs: ${figures(await tabSwitches(app))}`);
  }

  // A 50-page Word document, opened through the dialog.
  const big = c.file('cincuenta.docx');
  const made = spawnSync('/usr/bin/python3', ['-c', `
import docx, sys
from docx.enum.text import WD_BREAK
d = docx.Document()
for page in range(50):
    d.add_heading(f"Página {page + 1}", level=1)
    for n in range(6):
        d.add_paragraph("Texto de relleno para medir la memoria con un documento largo, con acentos: canción, pingüino. " * 3)
    if page < 49:
        d.add_paragraph().add_run().add_break(WD_BREAK.PAGE)
d.save(sys.argv[1])`, big], { encoding: 'utf8' });
  expect(made.status, made.stderr).toBe(0);
  // (A window started for it after the other build's switches is home already.)
  if ((await app.screen()) !== 'home') await app.click('Ir a inicio');
  await app.waitForScreen('home');
  c.answerNextDialog(big);
  await app.click('Abrir archivo');
  await app.until('the 50th page', `return document.querySelector('[data-testid="paged-editor-surface"]')?.innerText.includes('Página 50');`);
  await app.until('the layout to settle', `return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));`);
  const pid = app.pid();
  const helpers = children(pid);
  const web = helpers.filter((p) => p.name.startsWith('WebKitWebProces')).reduce((sum, p) => sum + residentKiB(p.pid), 0);
  const network = helpers.filter((p) => p.name.startsWith('WebKitNetworkPr')).reduce((sum, p) => sum + residentKiB(p.pid), 0);
  const own = residentKiB(pid);
  const pages = await app.textOf('[data-testid="status-line"]');
  console.log(`resident memory with a 50-page document open: application ${(own / 1024).toFixed(0)} MiB + web process ${(web / 1024).toFixed(0)} MiB = ${((own + web) / 1024).toFixed(0)} MiB (network process ${(network / 1024).toFixed(0)} MiB); status: ${pages.trim().slice(0, 120)}`);
});

// The window's bridge on long calls and long answers, 1 to 16 MB: the
// marginal cost of the long part, a round trip less that of the same call
// without it, measured alternately (median of at least 9 pairs per size), as
// the stdio figure in bench/bridge_stdio_compare.py does.
// - A long call carries a large field the call ignores, posted as the page
//   runtime posts a call (its JSON text in pieces of a megabyte; the field
//   is all ASCII) and answered as the runtime reads an answer.
// - A long answer is a Markdown file of that size opened through the
//   runtime (OpenMarkdownAt; the file is in the page cache), beside an empty
//   one.
// The values are built in the page before the clock starts; one pair per
// script. The peers, timed on the same values in the same rounds, are what
// the engine alone does on the way: JSON.stringify (the runtime's writing
// of the call) and structuredClone of that text (the serialiser that
// carries a posted value out of the page, written and read once).
it('window transport', async () => {
  const c = await openCase('transport');
  const sizes = [1, 2, 4, 8, 16];
  for (const mb of [0, ...sizes]) writeFileSync(c.file(`largo-${mb}.md`), 'x'.repeat(mb << 20));
  const app = await c.launch();
  const info = 3414463577; // DocumentService.GetFileInfo; [""] is a cheap call
  const openMarkdown = 3479762197; // DocumentService.OpenMarkdownAt
  const pair = (mb: number) =>
    app.session.executeAsync<number[]>(`
      const done = arguments[arguments.length - 1];
      const [mb, info, openMarkdown, longFile, emptyFile] = arguments;
      const channel = window.webkit.messageHandlers.external;
      // An error reply is a reply too: only its round trip counts.
      const trip = async (call) => {
        const t0 = performance.now();
        const text = JSON.stringify(call);
        const pieces = [text.length];
        for (let at = 0; at < text.length; at += 1 << 20) pieces.push(text.slice(at, at + (1 << 20)));
        const answer = await channel.postMessage(pieces).catch(() => undefined);
        if (Array.isArray(answer)) JSON.parse(answer.join(''));
        return performance.now() - t0;
      };
      const opened = async (path) => {
        const t0 = performance.now();
        const answer = await nuvraRuntime.call(openMarkdown, path);
        if (answer.document.length !== mb << 20 && path === longFile) throw new Error('short answer');
        return performance.now() - t0;
      };
      // The page's clock ticks in whole milliseconds: repeated for 20 ms at least.
      const time = (work) => { let n = 0, t; const t0 = performance.now(); do { work(); n++; } while ((t = performance.now() - t0) < 20); return t / n; };
      (async () => {
        const empty = { id: info, args: [''] };
        const long = (window.__long ??= {})[mb] ??= { id: info, args: [''], pad: 'x'.repeat(mb << 20) };
        const call = (await trip(long)) - (await trip(empty));
        const answer = (await opened(longFile)) - (await opened(emptyFile));
        const text = time(() => JSON.stringify(long)) - time(() => JSON.stringify(empty));
        const longText = JSON.stringify(long), emptyText = JSON.stringify(empty);
        const clone = time(() => structuredClone(longText)) - time(() => structuredClone(emptyText));
        done([call, answer, text, clone]);
      })().catch((e) => done([NaN, NaN, NaN, String(e)]));`, mb, info, openMarkdown, c.file(`largo-${mb}.md`), c.file('largo-0.md'));
  for (let i = 0; i < 20; i++) await pair(0);
  const per: Record<number, number[]> = {};
  for (const mb of sizes) {
    await pair(mb); // the buffers have grown to this size once
    const rounds: number[][] = [];
    for (let i = 0; i < Math.max(ROUNDS, 9); i++) rounds.push(await pair(mb));
    per[mb] = [0, 1, 2, 3].map((k) => median(rounds.map((r) => r[k])));
  }
  await app.session.execute(`delete window.__long;`);
  const report = (k: number) => {
    const steps = sizes.map((mb) => `${mb} MB ${per[mb][k].toFixed(k > 1 ? 2 : 0)} ms`).join(', ');
    const worst = Math.max(...sizes.slice(1).map((mb) => Math.abs(per[mb][k] / per[mb / 2][k] / 2 - 1)));
    return `${steps} (worst step ${(worst * 100).toFixed(0)}% off proportional)`;
  };
  console.log(`window transport, marginal cost above the same call without its long part: long call ${report(0)}; long answer ${report(1)} | peers: JSON.stringify ${report(2)}; structuredClone of its text ${report(3)}`);
});
