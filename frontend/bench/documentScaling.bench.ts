// @vitest-environment node
// How the page's document work grows with the document: mapping the native
// document to editor content, back, and pagination, timed in this process at
// 1,000 to 100,000 blocks. Each step's figure is its time ratio over the
// size ratio: 1.00 is proportional, and a step more than 20% above it is a
// superlinear spot. Median of at least RUNS runs (default 5) per size;
// figures, no limits. Run: npx vitest bench --run bench/documentScaling.bench.ts
// Figures, 2026-12-16, commit 6817376, taskset -c 6,7, load average 9-11 on
// 8 cores, ms at 1k/2k/4k/8k/16k/32k/64k/100k blocks (per-step ratio):
//   native -> editor  0.9, 1.7, 3.9, 14.0, 87.1, 179, 449, 590
//                     (0.97, 1.18, 1.78, 3.11, 1.03, 1.25, 0.84)
//   editor -> native  3.2, 7.4, 22.2, 46.0, 162, 361, 774, 1223
//                     (1.14, 1.51, 1.04, 1.76, 1.11, 1.07, 1.01)
//   paginate          1.2, 2.4, 4.7, 13.4, 30.7, 58.9, 54.3, 96.1
//                     (0.99, 0.99, 1.41, 1.14, 0.96, 0.46, 1.13)
// The mapping's steps from 4k to 16k blocks are the collector's: past that
// the objects outlive the young generation; from 16k on growth is linear.
import { bench, describe } from 'vitest';
import { documentToEditor, editorToDocument } from '../src/document/editorMapping';
import { paginateDocument } from '../src/document/layoutModel';
import { largeDocument } from './largeDocument';

const SIZES = [1_000, 2_000, 4_000, 8_000, 16_000, 32_000, 64_000, 100_000];
const RUNS = Number(process.env.RUNS ?? 5);

// Small sizes run more often (about 300 ms of runs), so that a collection
// or a compiler tier-up in one run does not decide their figure.
function median(fn: () => void): number {
  const times: number[] = [];
  let spent = 0;
  while (times.length < RUNS || (spent < 300 && times.length < 200)) {
    const start = performance.now();
    fn();
    const took = performance.now() - start;
    times.push(took);
    spent += took;
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const operations: [string, (size: number) => () => void][] = [
  ['native -> editor', (size) => { const doc = largeDocument(size); return () => void documentToEditor(doc); }],
  ['editor -> native', (size) => {
    const doc = largeDocument(size);
    const editor = documentToEditor(doc);
    return () => void editorToDocument(editor, { title: 'Grande', existing: doc });
  }],
  ['paginate', (size) => { const doc = largeDocument(size); return () => void paginateDocument(doc); }],
];

const lines: string[] = [];
for (const [name, make] of operations) {
  const per = SIZES.map((size) => {
    const run = make(size);
    run();
    run(); // warm
    return median(run);
  });
  const steps = SIZES.slice(1).map((size, i) => (per[i + 1] / per[i]) / (size / SIZES[i]));
  const worst = Math.max(...steps.map((r) => Math.abs(r - 1)));
  lines.push(`${name}: ` + SIZES.map((s, i) => `${s / 1000}k ${per[i].toFixed(1)} ms`).join(', '));
  lines.push(`  per-step ratio over proportional: ${steps.map((r) => r.toFixed(2)).join(', ')} (worst ${(worst * 100).toFixed(0)}% off)`);
}
console.log(lines.join('\n'));

// The largest size once more under vitest's own statistics.
describe('100,000 blocks', () => {
  const doc = largeDocument(100_000);
  bench('native -> editor -> native', () => {
    editorToDocument(documentToEditor(doc), { title: 'Grande', existing: doc });
  }, { iterations: 3, time: 0 });
});
