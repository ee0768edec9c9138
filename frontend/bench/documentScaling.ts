// The measuring itself, shared with bench/jsc_scaling.sh, which runs it in
// the page's own engine. `now` is a clock in milliseconds.
import { documentToEditor, editorToDocument } from '../src/document/editorMapping';
import { paginateDocument } from '../src/document/layoutModel';
import { largeDocument } from './largeDocument';

export const SIZES = [1_000, 2_000, 4_000, 8_000, 16_000, 32_000, 64_000, 100_000];

export function scalingReport(now: () => number, runs: number): string {
  // The mean over at least `runs` runs and a second of them: a collection
  // lands in some runs and not others, and the mean charges each run its
  // share of the collector's work, which a median would leave out.
  function mean(fn: () => void): number {
    let count = 0;
    const start = now();
    let spent = 0;
    while (count < runs || spent < 1000) {
      fn();
      count++;
      spent = now() - start;
    }
    return spent / count;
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
      return mean(run);
    });
    const steps = SIZES.slice(1).map((size, i) => (per[i + 1] / per[i]) / (size / SIZES[i]));
    const worst = Math.max(...steps.map((r) => Math.abs(r - 1)));
    lines.push(`${name}: ` + SIZES.map((s, i) => `${s / 1000}k ${per[i].toFixed(1)} ms`).join(', '));
    lines.push(`  per-step ratio over proportional: ${steps.map((r) => r.toFixed(2)).join(', ')} (worst ${(worst * 100).toFixed(0)}% off)`);
  }
  return lines.join('\n');
}
