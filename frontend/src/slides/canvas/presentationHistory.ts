// Undo history of one presentation document, in memory. Each step keeps
// the top-level fields that changed, before and after; quick edits merge.
import type { NativeDocument } from '../../document/types';

const FIELDS = ['schemaVersion', 'kind', 'metadata', 'layout', 'blocks', 'assets', 'extensions'] as const;
type Fields = Partial<Pick<NativeDocument, (typeof FIELDS)[number]>>;

interface Step {
  before: Fields;
  after: Fields;
}

export const MERGE_WINDOW_MS = 650;
export const MAX_STEPS = 100;

function difference(from: NativeDocument, to: NativeDocument): Step | undefined {
  const before: Record<string, unknown> = {};
  const after: Record<string, unknown> = {};
  for (const field of FIELDS) {
    if (from[field] !== to[field] && JSON.stringify(from[field]) !== JSON.stringify(to[field])) {
      before[field] = from[field];
      after[field] = to[field];
    }
  }
  return Object.keys(after).length ? { before: before as Fields, after: after as Fields } : undefined;
}

function apply(document: NativeDocument, fields: Fields): NativeDocument {
  const next = { ...document } as Record<string, unknown>;
  for (const field of FIELDS) {
    if (!(field in fields)) continue;
    if (fields[field] === undefined) delete next[field];
    else next[field] = fields[field];
  }
  return next as unknown as NativeDocument;
}

export class PresentationHistory {
  private current: NativeDocument | undefined;
  private undoSteps: Step[] = [];
  private redoSteps: Step[] = [];
  private lastRecordAt = -Infinity;

  constructor(private readonly now: () => number = Date.now) {}

  get canUndo(): boolean {
    return this.undoSteps.length > 0;
  }

  get canRedo(): boolean {
    return this.redoSteps.length > 0;
  }

  // Records a new version of the document.
  record(document: NativeDocument): void {
    if (!this.current) {
      this.current = document;
      return;
    }
    if (document === this.current) return;
    const step = difference(this.current, document);
    this.current = document;
    if (!step) return;
    const at = this.now();
    const last = this.undoSteps[this.undoSteps.length - 1];
    if (last && at - this.lastRecordAt < MERGE_WINDOW_MS) {
      for (const field of FIELDS) if (field in step.before && !(field in last.before)) (last.before as Record<string, unknown>)[field] = step.before[field];
      last.after = { ...last.after, ...step.after };
    } else {
      this.undoSteps.push(step);
      if (this.undoSteps.length > MAX_STEPS) this.undoSteps.shift();
    }
    this.lastRecordAt = at;
    this.redoSteps = [];
  }

  // The document after undoing one step, or undefined when there is none.
  undo(latest: NativeDocument): NativeDocument | undefined {
    return this.travel(latest, 'undo');
  }

  redo(latest: NativeDocument): NativeDocument | undefined {
    return this.travel(latest, 'redo');
  }

  private travel(latest: NativeDocument, direction: 'undo' | 'redo'): NativeDocument | undefined {
    this.record(latest);
    // Looked up after recording, which may replace the redo stack.
    const [from, to] = direction === 'undo' ? [this.undoSteps, this.redoSteps] : [this.redoSteps, this.undoSteps];
    const side = direction === 'undo' ? 'before' : 'after';
    const step = from.pop();
    if (!step || !this.current) return undefined;
    to.push(step);
    if (to.length > MAX_STEPS) to.shift();
    this.current = apply(this.current, step[side]);
    // The next edit starts a step of its own.
    this.lastRecordAt = -Infinity;
    return this.current;
  }
}
