// @vitest-environment node
// How the page's document work grows with the document: mapping the native
// document to editor content, back, and pagination, timed in this process at
// 1,000 to 100,000 blocks. Each step's figure is its time ratio over the
// size ratio: 1.00 is proportional, and a step more than 20% above it is a
// superlinear spot. Median of RUNS runs (default 5) per size; figures, no
// limits. Run: npx vitest bench --run bench/documentScaling.bench.ts
import { bench, describe } from 'vitest';
import { documentToEditor, editorToDocument } from '../src/document/editorMapping';
import { paginateDocument } from '../src/document/layoutModel';
import { largeDocument } from './largeDocument';

const SIZES = [1_000, 2_000, 4_000, 8_000, 16_000, 32_000, 64_000, 100_000];
const RUNS = Number(process.env.RUNS ?? 5);

function median(fn: () => void): number {
  const times: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    const start = performance.now();
    fn();
    times.push(performance.now() - start);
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
