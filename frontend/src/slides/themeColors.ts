// Which colours of a deck are its theme's, and what they become when the
// theme changes. A colour counts as the theme's when it equals the colour the
// old theme gives that role on that slide (title, body, accent; the emphasis
// colours on a slide drawn on the theme's emphasis background). Those follow
// the new theme; every other colour is the user's and stays. Stored files keep
// plain colours, so nothing but this page needs to know about roles.
import type { Block, TextRun } from '../document/types';
import { slideNumber, type BlockOverride, type ExtraBlock, type PresentationState, type SlideBackground, type SlideTheme } from './presentationState';

interface RoleColors {
  title: string;
  body: string;
  accent: string;
}

const ROLES: (keyof RoleColors)[] = ['title', 'body', 'accent'];

// The colours a slide of the theme draws with, as the deck builder gives them.
export function roleColors(theme: SlideTheme, emphasis: boolean): RoleColors {
  if (!emphasis || !theme.emphasisBackground) return { title: theme.titleColor, body: theme.bodyColor, accent: theme.accent };
  return {
    title: theme.emphasisTitleColor ?? theme.titleColor,
    body: theme.emphasisBodyColor ?? theme.bodyColor,
    accent: theme.emphasisBodyColor ?? theme.emphasisTitleColor ?? theme.accent,
  };
}

const normal = (color: string) => color.trim().toLowerCase().replace(/\s+/g, '');

export const sameBackground = (a: SlideBackground | undefined, b: SlideBackground | undefined): boolean =>
  !!a && !!b && JSON.stringify(normalBackground(a)) === JSON.stringify(normalBackground(b));

function normalBackground(background: SlideBackground): SlideBackground {
  switch (background.kind) {
    case 'color':
      return { kind: 'color', color: normal(background.color) };
    case 'gradient':
      return { kind: 'gradient', from: normal(background.from), to: normal(background.to), angle: background.angle ?? 135 };
    default:
      return background;
  }
}

// A colour of the old roles becomes the same role's new colour; any other
// value comes back unchanged.
export function followTheme(color: string, from: RoleColors, to: RoleColors): string {
  const want = normal(color);
  const role = ROLES.find((r) => normal(from[r]) === want);
  return role ? to[role] : color;
}

type Recolor = (color: string) => string;

// Component properties that hold a colour.
const isColorProp = (key: string) => /colou?r$|^accent$/i.test(key);

function recolorRuns(runs: TextRun[] | undefined, recolor: Recolor): TextRun[] | undefined {
  if (!runs) return runs;
  return runs.map((run) => {
    if (!run.marks?.length) return run;
    const marks = run.marks.map((mark) => (mark.attrs?.color ? { ...mark, attrs: { ...mark.attrs, color: recolor(mark.attrs.color) } } : mark));
    return { ...run, marks };
  });
}

function recolorBlock(block: Block, recolor: Recolor): Block {
  const out: Block = { ...block };
  if (block.attrs?.color) out.attrs = { ...block.attrs, color: recolor(block.attrs.color) };
  if (block.content) out.content = recolorRuns(block.content, recolor);
  if (block.props) {
    out.props = Object.fromEntries(Object.entries(block.props).map(([key, value]) => [key, typeof value === 'string' && isColorProp(key) ? recolor(value) : value]));
  }
  if (block.blocks) out.blocks = block.blocks.map((inner) => recolorBlock(inner, recolor));
  if (block.rows) out.rows = block.rows.map((row) => ({ ...row, cells: row.cells.map((cell) => ({ ...cell, blocks: cell.blocks.map((inner) => recolorBlock(inner, recolor)) })) }));
  return out;
}

function recolorOverride(override: BlockOverride, recolor: Recolor): BlockOverride {
  const out: BlockOverride = { ...override };
  if (override.attrs?.color) out.attrs = { ...override.attrs, color: recolor(override.attrs.color) };
  if (override.content) out.content = recolorRuns(override.content, recolor);
  return out;
}

// The state after the deck's theme changes from `from` to `to`. `slideOf`
// tells on which slide (1-based) a block of the document's own flow sits.
export function retheme(state: PresentationState, from: SlideTheme, to: SlideTheme, slideOf: (blockId: string) => number | undefined): PresentationState {
  const emphasisSlides = new Set<number>();
  const backgrounds: Record<string, SlideBackground> = {};
  for (const [key, background] of Object.entries(state.slideBackgrounds ?? {})) {
    if (from.emphasisBackground && sameBackground(background, from.emphasisBackground)) {
      emphasisSlides.add(Number(key));
      if (to.emphasisBackground) backgrounds[key] = { ...to.emphasisBackground };
    } else if (!sameBackground(background, from.background)) {
      backgrounds[key] = background;
    }
  }
  const recolorOn = (slide: number | undefined): Recolor => {
    const emphasis = slide !== undefined && emphasisSlides.has(slide);
    const old = roleColors(from, emphasis);
    const next = roleColors(to, emphasis);
    return (color) => followTheme(color, old, next);
  };
  const extraBlocks = state.extraBlocks?.map((extra): ExtraBlock => ({ ...extra, block: recolorBlock(extra.block, recolorOn(slideNumber(extra.slideIndex))) }));
  const extraSlide = new Map((state.extraBlocks ?? []).map((extra) => [extra.id, slideNumber(extra.slideIndex)]));
  const blockOverrides = state.blockOverrides
    ? Object.fromEntries(Object.entries(state.blockOverrides).map(([id, override]) => [id, recolorOverride(override, recolorOn(extraSlide.get(id) ?? slideOf(id)))]))
    : undefined;
  const next: PresentationState = { ...state, theme: { ...to } };
  if (extraBlocks) next.extraBlocks = extraBlocks;
  if (blockOverrides) next.blockOverrides = blockOverrides;
  if (state.slideBackgrounds) next.slideBackgrounds = backgrounds;
  return next;
}

// Block id -> slide number for every block the slides show.
export function slidesOfBlocks(slides: { index: number; entries: { id: string }[] }[]): Map<string, number> {
  return new Map(slides.flatMap((slide) => slide.entries.map((entry) => [entry.id, slide.index] as const)));
}
