import { describe, expect, it } from 'vitest';
import { elasticOut, pulsePlan, shouldPulse } from './buttonPulse';

describe('button hover pulse', () => {
  it('pulses at most every 500 ms and never when disabled or touch-only', () => {
    const cases = [
      { disabled: false, coarsePointerOnly: false, now: 1000, lastPulseAt: null, pulse: true },
      { disabled: false, coarsePointerOnly: false, now: 1499, lastPulseAt: 1000, pulse: false },
      { disabled: false, coarsePointerOnly: false, now: 1500, lastPulseAt: 1000, pulse: true },
      { disabled: true, coarsePointerOnly: false, now: 9000, lastPulseAt: null, pulse: false },
      { disabled: false, coarsePointerOnly: true, now: 9000, lastPulseAt: null, pulse: false },
    ];
    for (const { pulse, ...gate } of cases) expect(shouldPulse(gate), JSON.stringify(gate)).toBe(pulse);
  });

  it('stretches by 0.75 em, squashes by a third of that and springs back', () => {
    const plan = pulsePlan(120, 24, 16)!;
    expect(plan.durationMs).toBe(1100);
    const frames = plan.keyframes;
    expect(frames[0].transform).toBe('scale(1, 1)');
    expect(frames[1]).toEqual({ offset: 0.1 / 1.1, transform: `scale(${1 + 12 / 120}, ${1 - 4 / 24})` });
    expect(frames.at(-1)).toEqual({ offset: 1, transform: 'scale(1, 1)' });
    expect(frames.every((frame, i) => i === 0 || (frame.offset as number) > (frames[i - 1].offset as number))).toBe(true);
    // The elastic ease overshoots before it settles.
    expect(Math.max(...Array.from({ length: 50 }, (_, i) => elasticOut(i / 50)))).toBeGreaterThan(1.2);
    expect(pulsePlan(0, 24, 16)).toBeNull();
  });
});
