// Opening a 300-page Word document in the real window beside LibreOffice
// converting the same file to PDF headless (a peer that lays out every
// page), printed, never asserted. Ours: from the click on "Abrir archivo"
// (the dialog answered by the test hook) to the second frame after the
// editor shows the first page's text with the caret in it, timed in the
// page. LibreOffice: spawn to exit of `soffice --headless --convert-to pdf`
// with a profile warmed by a first run. Alternated, one warm-up each, then
// the median of the rounds. Run through bench/docx_open_bench.sh.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { expect, it } from 'vitest';
import type { AppWindow } from '../e2e/app';
import { useCases } from '../e2e/harness';

const openCase = useCases();
const ROUNDS = Number(process.env.NUVRA_BENCH_ROUNDS ?? 5);
const PAGES = 300;

// One section a page: a heading and four paragraphs, then a page break.
const MAKE = `
import docx, sys
from docx.enum.text import WD_BREAK
d = docx.Document()
pages = int(sys.argv[2])
for page in range(pages):
    d.add_heading(f"Sección {page + 1}", level=1)
    for n in range(4):
        d.add_paragraph("Texto de relleno para medir la apertura de un documento largo, con acentos: canción, pingüino. " * 4)
    if page < pages - 1:
        d.add_paragraph().add_run().add_break(WD_BREAK.PAGE)
d.save(sys.argv[1])`;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Armed before the click (the next click is the one on "Abrir archivo"): its own time stamp, then every frame until
// the first heading is in an editable editor, then one frame more.
const ARM = `
delete window.__openMs;
document.addEventListener('click', (e) => {
  const t0 = e.timeStamp;
  const tick = () => {
    const editor = document.querySelector('.ProseMirror[contenteditable="true"]');
    if (editor && editor.textContent.includes('Sección 1')) requestAnimationFrame(() => (window.__openMs = performance.now() - t0));
    else requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}, { capture: true, once: true });`;

// NUVRA_BENCH_PROFILE=1: the bridge calls, the long gaps between frames and
// when the editor appears, each from the click.
const PROFILE = `
const marks = (window.__openMarks = []);
let t0 = null;
const mark = (what) => t0 !== null && marks.push(Math.round(performance.now() - t0) + ' ' + what);
document.addEventListener('click', (e) => {
  t0 = e.timeStamp;
  let last = performance.now();
  let seen = false;
  const frame = () => {
    const now = performance.now();
    if (now - last > 50) marks.push(Math.round(last - t0) + '-' + Math.round(now - t0) + ' no frame');
    last = now;
    if (!seen && document.querySelector('.ProseMirror')) { seen = true; mark('editor element'); }
    if (!window.__openMs) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}, { capture: true, once: true });
const slow = (owner, name, label) => {
  const fn = owner[name];
  owner[name] = function (...args) {
    const a = performance.now();
    try { return fn.apply(this, args); } finally {
      const d = performance.now() - a;
      if (t0 !== null && d > 30) marks.push(Math.round(a - t0) + ' ' + label + ' took ' + Math.round(d) + ': ' + new Error().stack.split('\\n').slice(1, 7).join(' < '));
    }
  };
};
slow(JSON, 'parse', 'JSON.parse');
slow(JSON, 'stringify', 'JSON.stringify');
slow(Element.prototype, 'getBoundingClientRect', 'getBoundingClientRect');
slow(Node.prototype, 'appendChild', 'appendChild');
slow(Node.prototype, 'insertBefore', 'insertBefore');
const runtime = window.nuvraRuntime;
const call = runtime.call.bind(runtime);
runtime.call = (id, ...args) => { const a = performance.now(); const p = call(id, ...args); Promise.resolve(p).finally(() => mark('call ' + id + ' took ' + Math.round(performance.now() - a))); return p; };`;

async function openOurs(app: AppWindow, c: { answerNextDialog(file: string): void }, file: string): Promise<number> {
  if (process.env.NUVRA_BENCH_PROFILE) await app.session.execute(PROFILE);
  await app.session.execute(ARM);
  c.answerNextDialog(file);
  await app.click('Abrir archivo');
  return app.until<number>('the first page to be editable', `return window.__openMs || null;`);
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

it('opening a 300-page .docx beside LibreOffice converting it to PDF', async () => {
  const c = await openCase('docx-open-bench');
  const file = c.file('trescientas.docx');
  const made = spawnSync('/usr/bin/python3', ['-c', MAKE, file, String(PAGES)], { encoding: 'utf8' });
  expect(made.status, made.stderr).toBe(0);
  const profile = mkdtempSync(path.join(tmpdir(), 'nuvra-lo-profile-'));
  // The page count LibreOffice lays the file out in.
  const check = mkdtempSync(path.join(tmpdir(), 'nuvra-lo-check-'));
  spawnSync('soffice', [`-env:UserInstallation=file://${profile}`, '--headless', '--convert-to', 'pdf', '--outdir', check, file]);
  const info = spawnSync('pdfinfo', [path.join(check, 'trescientas.pdf')], { encoding: 'utf8' }).stdout;
  rmSync(check, { recursive: true, force: true });
  const libreOfficePages = Number(/Pages:\s+(\d+)/.exec(info)?.[1] ?? NaN);

  const ours: number[] = [];
  const theirs: number[] = [];
  let pageCount = '?';
  for (let round = 0; round <= ROUNDS; round++) {
    // Signed in once; later windows start on home with the kept session.
    const app = round === 0 ? await c.launchSignedIn() : await c.launch();
    if (round > 0) await app.waitForScreen('home');
    const ms = await openOurs(app, c, file);
    if (process.env.NUVRA_BENCH_PROFILE) console.log(`  ${(await app.session.execute<string[]>(`return window.__openMarks;`)).join('\n  ')}`);
    pageCount = await app.until<string>('the page count', `const s = document.querySelector('[data-page-flow-surface]'); return s && Number(s.getAttribute('data-page-count')) > 1 ? s.getAttribute('data-page-count') + (s.getAttribute('data-large-document') === 'true' ? ' (large-document mode)' : '') : null;`);
    await app.quit();
    const lo = convertWithLibreOffice(file, profile);
    // The first round of each warms caches and is not counted.
    if (round === 0) continue;
    ours.push(ms);
    theirs.push(lo);
    console.log(`round ${round}: ours ${ms.toFixed(0)} ms, LibreOffice ${lo.toFixed(0)} ms`);
  }
  rmSync(profile, { recursive: true, force: true });
  const a = median(ours);
  const b = median(theirs);
  console.log(
    `opening a ${PAGES}-page .docx (LibreOffice: ${libreOfficePages} pages; ours: ${pageCount} pages) to an editable first page: median ${a.toFixed(0)} ms; ` +
      `LibreOffice headless to PDF: median ${b.toFixed(0)} ms; ratio ${(a / b).toFixed(2)} (n=${ROUNDS})`,
  );
});
