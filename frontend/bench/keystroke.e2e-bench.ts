// Typing in long documents in the real window, printed, never asserted: the
// time from a key's event to the second frame after it (the frame that shows
// the typed letter has been drawn), median and 99th percentile, with the
// caret in the middle of documents of 30, 100, 300 and 1,000 pages, laid out
// page by page (under the large-document size) and as one long sheet
// (large-document mode), each after a one-page document opened in the same
// run (and one more at the end). Keys go through the driver as a user's
// would; the page measures from the key event's own time stamp. Run through
// bench/keystroke_bench.sh.
import { writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { it } from 'vitest';
import type { AppWindow } from '../e2e/app';
import { useCases } from '../e2e/harness';

const openCase = useCases();
const KEYS = Number(process.env.NUVRA_BENCH_KEYS ?? 60);
const WARM_UP = 5;
const SIZES = (process.env.NUVRA_BENCH_PAGES ?? '30,100,300,1000').split(',').map(Number);

// A letter page holds about 30 lines of 85 characters; a paragraph adds its
// bottom margin (about half a line).
const LINES_PER_PAGE = 28;
const LINE = 'Texto de relleno para medir la escritura en un documento largo. ';

function document(pages: number, large: boolean): string {
  const nodes = large ? Math.max(400, pages * 4) : Math.max(1, Math.min(300, pages * 3));
  const lines = Math.max(1, Math.round((pages * LINES_PER_PAGE) / nodes - 0.5));
  const text = LINE.repeat(Math.max(1, Math.round((lines * 85) / LINE.length)));
  const at = '2026-05-01T10:00:00Z';
  const blocks = Array.from({ length: nodes }, (_, i) => ({ id: `p${i}`, type: 'paragraph', content: [{ text: `${i}. ${text}` }] }));
  return JSON.stringify({ schemaVersion: 2, kind: 'document', metadata: { title: 'Medida', createdAt: at, updatedAt: at }, layout: { pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal' }, blocks, assets: {} });
}

const RECORD = `
const samples = (window.__keySamples = []);
window.addEventListener('keydown', (e) => {
  const t0 = e.timeStamp;
  requestAnimationFrame(() => requestAnimationFrame(() => samples.push(performance.now() - t0)));
}, true);`;

// NUVRA_BENCH_PROFILE=1: where each key's time goes, from wrappers set
// around the editor's dispatch, its events, and the calls that force a
// layout (the first one after a change pays for it).
const PROFILE = `
const editor = document.querySelector('.ProseMirror').editor;
const view = editor.view;
const keys = (window.__keyProfile = []);
let cur = null;
const now = () => performance.now();
window.addEventListener('keydown', (e) => {
  cur = { t0: e.timeStamp, update: 0, dispatch: 0, dispatches: 0, layout: 0, layoutCalls: 0, emit: {}, last: 0 };
  keys.push(cur);
  const k = cur;
  // In the first frame, a forced layout splits WebKit's work there into
  // style and layout (this) and painting (the rest up to the second frame).
  requestAnimationFrame(() => {
    k.frame1 = now() - k.t0;
    const t = now();
    void document.body.offsetTop;
    k.frameLayout = now() - t;
    requestAnimationFrame(() => { k.frame2 = now() - k.t0; });
    // Tasks posted one after another until the second frame: the longest
    // wait between two shows how long the page's thread was held (by
    // WebKit's own work) rather than idle until the next frame.
    const ping = new MessageChannel();
    let last = now();
    k.held = 0; k.heldAt = 0;
    ping.port1.onmessage = () => {
      const t = now();
      if (t - last > k.held) { k.held = t - last; k.heldAt = last - k.t0; }
      last = t;
      if (k.frame2 === undefined) ping.port2.postMessage(0);
    };
    ping.port2.postMessage(0);
  });
}, true);
const timed = (field, count, fn, name = field) => function (...args) {
  const k = cur; const t = now();
  try { return fn.apply(this, args); } finally {
    if (k) {
      const d = now() - t; k[field] += d; if (count) k[count]++; k.last = now() - k.t0;
      if (d > 2 && window.__keyStacks) (k.slow ??= []).push(name + ' ' + d.toFixed(0) + ' at ' + (k.last - d).toFixed(0) + ': ' + new Error().stack.split('\\n').slice(1, 9).join(' < '));
    }
  }
};
const dispatch = view.dispatch;
view.dispatch = timed('dispatch', 'dispatches', dispatch);
view.updateState = timed('update', null, view.updateState, 'updateState');
view.dom.addEventListener('nuvra:drawing-layout', () => { if (cur) cur.flowEnd = now() - cur.t0; });
const emit = editor.emit;
editor.emit = function (name, ...args) {
  const k = cur; const t = now();
  try { return emit.call(this, name, ...args); } finally { if (k) k.emit[name] = (k.emit[name] || 0) + now() - t; }
};
for (const [proto, names] of [[Element.prototype, ['getBoundingClientRect', 'getClientRects']], [Range.prototype, ['getBoundingClientRect', 'getClientRects']]]) {
  for (const name of names) proto[name] = timed('layout', 'layoutCalls', proto[name], name);
}
// With stacks: the timers and frames that run during a key, by where they
// were asked for.
if (window.__keyStacks) {
  const origin = () => new Error().stack.split('\\n').slice(2, 7).join(' < ');
  const task = (kind, fn, from) => function (...args) {
    const k = cur; const t = now();
    try { return fn.apply(this, args); } finally {
      const d = now() - t;
      if (k && d > 2 && t - k.t0 < 1000) (k.slow ??= []).push(kind + ' ' + d.toFixed(0) + ' at ' + (t - k.t0).toFixed(0) + ' (asked ' + from + ')');
    }
  };
  const st = window.setTimeout;
  window.setTimeout = (fn, ms, ...rest) => st(typeof fn === 'function' ? task('timeout ' + (ms || 0), fn, origin()) : fn, ms, ...rest);
  const raf = window.requestAnimationFrame;
  window.requestAnimationFrame = (fn) => raf(task('frame', fn, origin()));
}
const gcs = window.getComputedStyle;
window.getComputedStyle = timed('layout', 'layoutCalls', gcs, 'getComputedStyle');
for (const name of ['scrollHeight', 'offsetWidth', 'offsetHeight']) {
  const owner = name === 'scrollHeight' ? Element.prototype : HTMLElement.prototype;
  const d = Object.getOwnPropertyDescriptor(owner, name);
  Object.defineProperty(owner, name, { ...d, get: timed('layout', 'layoutCalls', d.get, name) });
}`;

const quantile = (values: number[], q: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
};

// NUVRA_BENCH_FRESH=1: the spacers the keys left (once they stop changing
// for a second) beside those of the same text laid out anew from the top.
const SPACERS_SETTLED = `
const done = arguments[arguments.length - 1];
const view = document.querySelector('.ProseMirror').editor.view;
const read = () => [...document.querySelectorAll('[data-page-flow-spacer]')].map((s) => view.posAtDOM(s, 0) + ':' + s.style.height);
let last = ''; let since = performance.now();
const tick = () => {
  const now = read().join(',');
  if (now !== last) { last = now; since = performance.now(); }
  if (performance.now() - since > 1000) done(read()); else requestAnimationFrame(tick);
};
tick();`;

async function againstFresh(app: AppWindow): Promise<string> {
  const typed = await app.session.executeAsync<string[]>(SPACERS_SETTLED);
  // As when a font arrives: the flow forgets what it measured and lays everything out again.
  await app.session.execute(`document.fonts.dispatchEvent(new Event('loadingdone'));`);
  const fresh = await app.session.executeAsync<string[]>(SPACERS_SETTLED);
  const differ = typed.filter((s, i) => s !== fresh[i]).length + Math.max(0, fresh.length - typed.length);
  const first = typed.findIndex((s, i) => s !== fresh[i]);
  const shown = (list: string[]) => list.slice(first, first + 4).join(' ');
  return differ ? `${differ} of ${fresh.length} spacers differ (typed ${typed.length}), from the ${first + 1}th (pos:height): typed ${shown(typed)}, fresh ${shown(fresh)}` : `the same ${fresh.length} spacers`;
}

async function measure(app: AppWindow): Promise<{ median: number; p99: number; pages: string; html: number }> {
  await app.session.execute(`delete window.__keySamples;`);
  await app.click('Abrir archivo');
  await app.waitForScreen('editor');
  // Keys once the document is laid out (typing while it opens is the
  // end-to-end case's).
  await app.until('the page count', `const s = document.querySelector('[data-page-flow-surface]'); return !!s && !s.hasAttribute('data-page-count-pending');`);
  // In view a few frames before the click: a long document draws only the
  // blocks near the view, and the driver clicks at once after scrolling.
  const MIDDLE = `const blocks = document.querySelector('.nuvra-page-content')?.children; return blocks && blocks.length ? blocks[Math.floor(blocks.length / 2)] : null;`;
  await app.until('the middle paragraph', MIDDLE);
  await app.session.executeAsync(
    `const done = arguments[arguments.length - 1]; (function () { ${MIDDLE} })().scrollIntoView({ block: 'center' });
     requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));`,
  );
  // The flow may draw the paragraph anew between finding it and the click,
  // and the driver will not click one taller than the window: then the caret
  // goes to its middle by script.
  const middle = await app.until('the middle paragraph', MIDDLE);
  await app.click(middle as never).catch(() =>
    app.session.execute(
      `const editor = document.querySelector('.ProseMirror').editor; const doc = editor.state.doc;
       let pos = 0; for (let i = 0; i < Math.floor(doc.childCount / 2); i++) pos += doc.child(i).nodeSize;
       editor.chain().focus().setTextSelection(pos + Math.floor(doc.child(Math.floor(doc.childCount / 2)).nodeSize / 2)).scrollIntoView().run();`,
    ),
  );
  await app.session.execute(RECORD);
  // NUVRA_BENCH_EVAL: a script run in the page before the keys (to try a
  // change of style or layout by hand).
  if (process.env.NUVRA_BENCH_EVAL) await app.session.execute(process.env.NUVRA_BENCH_EVAL);
  if (process.env.NUVRA_BENCH_PROFILE) await app.session.execute(`${process.env.NUVRA_BENCH_PROFILE === 'stacks' ? 'window.__keyStacks = true;' : ''}${PROFILE}`);
  for (let i = 0; i < WARM_UP + KEYS; i++) {
    await app.press('x');
    await app.until('the key to be drawn', `return window.__keySamples.length > arguments[0];`, i);
  }
  const samples = (await app.session.execute<number[]>(`return window.__keySamples;`)).slice(WARM_UP);
  if (process.env.NUVRA_BENCH_PROFILE) {
    type Key = { slow?: string[]; held: number; heldAt: number; frameLayout: number; update: number; flowEnd?: number; dispatch: number; dispatches: number; layout: number; layoutCalls: number; emit: Record<string, number>; last: number; frame1: number; frame2: number };
    const keys = (await app.session.execute<Key[]>(`return window.__keyProfile;`)).slice(WARM_UP);
    const med = (f: (k: Key) => number) => quantile(keys.map(f), 0.5).toFixed(1);
    const events = [...new Set(keys.flatMap((k) => Object.keys(k.emit)))].map((e) => `${e} ${med((k) => k.emit[e] ?? 0)}`).join(', ');
    console.log(
      `  profile (medians, ms): dispatch ${med((k) => k.dispatch)} in ${med((k) => k.dispatches)} calls (events: ${events}); ` +
        `(updateState ${med((k) => k.update)}); layout reads ${med((k) => k.layout)} in ${med((k) => k.layoutCalls)} calls; flow pass ends ${med((k) => k.flowEnd ?? 0)}; last script ${med((k) => k.last)}; first frame ${med((k) => k.frame1)} (its layout ${med((k) => k.frameLayout)}); thread held ${med((k) => k.held)} from ${med((k) => k.heldAt)}; second ${med((k) => k.frame2)}`,
    );
    // The slow keys one by one (a word that wraps moves every break below it).
    const slow = keys.filter((k) => k.frame2 > 3 * Number(med((x) => x.frame2)));
    for (const k of slow) {
      console.log(`  slow key: dispatch ${k.dispatch.toFixed(0)}, layout reads ${k.layout.toFixed(0)} in ${k.layoutCalls}, flow pass ends ${(k.flowEnd ?? 0).toFixed(0)}, last script ${k.last.toFixed(0)}, first frame ${k.frame1.toFixed(0)} (its layout ${k.frameLayout.toFixed(0)}), thread held ${k.held.toFixed(0)} from ${k.heldAt.toFixed(0)}, second ${k.frame2.toFixed(0)}`);
      if (process.env.NUVRA_BENCH_PROFILE === 'stacks') console.log(`  its slow calls:\n    ${(k.slow ?? []).join('\n    ')}`);
    }
    if (process.env.NUVRA_BENCH_PROFILE === 'stacks') for (const k of keys.slice(0, 3)) console.log(`  slow calls of one key:\n    ${(k.slow ?? []).join('\n    ')}`);
  }
  // NUVRA_BENCH_AFTER: an asynchronous script run after the keys (its last
  // argument is the callback), its result printed.
  if (process.env.NUVRA_BENCH_AFTER) console.log(`  after: ${JSON.stringify(await app.session.executeAsync(process.env.NUVRA_BENCH_AFTER))}`);
  if (process.env.NUVRA_BENCH_FRESH) console.log(`  against a fresh layout: ${await againstFresh(app)}`);
  const pages = await app.session.execute<string>(`return document.querySelector('[data-page-flow-surface]')?.getAttribute('data-page-count') || '?';`);
  // Where a key's time may go: the whole document written out as HTML, as
  // each change hands it to the workspace.
  const html = await app.session.execute<number>(
    `const editor = document.querySelector('.ProseMirror')?.editor; if (!editor) return -1;
     const t = performance.now(); for (let i = 0; i < 5; i++) editor.getHTML(); return (performance.now() - t) / 5;`,
  );
  return { median: quantile(samples, 0.5), p99: quantile(samples, 0.99), pages, html };
}

it('keystroke to the second frame in long documents', async () => {
  const c = await openCase('keystroke-bench');
  let app = await c.launchSignedIn();
  // The one-page document before each long one, so a change in the machine's
  // load shows in its baseline too.
  const cases: [string, number, boolean][] = [];
  const modes = (process.env.NUVRA_BENCH_MODES ?? 'page,large').split(',').map((m) => m === 'large');
  for (const large of modes) {
    for (const pages of SIZES) cases.push(['one page', 1, false], [`${pages} pages, ${large ? 'large-document mode' : 'page mode'}`, pages, large]);
  }
  cases.push(['one page', 1, false]);
  const lines: string[] = [];
  for (const [name, pages, large] of cases) {
    const file = c.file(`medida-${pages}-${large ? 'larga' : 'paginas'}.nuvradoc`);
    writeFileSync(file, document(pages, large));
    c.answerNextDialog(file);
    const r = await measure(app);
    const line = `${name} (load average ${loadavg()[0].toFixed(1)}): median ${r.median.toFixed(1)} ms, p99 ${r.p99.toFixed(1)} ms (n=${KEYS}, ${r.pages} pages laid out; whole-document HTML ${r.html.toFixed(1)} ms)`;
    console.log(line);
    lines.push(line);
    // A fresh window for each document: the open tabs do not add up.
    await app.quit();
    app = await c.launch();
    await app.waitForScreen('home');
  }
  console.log(lines.join('\n'));
  await app.quit();
});
