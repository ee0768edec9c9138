// Opening long documents in the real window beside LibreOffice converting
// the same text to PDF headless (a peer that lays out every page), printed,
// never asserted. Ours: from the click on "Abrir archivo" (the dialog
// answered by the test hook) to the second frame after the editor shows the
// first page's text, timed in the page; the longest gap between two frames
// from the click until the page count is known and half a second after;
// and when the count was known. LibreOffice: spawn to exit of
// `soffice --headless --convert-to pdf` with a profile warmed by a first
// run. Word files of 30, 100 and 300 pages and a native document of 1,000
// pages (LibreOffice converts a Word file of the same text). Alternated,
// one warm-up each, then the median of the rounds. NUVRA_BENCH_OTHER_APP,
// another build's program, opens the same files in turns with this one
// (each round in the other order). Run through bench/docx_open_bench.sh.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { expect, it } from 'vitest';
import type { AppWindow } from '../e2e/app';
import { useCases } from '../e2e/harness';
import { waitFor } from '../e2e/wait';

const openCase = useCases();
const ROUNDS = Number(process.env.NUVRA_BENCH_ROUNDS ?? 5);
// "docx:300" opens a Word file, "native:1000" a native document.
const CASES = (process.env.NUVRA_BENCH_OPEN ?? 'docx:30,docx:100,docx:300,native:1000').split(',');
const OTHER_APP = process.env.NUVRA_BENCH_OTHER_APP ? path.resolve(process.env.NUVRA_BENCH_OTHER_APP) : '';

const FILLER = 'Texto de relleno para medir la apertura de un documento largo, con acentos: canción, pingüino. '.repeat(4);

// One section a page: a heading and four paragraphs, then a page break.
const MAKE_DOCX = `
import docx, sys
from docx.enum.text import WD_BREAK
d = docx.Document()
pages = int(sys.argv[2])
for page in range(pages):
    d.add_heading(f"Sección {page + 1}", level=1)
    for n in range(4):
        d.add_paragraph(${JSON.stringify(FILLER)})
    if page < pages - 1:
        d.add_paragraph().add_run().add_break(WD_BREAK.PAGE)
d.save(sys.argv[1])`;

