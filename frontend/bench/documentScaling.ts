// The measuring itself, shared with bench/jsc_scaling.sh, which runs it in
// the page's own engine. `now` is a clock in milliseconds.
import { documentToEditor, editorToDocument } from '../src/document/editorMapping';
import { paginateDocument } from '../src/document/layoutModel';
import { largeDocument } from './largeDocument';

export const SIZES = [1_000, 2_000, 4_000, 8_000, 16_000, 32_000, 64_000, 100_000];

// The least any mapping must do: build a tree of the same objects as its
// result. Timed beside the mapping, it shows what the engine itself charges
// for a larger tree.
export function copyTree(value: unknown): unknown {
  if (Array.isArray(value)) {
    const out = new Array(value.length);
    for (let i = 0; i < value.length; i++) out[i] = copyTree(value[i]);
    return out;
  }
  if (value !== null && typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const key in value) out[key] = copyTree((value as Record<string, unknown>)[key]);
    return out;
  }
  return value;
}

interface Operation {
  name: string;
  make: (size: number) => () => void;
  // The operation whose result this one copies.
  peerOf?: string;
}

const OPERATIONS: Operation[] = [
  { name: 'native -> editor', make: (size) => { const doc = largeDocument(size); return () => void documentToEditor(doc); } },
  { name: 'copy of the editor content', peerOf: 'native -> editor', make: (size) => { const editor = documentToEditor(largeDocument(size)); return () => void copyTree(editor); } },
  {
    name: 'editor -> native',
    make: (size) => {
      const doc = largeDocument(size);
      const editor = documentToEditor(doc);
      return () => void editorToDocument(editor, { title: 'Grande', existing: doc });
    },
  },
  {
    name: 'copy of the native document',
    peerOf: 'editor -> native',
    make: (size) => {
      const doc = largeDocument(size);
      const back = editorToDocument(documentToEditor(doc), { title: 'Grande', existing: doc });
      return () => void copyTree(back);
    },
  },
  { name: 'paginate', make: (size) => { const doc = largeDocument(size); return () => void paginateDocument(doc); } },
];

// Milliseconds per run of each operation at one size, in the order above.
// The mean over at least `runs` runs and a second of them: a collection
// lands in some runs and not others, and the mean charges each run its
// share of the collector's work, which a median would leave out.
export function timeOperations(now: () => number, runs: number, size: number): number[] {
  return OPERATIONS.map((operation) => {
    const run = operation.make(size);
    run();
    run(); // warm
    let count = 0;
    const start = now();
    let spent = 0;
    while (count < runs || spent < 1000) {
      run();
      count++;
      spent = now() - start;
    }
    return spent / count;
  });
}

// Each step's time ratio over its size ratio: 1.00 is proportional.
function steps(values: number[]): number[] {
  return SIZES.slice(1).map((size, i) => values[i + 1] / values[i] / (size / SIZES[i]));
}

function stepLine(label: string, ratios: number[]): string {
  const worst = Math.max(...ratios.map((r) => Math.abs(r - 1)));
  return `  ${label}: ${ratios.map((r) => r.toFixed(2)).join(', ')} (worst ${(worst * 100).toFixed(0)}% off)`;
}

// `per[i][k]`: milliseconds of operation k at SIZES[i].
export function scalingSummary(per: number[][]): string {
  const lines: string[] = [];
  OPERATIONS.forEach((operation, k) => {
    const times = per.map((row) => row[k]);
    lines.push(`${operation.name}: ` + SIZES.map((s, i) => `${s / 1000}k ${times[i].toFixed(1)} ms`).join(', '));
    lines.push(stepLine('per-step ratio over proportional', steps(times)));
    const mapped = OPERATIONS.findIndex((o) => o.name === operation.peerOf);
    if (mapped >= 0) {
      // The mapping's steps over the copy's: 1.00 where the mapping grows
      // just as the engine's own cost of building its result does.
      const own = per.map((row) => row[mapped] / row[k]);
      lines.push(`  ${operation.peerOf} over this copy: ${own.map((r) => r.toFixed(2)).join(', ')}`);
      lines.push(stepLine('its per-step ratio', SIZES.slice(1).map((_, i) => own[i + 1] / own[i])));
    }
  });
  return lines.join('\n');
}

// Per size, the median over rounds of each operation; `rows` holds
// [size, milliseconds per operation] from any number of rounds.
export function summaryOfRounds(rows: [number, number[]][]): string {
  const median = (values: number[]) => {
    const sorted = [...values].sort((a, b) => a - b);
    const mid = sorted.length >> 1;
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  };
  return scalingSummary(
    SIZES.map((size) => {
      const rounds = rows.filter(([s]) => s === size).map(([, times]) => times);
      return OPERATIONS.map((_, k) => median(rounds.map((times) => times[k])));
    }),
  );
}

export function scalingReport(now: () => number, runs: number): string {
  return scalingSummary(SIZES.map((size) => timeOperations(now, runs, size)));
}
