// @vitest-environment node
// How the page's document work grows with the document: mapping the native
// document to editor content, back, and pagination, timed in this process at
// 1,000 to 100,000 blocks. Each step's figure is its time ratio over the
// size ratio: 1.00 is proportional, and a step more than 20% above it is a
// superlinear spot. Mean of at least RUNS runs (default 5) and a second per size;
// figures, no limits. Run: npx vitest bench --run bench/documentScaling.bench.ts
// bench/jsc_scaling.sh runs the same measuring in JavaScriptCore, the
// engine of the page in the window.
// Figures, 2026-12-16, commit 4f3b796, taskset -c 2,3, ms at
// 1k/2k/4k/8k/16k/32k/64k/100k blocks (per-step ratio), this file in Node:
//   native -> editor  0.9, 1.6, 3.2, 12.0, 55.8, 119, 243, 411
//                     (0.89, 0.97, 1.89, 2.33, 1.07, 1.02, 1.08)
//   editor -> native  1.5, 3.9, 13.1, 29.9, 103, 221, 472, 861
//                     (1.27, 1.67, 1.14, 1.72, 1.07, 1.07, 1.17)
//   paginate          1.1, 2.3, 7.1, 4.2, 11.6, 34.8, 67.0, 115
//                     (1.03, 1.53, 0.29, 1.38, 1.50, 0.96, 1.10)
// and in JavaScriptCore (bench/jsc_scaling.sh):
//   native -> editor  0.6, 1.1, 2.6, 6.0, 17.3, 35.8, 94.3, 204
//                     (0.87, 1.19, 1.16, 1.43, 1.03, 1.32, 1.39)
//   editor -> native  4.4, 2.9, 7.0, 13.6, 33.6, 67.2, 117, 275
//                     (0.33, 1.19, 0.97, 1.24, 1.00, 0.87, 1.50)
//   paginate          0.8, 1.7, 3.1, 6.4, 14.3, 25.1, 48.6, 70.7
//                     (1.01, 0.91, 1.03, 1.11, 0.88, 0.97, 0.93)
// Pagination is linear in JavaScriptCore; in Node its whole range is (105
// times the time for 100 times the blocks) while single steps swing with
// where collections land. The mapping's steeper steps are the collectors':
// in Node from 4k to 16k blocks, where its objects outlive the young
// generation; in JavaScriptCore smaller and spread out.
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