// The same sections as a native document.
function nativeDocument(pages: number): string {
  const at = '2026-05-01T10:00:00Z';
  const blocks: Record<string, unknown>[] = [];
  for (let page = 0; page < pages; page++) {
    if (page > 0) blocks.push({ id: `salto-${page}`, type: 'pageBreak' });
    blocks.push({ id: `h-${page}`, type: 'heading', level: 1, content: [{ text: `Sección ${page + 1}` }] });
    for (let n = 0; n < 4; n++) blocks.push({ id: `p-${page}-${n}`, type: 'paragraph', content: [{ text: FILLER }] });
  }
  return JSON.stringify({ schemaVersion: 2, kind: 'document', metadata: { title: 'Apertura', createdAt: at, updatedAt: at }, layout: { pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal' }, blocks, assets: {} });
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Armed before the click (the next click is the one on "Abrir archivo"):
// every frame from the click's own time stamp; editable when the first
// block of an editable editor shows the first heading (one frame more);
// done half a second after the page count is known.
const ARM = `
const o = (window.__open = { gap: 0, gapAt: 0 });
document.addEventListener('click', (e) => {
  const t0 = (o.t0 = e.timeStamp);
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    if (now - last > o.gap) { o.gap = now - last; o.gapAt = last - t0; }
    if (now - last > 150) (o.gaps ??= []).push(Math.round(last - t0) + '+' + Math.round(now - last));
    last = now;
    if ((o.frames ??= []).length < 8) o.frames.push(Math.round(now - t0));
    if (o.editableMs === undefined) {
      const editor = document.querySelector('.ProseMirror[contenteditable="true"]');
      if (editor && editor.firstElementChild?.textContent.includes('Sección 1')) o.editableMs = -1;
    } else if (o.editableMs === -1) o.editableMs = now - t0;
    if (o.countMs === undefined && o.editableMs > 0) {
      const s = document.querySelector('[data-page-flow-surface]');
      if (s && !s.hasAttribute('data-page-count-pending') && Number(s.getAttribute('data-page-count')) > 1) o.countMs = now - t0;
    }
    if (o.countMs !== undefined && now - t0 > o.countMs + 500) o.done = true;
    else requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}, { capture: true, once: true });`;

// NUVRA_BENCH_PROFILE=1: the page's own marks of the open's steps and the
// slow parses and layout reads, each from the click.
const PROFILE = `
const slowCalls = (window.__slowCalls = []);
const slow = (owner, name, label) => {
  const fn = owner[name];
  owner[name] = function (...args) {
    const a = performance.now();
    try { return fn.apply(this, args); } finally {
      const d = performance.now() - a;
      if (window.__open?.t0 !== undefined && d > 30) slowCalls.push(Math.round(a - window.__open.t0) + ' ' + label + ' took ' + Math.round(d) + ': ' + new Error().stack.split('\\n').slice(1, 7).join(' < '));
    }
  };
};
slow(JSON, 'parse', 'JSON.parse');
slow(JSON, 'stringify', 'JSON.stringify');
slow(Element.prototype, 'getBoundingClientRect', 'getBoundingClientRect');
slow(Element.prototype, 'getClientRects', 'getClientRects');
slow(Range.prototype, 'getClientRects', 'Range.getClientRects');
// What may restyle or lay out the whole text again: attributes changed on
// the text's element or its containers, elements added or taken away
// around it.
const since = () => (window.__open?.t0 === undefined ? null : Math.round(performance.now() - window.__open.t0));
new MutationObserver((records) => {
  const text = document.querySelector('.ProseMirror');
  if (!text || since() === null) return;
  for (const r of records) if (r.target.contains(text)) slowCalls.push(since() + ' ' + (r.target.className || r.target.tagName) + ' ' + r.attributeName + ' changed');
}).observe(document.documentElement, { attributes: true, subtree: true });
new MutationObserver((records) => {
  const text = document.querySelector('.ProseMirror');
  if (!text || since() === null) return;
  const outside = records.filter((r) => !text.contains(r.target));
  if (outside.length) slowCalls.push(since() + ' changed outside the text: ' + [...new Set(outside.map((r) => r.type + ' ' + (r.target.className || r.target.nodeName) + [...r.addedNodes].map((n) => ' +' + (n.className || n.nodeName)).join('') + [...r.removedNodes].map((n) => ' -' + (n.className || n.nodeName)).join('')))].slice(0, 6).join('; '));
}).observe(document.documentElement, { childList: true, subtree: true, characterData: true });
// Long timer and frame callbacks, with where they were set.
for (const name of ['setTimeout', 'requestAnimationFrame']) {
  const fn = window[name];
  window[name] = function (cb, ...rest) {
    if (typeof cb !== 'function') return fn.call(this, cb, ...rest);
    const where = new Error().stack.split('\\n').slice(1, 4).join(' < ');
    return fn.call(this, function (...args) {
      const a = performance.now();
      try { return cb.apply(this, args); } finally {
        const d = performance.now() - a;
        if (since() !== null && d > 50) slowCalls.push(Math.round(a - window.__open.t0) + ' ' + name + ' callback took ' + Math.round(d) + ', set at ' + where);
      }
    }, ...rest);
  };
}
performance.clearMarks();`;

const MARKS = `
const t0 = window.__open.t0;
return [
  ...performance.getEntriesByType('mark').filter((m) => m.name.startsWith('nuvra-open:')).map((m) => [m.startTime - t0, m.name.slice(11)]),
  [window.__open.gapAt, 'longest frame gap starts (' + Math.round(window.__open.gap) + ' ms)'],
  [window.__open.editableMs, 'editable first page'],
  [window.__open.countMs, 'page count known'],
].sort((a, b) => a[0] - b[0]).map(([t, what]) => Math.round(t) + ' ' + what).concat(['first frames at ' + window.__open.frames.join(', '), 'frame gaps over 150 ms (from+length): ' + (window.__open.gaps ?? []).join(', ')], window.__slowCalls);`;

interface Opened {
  editable: number;
  gap: number;
  count: number;
}

async function openOurs(app: AppWindow, c: { answerNextDialog(file: string): void }, file: string): Promise<Opened> {
  if (process.env.NUVRA_BENCH_PROFILE) await app.session.execute(PROFILE);
  await app.session.execute(ARM);
  c.answerNextDialog(file);
  await app.click('Abrir archivo');
  const o = await waitFor('the open to end', async () => (await app.session.execute<{ editableMs: number; gap: number; countMs: number } | null>(`return window.__open.done ? window.__open : null;`)) || null, 600_000);
  if (process.env.NUVRA_BENCH_PROFILE) console.log(`  ${(await app.session.execute<string[]>(MARKS)).join('\n  ')}`);
  return { editable: o.editableMs, gap: o.gap, count: o.countMs };
}

function convertWithLibreOffice(file: string, profile: string): number {
  const out = mkdtempSync(path.join(tmpdir(), 'nuvra-lo-pdf-'));
  try {
    const t0 = performance.now();
    const run = spawnSync('soffice', [`-env:UserInstallation=file://${profile}`, '--headless', '--convert-to', 'pdf', '--outdir', out, file], { encoding: 'utf8' });
    const ms = performance.now() - t0;
    expect(run.status, run.stderr).toBe(0);
    return ms;
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

function libreOfficePages(file: string, profile: string): number {
  const check = mkdtempSync(path.join(tmpdir(), 'nuvra-lo-check-'));
  spawnSync('soffice', [`-env:UserInstallation=file://${profile}`, '--headless', '--convert-to', 'pdf', '--outdir', check, file]);
  const info = spawnSync('pdfinfo', [path.join(check, `${path.basename(file, '.docx')}.pdf`)], { encoding: 'utf8' }).stdout;
  rmSync(check, { recursive: true, force: true });
  return Number(/Pages:\s+(\d+)/.exec(info)?.[1] ?? NaN);
}

it('opening long documents beside LibreOffice converting them to PDF', async () => {
  const c = await openCase('docx-open-bench');
  const profile = mkdtempSync(path.join(tmpdir(), 'nuvra-lo-profile-'));
  const summary: string[] = [];
  let app = await c.launchSignedIn();
  for (const entry of CASES) {
    const [kind, size] = entry.split(':');
    const pages = Number(size);
    const docx = c.file(`apertura-${pages}.docx`);
    const made = spawnSync('/usr/bin/python3', ['-c', MAKE_DOCX, docx, String(pages)], { encoding: 'utf8' });
    expect(made.status, made.stderr).toBe(0);
    let file = docx;
    if (kind === 'native') {
      file = c.file(`apertura-${pages}.nuvradoc`);
      writeFileSync(file, nativeDocument(pages));
    }
    const theirPages = libreOfficePages(docx, profile);
    const ours: Opened[] = [];
    const other: Opened[] = [];
    const theirs: number[] = [];
    const loads: number[] = [];
    let pageCount = '?';
    for (let round = 0; round <= ROUNDS; round++) {
      loads.push(loadavg()[0]);
      const builds = !OTHER_APP ? ['ours'] : round % 2 ? ['other', 'ours'] : ['ours', 'other'];
      for (const build of builds) {
        // A fresh window for each open (the open tabs do not add up), left
        // at home while LibreOffice converts: it loads ahead what it loads
        // when idle, as a window a user opens a file in has.
        await app.quit();
        app = await c.launch(build === 'other' ? OTHER_APP : undefined);
        await app.waitForScreen('home');
        const lo = convertWithLibreOffice(docx, profile);
        const o = await openOurs(app, c, file);
        if (build === 'ours') {
          pageCount = await app.session.execute<string>(
            `const s = document.querySelector('[data-page-flow-surface]'); return s.getAttribute('data-page-count') + (s.getAttribute('data-large-document') === 'true' ? ' (large-document mode)' : '');`,
          );
        }
        // The first round of each warms caches and is not counted.
        if (round === 0) continue;
        (build === 'ours' ? ours : other).push(o);
        theirs.push(lo);
        console.log(`${entry} round ${round}${build === 'other' ? `, ${OTHER_APP}` : ''}: editable ${o.editable.toFixed(0)} ms (page count at ${o.count.toFixed(0)}, longest frame gap ${o.gap.toFixed(0)} ms), LibreOffice ${lo.toFixed(0)} ms`);
      }
    }
    const b = median(theirs);
    const figures = (opened: Opened[]) => {
      const a = median(opened.map((o) => o.editable));
      return (
        `editable first page median ${a.toFixed(0)} ms (range ${Math.min(...opened.map((o) => o.editable)).toFixed(0)}-${Math.max(...opened.map((o) => o.editable)).toFixed(0)}), ` +
        `page count known ${median(opened.map((o) => o.count)).toFixed(0)} ms, longest frame gap median ${median(opened.map((o) => o.gap)).toFixed(0)} ms (worst ${Math.max(...opened.map((o) => o.gap)).toFixed(0)}), ratio ${(a / b).toFixed(2)}`
      );
    };
    const line =
      `${kind === 'native' ? 'native document' : '.docx'} of ${pages} pages (LibreOffice: ${theirPages} pages; ours: ${pageCount}): ${figures(ours)}; ` +
      (OTHER_APP ? `${OTHER_APP}: ${figures(other)}; ` : '') +
      `LibreOffice headless to PDF median ${b.toFixed(0)} ms (n=${ROUNDS}${OTHER_APP ? ' each, LibreOffice twice a round' : ''}, load average ${Math.min(...loads).toFixed(1)}-${Math.max(...loads).toFixed(1)})`;
    console.log(line);
    summary.push(line);
  }
  await app.quit();
  rmSync(profile, { recursive: true, force: true });
  console.log(summary.join('\n'));
});
