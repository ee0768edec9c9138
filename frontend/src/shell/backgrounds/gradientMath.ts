// The breathing radial gradient: its CSS text and one animation step.

export const GRADIENT_STOPS = [28, 46, 63, 80, 100];
export const BREATH_MIN = 120;
export const BREATH_MAX = 130;
export const BREATH_STILL = 125;

export interface BreathState {
  size: number;
  direction: 1 | -1;
}

export const initialBreath = (): BreathState => ({ size: BREATH_MIN, direction: 1 });

const percent = (value: number) => Number(value.toFixed(3));

export function gradientCss(colors: string[], size: number): string {
  const s = percent(size);
  const stops = GRADIENT_STOPS.map((stop, i) => `${colors[i]} ${stop}%`).join(', ');
  return `radial-gradient(${s}% ${s}% at 50% 20%, ${stops})`;
}

// One frame: move by the speed and turn back at either end.
export function nextBreath(state: BreathState, speed: number): BreathState {
  const size = state.size + state.direction * speed;
  if (size >= BREATH_MAX) return { size: BREATH_MAX, direction: -1 };
  if (size <= BREATH_MIN) return { size: BREATH_MIN, direction: 1 };
  return { size, direction: state.direction };
}
