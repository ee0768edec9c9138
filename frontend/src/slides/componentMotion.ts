// Entrance and beat timing of slide components as CSS animations: keyframes
// are injected once; an element is given its animation only while its scope
// animates, so the static drawing carries no motion at all.
import type { CSSProperties } from 'react';
import { DEFAULT_PRESET, type AnimationIntent, type AnimationPreset } from './componentDefinitions';

export const BASE_DURATION_S = 0.55;
export const STAGGER_S = 0.08;
const ENTRANCE_EASE = 'cubic-bezier(0.22, 1, 0.36, 1)';
const CUBIC_OUT = 'cubic-bezier(0.33, 1, 0.68, 1)';

const ENTRANCE_FROM: Record<AnimationPreset, string> = {
  fade: 'opacity: 0;',
  fadeUp: 'opacity: 0; transform: translateY(24px);',
  fadeDown: 'opacity: 0; transform: translateY(-24px);',
  scaleIn: 'opacity: 0; transform: scale(0.92);',
  slideLeft: 'opacity: 0; transform: translateX(40px);',
  slideRight: 'opacity: 0; transform: translateX(-40px);',
  blurIn: 'opacity: 0; filter: blur(12px);',
};

const WORD_FROM: Record<AnimationPreset, string> = {
  fade: 'opacity: 0;',
  fadeUp: 'opacity: 0; transform: translateY(80%);',
  fadeDown: 'opacity: 0; transform: translateY(-80%);',
  scaleIn: 'opacity: 0; transform: scale(0.3);',
  slideLeft: 'opacity: 0; transform: translateX(80%);',
  slideRight: 'opacity: 0; transform: translateX(-80%);',
  blurIn: 'opacity: 0; filter: blur(12px);',
};

export const MOTION_STYLE_ID = 'nuvra-slide-motion';

export function motionCss(): string {
  const rules: string[] = [];
  for (const [preset, from] of Object.entries(ENTRANCE_FROM)) rules.push(`@keyframes nuvra-enter-${preset} { from { ${from} } }`);
  for (const [preset, from] of Object.entries(WORD_FROM)) rules.push(`@keyframes nuvra-word-${preset} { from { ${from} } }`);
  rules.push('@keyframes nuvra-bar { from { transform: scaleY(0); } }');
  rules.push('@keyframes nuvra-carousel-forward { from { opacity: 0; transform: translateX(60px); } }');
  rules.push('@keyframes nuvra-carousel-backward { from { opacity: 0; transform: translateX(-60px); } }');
  return rules.join('\n');
}

export function ensureMotionStyles(doc: Document = document): void {
  if (doc.getElementById(MOTION_STYLE_ID)) return;
  const style = doc.createElement('style');
  style.id = MOTION_STYLE_ID;
  style.textContent = motionCss();
  doc.head.appendChild(style);
}

// How a component is animated right now: not at all (static drawing or
// reduced motion), waiting in its start state, or running.
export type MotionPhase = 'still' | 'waiting' | 'running';

export function durationOf(intent: AnimationIntent): number {
  return intent.speed && intent.speed > 0 ? BASE_DURATION_S / intent.speed : BASE_DURATION_S;
}

export function entranceDelay(intent: AnimationIntent, position: number): number {
  return (intent.delayMs ?? 0) / 1000 + STAGGER_S * Math.max(0, position);
}

const round = (seconds: number) => Math.round(seconds * 1000) / 1000;

function animation(name: string, duration: number, ease: string, delay: number, phase: MotionPhase): CSSProperties {
  if (phase === 'still') return {};
  return {
    animation: `${name} ${round(duration)}s ${ease} ${round(delay)}s both`,
    animationPlayState: phase === 'running' ? 'running' : 'paused',
  };
}

export function entranceStyle(intent: AnimationIntent, fallback: AnimationPreset, position: number, phase: MotionPhase): CSSProperties {
  return animation(`nuvra-enter-${intent.preset ?? fallback}`, durationOf(intent), ENTRANCE_EASE, entranceDelay(intent, position), phase);
}

export function beatStyle(kind: 'word' | 'bar', intent: AnimationIntent, position: number, step: number, phase: MotionPhase): CSSProperties {
  const name = kind === 'bar' ? 'nuvra-bar' : `nuvra-word-${intent.preset ?? DEFAULT_PRESET}`;
  return animation(name, durationOf(intent), CUBIC_OUT, entranceDelay(intent, position) + STAGGER_S * step, phase);
}

// Quadratic ease-out count from 0 to the target; t in seconds since start.
export function countValue(target: number, elapsed: number, duration: number): number {
  if (duration <= 0 || elapsed >= duration) return target;
  const t = Math.max(0, elapsed / duration);
  return target * t * (2 - t);
}

// A whole target shows whole numbers, any other one decimal.
export function formatStat(target: number, value: number): string {
  return Number.isInteger(target) ? String(Math.round(value)) : value.toFixed(1);
}
