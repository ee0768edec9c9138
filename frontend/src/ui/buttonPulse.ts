// The hover pulse of the page's buttons: a quick squash-and-stretch of the
// label that springs back elastically.

export const PULSE_GAP_MS = 500;
const STRETCH_MS = 100;
const SETTLE_MS = 1000;
const SETTLE_STEPS = 24;

// Elastic ease-out with amplitude 1 and period 0.3: overshoots, then settles on 1.
export function elasticOut(t: number, amplitude = 1, period = 0.3): number {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  const a = Math.max(1, amplitude);
  const shift = (period / (2 * Math.PI)) * Math.asin(1 / a);
  return a * Math.pow(2, -10 * t) * Math.sin(((t - shift) * 2 * Math.PI) / period) + 1;
}

export interface PulsePlan {
  keyframes: Keyframe[];
  durationMs: number;
}

// Wider by 0.75 of the font size and lower by a third of that, as scales of
// the element's own box.
export function pulsePlan(width: number, height: number, fontSize: number): PulsePlan | null {
  if (!(width > 0) || !(height > 0) || !(fontSize > 0)) return null;
  const stretchX = (0.75 * fontSize) / width;
  const squashY = (0.25 * fontSize) / height;
  const durationMs = STRETCH_MS + SETTLE_MS;
  const at = (progress: number, offset: number): Keyframe => ({
    offset,
    transform: `scale(${1 + stretchX * (1 - progress)}, ${1 - squashY * (1 - progress)})`,
  });
  const keyframes: Keyframe[] = [at(1, 0), at(0, STRETCH_MS / durationMs)];
  for (let step = 1; step <= SETTLE_STEPS; step++) {
    const t = step / SETTLE_STEPS;
    keyframes.push(at(elasticOut(t), (STRETCH_MS + t * SETTLE_MS) / durationMs));
  }
  return { keyframes, durationMs };
}

export interface PulseGate {
  disabled: boolean;
  coarsePointerOnly: boolean;
  now: number;
  lastPulseAt: number | null;
}

export function shouldPulse({ disabled, coarsePointerOnly, now, lastPulseAt }: PulseGate): boolean {
  if (disabled || coarsePointerOnly) return false;
  return lastPulseAt === null || now - lastPulseAt >= PULSE_GAP_MS;
}
