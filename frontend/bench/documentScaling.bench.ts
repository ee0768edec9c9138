// @vitest-environment node
// How the page's document work grows with the document: mapping the native
// document to editor content, back, and pagination, timed in this process at
// 1,000 to 100,000 blocks. Each step's figure is its time ratio over the
// size ratio: 1.00 is proportional, and a step more than 20% above it is a
// superlinear spot. Mean of at least RUNS runs (default 5) and a second per size;
// figures, no limits. Run: npx vitest bench --run bench/documentScaling.bench.ts
// bench/jsc_scaling.sh runs the same measuring in JavaScriptCore, the
// engine of the page in the window.
// Beside each mapping, the same run times a plain copy of its result (a
// tree of the same objects): the least any mapping must do, and what the
// engine charges for a larger tree. Its per-step ratio over the mapping's
// tells the mapping's own growth from the engine's.
// Figures, 2026-12-16, commit 9f13356, 8 cores, nothing else running, ms at
// 1k/2k/4k/8k/16k/32k/64k/100k blocks, this file in Node:
//   native -> editor  0.9, 1.8, 4.3, 5.6, 18.4, 94.9, 184, 279
//   its copy          0.5, 1.5, 2.4, 5.5, 30.4, 92.1, 183, 256
//   editor -> native  1.8, 6.3, 13.8, 31.6, 117, 264, 418, 975
//   its copy          0.5, 1.2, 1.8, 9.6, 26.0, 76.4, 135, 230
//   paginate          0.9, 2.3, 3.7, 8.9, 20.0, 49.9, 92.0, 173
// The copies jump where the mappings do, from 8k to 32k blocks, where
// Node's objects outlive its young generation; from 8k blocks on native ->
// editor takes 1.01, 0.60, 1.03, 1.01, 1.09 times its copy. In
// JavaScriptCore see bench/jsc_scaling.sh.
import { bench, describe } from 'vitest';
import { documentToEditor, editorToDocument } from '../src/document/editorMapping';
import { largeDocument } from './largeDocument';
import { scalingReport } from './documentScaling';

console.log(scalingReport(() => performance.now(), Number(process.env.RUNS ?? 5)));

// The largest size once more under vitest's own statistics.
describe('100,000 blocks', () => {
  const doc = largeDocument(100_000);
  bench('native -> editor -> native', () => {
    editorToDocument(documentToEditor(doc), { title: 'Grande', existing: doc });
  }, { iterations: 3, time: 0 });
});
