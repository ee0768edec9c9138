// The charge field under the pointer: Gaussian splashes spread by a damped
// wave on the cell grid in fixed steps.

export const RIPPLE_STEP_SECONDS = 1 / 60;
export const RIPPLE_MAX_STEPS_PER_FRAME = 4;
export const RIPPLE_CELL_CAP = 1.2;
export const RIPPLE_REST = 0.01;
const CARRY = 0.94;
const SPREAD = 0.42;
const DAMPING = 0.972;

// Strength of one splash from the pointer speed in px per second.
export function splashStrength(speed: number): number {
  return 0.4 * Math.min(1, 0.22 + 0.0006 * Math.max(0, speed));
}

export class RippleField {
  readonly columns: number;
  readonly rows: number;
  current: Float32Array;
  private previous: Float32Array;
  private next: Float32Array;
  private pending = 0;
  active = false;

  constructor(columns: number, rows: number) {
    this.columns = Math.max(1, columns);
    this.rows = Math.max(1, rows);
    const size = this.columns * this.rows;
    this.current = new Float32Array(size);
    this.previous = new Float32Array(size);
    this.next = new Float32Array(size);
  }

  at(column: number, row: number): number {
    if (column < 0 || row < 0 || column >= this.columns || row >= this.rows) return 0;
    return this.current[row * this.columns + column];
  }

  // What a cell shows: the charge clamped to 0..1.
  shown(column: number, row: number): number {
    return Math.max(0, Math.min(1, this.at(column, row)));
  }

  splash(column: number, row: number, radiusCells: number, strength: number): void {
    const sigma = Math.max(0.5, radiusCells);
    const reach = Math.ceil(sigma * 2);
    for (let r = row - reach; r <= row + reach; r++) {
      if (r < 0 || r >= this.rows) continue;
      for (let c = column - reach; c <= column + reach; c++) {
        if (c < 0 || c >= this.columns) continue;
        const d2 = (c - column) ** 2 + (r - row) ** 2;
        const index = r * this.columns + c;
        this.current[index] = Math.min(RIPPLE_CELL_CAP, this.current[index] + strength * Math.exp(-d2 / (2 * sigma * sigma)));
      }
    }
    this.active = true;
  }

  // One fixed step; returns the largest absolute value left.
  step(): number {
    const { columns, rows, current, previous, next } = this;
    let largest = 0;
    for (let r = 0; r < rows; r++) {
      for (let c = 0; c < columns; c++) {
        const i = r * columns + c;
        const value = current[i];
        const neighbours = (c > 0 ? current[i - 1] : 0) + (c < columns - 1 ? current[i + 1] : 0) + (r > 0 ? current[i - columns] : 0) + (r < rows - 1 ? current[i + columns] : 0);
        const updated = (value + CARRY * (value - previous[i]) + SPREAD * (neighbours - 4 * value)) * DAMPING;
        next[i] = updated;
        largest = Math.max(largest, Math.abs(updated));
      }
    }
    this.previous = current;
    this.current = next;
    this.next = previous;
    if (largest < RIPPLE_REST) this.clear();
    return largest;
  }

  // Runs the steps that elapsed time owes, at most four per frame.
  advance(seconds: number): number {
    if (!this.active) return 0;
    this.pending = Math.min(this.pending + Math.max(0, seconds), RIPPLE_STEP_SECONDS * RIPPLE_MAX_STEPS_PER_FRAME);
    let steps = 0;
    while (this.active && this.pending >= RIPPLE_STEP_SECONDS - 1e-9 && steps < RIPPLE_MAX_STEPS_PER_FRAME) {
      this.pending -= RIPPLE_STEP_SECONDS;
      this.step();
      steps++;
    }
    return steps;
  }

  clear(): void {
    this.current.fill(0);
    this.previous.fill(0);
    this.next.fill(0);
    this.pending = 0;
    this.active = false;
  }
}
