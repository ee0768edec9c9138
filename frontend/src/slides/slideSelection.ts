// What the presentation views know about the selection: the slides of the
// active deck (an unchanged slide keeps its object, so memoised drawings stay),
// indexes by id, the selected slide and blocks, and where new blocks go.
import type { Block, NativeDocument } from '../document/types';
import { effectiveTheme, readPresentationState, type BlockFrame, type SlideBackground, type SlideTheme } from './presentationState';
import { deriveSlides, type BlockEntry, type Slide } from './slideModel';

export interface SlideSelection {
  slide: number;
  // Distinct; the primary block is the last.
  blockIds: string[];
}

export type TextFit = 'wrap' | 'fit' | 'clip';

export interface SelectionState {
  slides: Slide[];
  slideById: Map<string, Slide>;
  blockById: Map<string, { entry: BlockEntry; slide: Slide }>;
  selectedIndex: number;
  slide: Slide | undefined;
  primaryId: string | null;
  selectedIds: string[];
  selectedBlock: Block | undefined;
  selectedComponent: Block | undefined;
  // The selected slide's own background, when it has one.
  slideBackground: SlideBackground | undefined;
  deckTheme: SlideTheme;
  textFit: TextFit;
  insertFrame: BlockFrame;
}

const sameJson = (a: unknown, b: unknown) => a === b || JSON.stringify(a) === JSON.stringify(b);
// Assets can be large: the same object, or both empty.
const sameAssets = (a: Slide['assets'], b: Slide['assets']) => a === b || (Object.keys(a).length === 0 && Object.keys(b).length === 0);

function sameSlide(a: Slide, b: Slide): boolean {
  if (a.id !== b.id || a.index !== b.index || a.layout !== b.layout || a.transition !== b.transition || !sameAssets(a.assets, b.assets)) return false;
  if (!sameJson(a.background, b.background) || a.entries.length !== b.entries.length) return false;
  return a.entries.every((entry, i) => {
    const other = b.entries[i];
    return entry.id === other.id && entry.source === other.source && sameJson(entry.frame, other.frame) && sameJson(entry.block, other.block);
  });
}

// The new derivation, with every slide that did not change replaced by its previous object.
export function keepSlideIdentity(previous: readonly Slide[], next: Slide[]): Slide[] {
  if (previous.length === 0) return next;
  const before = new Map(previous.map((slide) => [slide.id, slide]));
  return next.map((slide) => {
    const old = before.get(slide.id);
    return old && sameSlide(old, slide) ? old : slide;
  });
}

export function insertFrameFor(slide: Slide | undefined): BlockFrame {
  const count = slide?.entries.length ?? 0;
  const offset = 4 * Math.min(count, 5);
  return { x: 14 + offset, y: 18 + offset, width: 52, height: 38, zIndex: count + 20 };
}

const readTextFit = (block: Block | undefined): TextFit => {
  const fit = block?.attrs?.textFit;
  return fit === 'fit' || fit === 'clip' ? fit : 'wrap';
};

export function deriveSelectionState(document: NativeDocument, selection: SlideSelection, previousSlides: readonly Slide[] = []): SelectionState {
  const slides = keepSlideIdentity(previousSlides, deriveSlides(document));
  const presentation = readPresentationState(document);
  const slideById = new Map(slides.map((slide) => [slide.id, slide]));
  const blockById = new Map<string, { entry: BlockEntry; slide: Slide }>();
  for (const slide of slides) for (const entry of slide.entries) if (!blockById.has(entry.id)) blockById.set(entry.id, { entry, slide });
  const selectedIndex = Math.min(Math.max(0, Math.round(selection.slide) || 0), Math.max(0, slides.length - 1));
  const slide = slides[selectedIndex];
  const selectedIds = distinctIds(selection.blockIds);
  const primaryId = selectedIds[selectedIds.length - 1] ?? null;
  const selectedBlock = primaryId ? blockById.get(primaryId)?.entry.block : undefined;
  return {
    slides,
    slideById,
    blockById,
    selectedIndex,
    slide,
    primaryId,
    selectedIds,
    selectedBlock,
    selectedComponent: selectedBlock?.type === 'component' ? selectedBlock : undefined,
    slideBackground: presentation.slideBackgrounds?.[String(selectedIndex + 1)],
    deckTheme: effectiveTheme(presentation),
    textFit: readTextFit(selectedBlock),
    insertFrame: insertFrameFor(slide),
  };
}

// Later occurrences win, so the id named last stays the primary.
function distinctIds(ids: readonly string[]): string[] {
  const out: string[] = [];
  for (let i = ids.length - 1; i >= 0; i--) if (!out.includes(ids[i])) out.unshift(ids[i]);
  return out;
}
