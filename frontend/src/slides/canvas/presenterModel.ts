// Presenter navigation: keys to moves, and the slide transition in the
// direction of travel.
import type { TransitionId } from '../presentationState';

export type PresenterMove = 'next' | 'previous' | 'first' | 'last' | 'exit';

const KEYS: Record<string, PresenterMove> = {
  ArrowRight: 'next',
  PageDown: 'next',
  ' ': 'next',
  ArrowLeft: 'previous',
  PageUp: 'previous',
  Home: 'first',
  End: 'last',
  Escape: 'exit',
};

export const presenterMoveForKey = (key: string): PresenterMove | undefined => KEYS[key];

export function stepSlide(index: number, move: Exclude<PresenterMove, 'exit'>, count: number): number {
  const last = Math.max(0, count - 1);
  if (move === 'first') return 0;
  if (move === 'last') return last;
  return Math.min(last, Math.max(0, index + (move === 'next' ? 1 : -1)));
}

export const TRANSITION_SECONDS = 0.5;
export const TRANSITION_EASE = 'cubic-bezier(0.22, 1, 0.36, 1)';

export interface TransitionPose {
  opacity?: number;
  transform?: string;
}

// Where an entering slide starts and a leaving slide ends; direction is
// 1 forward and -1 back. `none` has no pose (the change is immediate).
export function transitionPoses(transition: TransitionId, direction: 1 | -1): { enter: TransitionPose; leave: TransitionPose } | undefined {
  switch (transition) {
    case 'slideLeft':
      return { enter: { transform: `translateX(${60 * direction}px)`, opacity: 0 }, leave: { transform: `translateX(${-60 * direction}px)`, opacity: 0 } };
    case 'slideUp':
      return { enter: { transform: `translateY(${48 * direction}px)`, opacity: 0 }, leave: { transform: `translateY(${-48 * direction}px)`, opacity: 0 } };
    case 'zoom':
      return { enter: { transform: 'scale(0.92)', opacity: 0 }, leave: { transform: 'scale(1.05)', opacity: 0 } };
    case 'fade':
      return { enter: { opacity: 0 }, leave: { opacity: 0 } };
    default:
      return undefined;
  }
}
