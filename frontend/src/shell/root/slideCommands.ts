// Layer order and nudging of the selected blocks on a slide; both answer the
// frames to write, or nothing when the move changes nothing. Blocks without a
// stored frame count at the frame the slide draws them with.
import { placeEntries } from '../../slides/canvas/geometry';
import type { BlockFrame } from '../../slides/presentationState';
import type { Slide } from '../../slides/slideModel';

export type LayerMove = 'front' | 'back' | 'up' | 'down';

const drawnFrames = (slide: Slide, template: string) => placeEntries(slide, template).map((placed) => ({ id: placed.entry.id, frame: placed.frame }));

export function layerFrames(slide: Slide, template: string, blockId: string, move: LayerMove): Record<string, BlockFrame> | null {
  // Already in drawing order: z-index, then entry order.
  const framed = drawnFrames(slide, template);
  const at = framed.findIndex((entry) => entry.id === blockId);
  if (at < 0) return null;
  const last = framed.length - 1;
  const to = move === 'front' ? last : move === 'back' ? 0 : move === 'up' ? at + 1 : at - 1;
  if (to < 0 || to > last || to === at) return null;
  const [moved] = framed.splice(at, 1);
  framed.splice(to, 0, moved);
  return Object.fromEntries(framed.map((entry, place) => [entry.id, { ...entry.frame, zIndex: place + 1 }]));
}

const ARROWS: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

// Arrow keys move the selected blocks by 0.5 percent of the slide, 2 with Shift.
export function nudgeFrames(slide: Slide, template: string, ids: readonly string[], key: string, shift: boolean): Record<string, BlockFrame> | null {
  const arrow = ARROWS[key];
  if (!arrow || ids.length === 0) return null;
  const step = shift ? 2 : 0.5;
  const chosen = new Set(ids);
  const moved = drawnFrames(slide, template).filter((entry) => chosen.has(entry.id));
  if (moved.length === 0) return null;
  return Object.fromEntries(moved.map(({ id, frame }) => [id, { ...frame, x: frame.x + arrow[0] * step, y: frame.y + arrow[1] * step }]));
}

// Typing in a field is never a nudge.
export const isTypingTarget = (target: EventTarget | null) =>
  target instanceof HTMLElement &&
  (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName) || !!target.closest('[contenteditable=""], [contenteditable="true"]'));
