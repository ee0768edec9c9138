// Slides derived from a presentation document, and the slide edits as pure
// functions that return a changed copy of the document.
import type { Asset, Block, BlockAttrs, NativeDocument, TextRun } from '../document/types';
import { componentDefinition, createComponentBlock, type AnimationIntent } from './componentDefinitions';
import { normalizeProps, type Props } from './componentSchema';
import {
  DEFAULT_TRANSITION,
  effectiveTheme,
  normalizeFrame,
  readPresentationState,
  slideNumber,
  writePresentationState,
  type AutoSplit,
  type BlockFrame,
  type BlockOverride,
  type ExtraBlock,
  type PresentationState,
  type SlideBackground,
  type SlideTheme,
  type TransitionId,
} from './presentationState';
import { retheme, slidesOfBlocks } from './themeColors';

export type SplitReason = 'documentStart' | 'pageBreak' | 'heading1';
export type SlideLayout = 'blank' | 'titleOnly' | 'mediaOnly' | 'tableFocus' | 'mediaRight' | 'contentOnly';

export interface BlockEntry {
  id: string;
  source: 'document' | 'presentation';
  block: Block;
  frame?: BlockFrame;
}

export interface Slide {
  id: string;
  index: number;
  title: TextRun[];
  subtitle: TextRun[];
  titleEntry?: BlockEntry;
  subtitleEntry?: BlockEntry;
  entries: BlockEntry[];
  contentEntries: BlockEntry[];
  mediaEntries: BlockEntry[];
  layout: SlideLayout;
  splitReason: SplitReason;
  assets: Record<string, Asset>;
  transition: TransitionId;
  background: SlideBackground;
}

const isHeading1 = (block: Block) => block.type === 'heading' && block.level === 1;

function mapCells(block: Block, map: (blocks: Block[]) => Block[]): Block {
  if (!block.rows) return block;
  return { ...block, rows: block.rows.map((row) => ({ ...row, cells: row.cells.map((cell) => ({ ...cell, blocks: map(cell.blocks ?? []) })) })) };
}

function withOverride(block: Block, override: BlockOverride | undefined): Block {
  if (!override || (!override.content && !override.attrs)) return block;
  const next = { ...block };
  if (override.content) next.content = override.content;
  if (override.attrs) next.attrs = { ...block.attrs, ...override.attrs };
  return next;
}

function applyOverrides(blocks: Block[], overrides: Record<string, BlockOverride>): Block[] {
  return blocks
    .filter((block) => !overrides[block.id]?.hidden)
    .map((block) => mapCells(withOverride(block, overrides[block.id]), (cells) => applyOverrides(cells, overrides)));
}

// Section of every top-level block (1-based) under the given split mode;
// hidden blocks take the section of their place but never start one.
function sectionsOf(blocks: Block[], state: PresentationState, autoSplit: AutoSplit | undefined) {
  const overrides = state.blockOverrides ?? {};
  const section: number[] = [];
  const starts: { index: number; reason: SplitReason }[] = [{ index: 0, reason: 'documentStart' }];
  let current = 1;
  let hasBlocks = false;
  blocks.forEach((block, i) => {
    const hidden = !!overrides[block.id]?.hidden;
    if (!hidden && block.type === 'pageBreak') {
      current++;
      hasBlocks = false;
      starts.push({ index: i, reason: 'pageBreak' });
    } else if (!hidden && autoSplit && isHeading1(block) && hasBlocks) {
      current++;
      starts.push({ index: i, reason: 'heading1' });
    }
    section.push(current);
    if (!hidden && block.type !== 'pageBreak') hasBlocks = true;
  });
  return { section, starts, count: current };
}

const extraSlide = (extra: ExtraBlock) => slideNumber(extra.slideIndex);
const zOf = (entry: BlockEntry) => entry.frame?.zIndex ?? 0;

function layoutOf(slide: Pick<Slide, 'titleEntry' | 'subtitleEntry' | 'contentEntries' | 'mediaEntries'>): SlideLayout {
  const hasTitle = !!slide.titleEntry;
  const hasSubtitle = !!slide.subtitleEntry;
  const content = slide.contentEntries.length;
  const media = slide.mediaEntries.length;
  if (!hasTitle && !hasSubtitle && !content && !media) return 'blank';
  if (!media && !content && !hasSubtitle) return 'titleOnly';
  if (media && !hasTitle && !hasSubtitle && !content) return 'mediaOnly';
  if (slide.mediaEntries.some((e) => e.block.type === 'table') && content <= 1) return 'tableFocus';
  if (media) return 'mediaRight';
  return 'contentOnly';
}

export function deriveSlides(document: NativeDocument, autoSplitOverride?: AutoSplit | null): Slide[] {
  const state = readPresentationState(document);
  const autoSplit = autoSplitOverride === undefined ? state.autoSplit : (autoSplitOverride ?? undefined);
  const overrides = state.blockOverrides ?? {};
  const { section, starts, count } = sectionsOf(document.blocks, state, autoSplit);
  const theme = effectiveTheme(state);
  const perSection: BlockEntry[][] = Array.from({ length: count }, () => []);
  document.blocks.forEach((block, i) => {
    if (overrides[block.id]?.hidden || block.type === 'pageBreak') return;
    const [shown] = applyOverrides([block], overrides);
    const entry: BlockEntry = { id: block.id, source: 'document', block: shown };
    if (overrides[block.id]?.frame) entry.frame = overrides[block.id].frame;
    perSection[section[i] - 1].push(entry);
  });
  const extras = state.extraBlocks ?? [];
  return perSection.map((documentEntries, i) => {
    const n = i + 1;
    const extraEntries = extras
      .filter((extra) => extraSlide(extra) === n)
      .map((extra): BlockEntry => ({ id: extra.id, source: 'presentation', block: extra.block, ...(extra.frame ? { frame: extra.frame } : {}) }))
      .sort((a, b) => zOf(a) - zOf(b) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
    const entries = [...documentEntries, ...extraEntries];
    const titleEntry = entries.find((e) => isHeading1(e.block));
    const subtitleEntry = entries.find((e) => e !== titleEntry && e.block.type === 'heading' && e.block.level === 2);
    const rest = entries.filter((e) => e !== titleEntry && e !== subtitleEntry);
    const isMedia = (e: BlockEntry) => e.block.type === 'image' || e.block.type === 'table';
    const parts = { titleEntry, subtitleEntry, contentEntries: rest.filter((e) => !isMedia(e)), mediaEntries: rest.filter(isMedia) };
    const stored = state.slideBackgrounds?.[String(n)];
    return {
      id: `slide-${n}`,
      index: n,
      title: titleEntry?.block.content ?? [],
      subtitle: subtitleEntry?.block.content ?? [],
      entries,
      ...parts,
      layout: layoutOf(parts),
      splitReason: starts[i].reason,
      assets: document.assets ?? {},
      transition: state.slideTransitions?.[String(n)] ?? DEFAULT_TRANSITION,
      background: stored && stored.kind !== 'inherit' ? stored : theme.background,
    };
  });
}

export function slideCount(document: NativeDocument): number {
  const state = readPresentationState(document);
  return sectionsOf(document.blocks, state, state.autoSplit).count;
}

export { effectiveTheme, readPresentationState };

// ---- ids ----

function collectIds(blocks: Block[], into: Set<string>) {
  for (const block of blocks) {
    into.add(block.id);
    for (const row of block.rows ?? []) for (const cell of row.cells) collectIds(cell.blocks ?? [], into);
  }
}

export function nextFreeBlockId(document: NativeDocument): string {
  const ids = new Set<string>();
  collectIds(document.blocks, ids);
  for (const extra of readPresentationState(document).extraBlocks ?? []) {
    ids.add(extra.id);
    collectIds([extra.block], ids);
  }
  let n = ids.size + 1;
  while (ids.has(`b${n}`)) n++;
  return `b${n}`;
}

function containsBlock(blocks: Block[], id: string): Block | undefined {
  for (const block of blocks) {
    if (block.id === id) return block;
    for (const row of block.rows ?? []) {
      for (const cell of row.cells) {
        const found = containsBlock(cell.blocks ?? [], id);
        if (found) return found;
      }
    }
  }
  return undefined;
}

// ---- block edits ----

const isEmptyValue = (value: unknown) => value === undefined || value === null || value === '';

function cleanAttrs(attrs: Record<string, unknown>): BlockAttrs | undefined {
  const out = Object.fromEntries(Object.entries(attrs).filter(([, value]) => !isEmptyValue(value)));
  return Object.keys(out).length ? (out as BlockAttrs) : undefined;
}

function setOrDelete<T extends object, K extends keyof T>(target: T, key: K, value: T[K] | undefined) {
  if (value === undefined) delete target[key];
  else target[key] = value;
}

// An override left with nothing to say is dropped.
function storeOverride(overrides: Record<string, BlockOverride>, id: string, override: BlockOverride) {
  if (override.content === undefined && override.attrs === undefined && override.frame === undefined && !override.hidden) delete overrides[id];
  else overrides[id] = override;
}

type Edit = { extra: (extra: ExtraBlock) => ExtraBlock; override: (override: BlockOverride) => BlockOverride };

function editBlocks(document: NativeDocument, ids: string[], edit: Edit): NativeDocument {
  const state = readPresentationState(document);
  const extras = [...(state.extraBlocks ?? [])];
  const overrides = { ...state.blockOverrides };
  let changed = false;
  for (const id of ids) {
    const index = extras.findIndex((extra) => extra.id === id);
    if (index >= 0) {
      extras[index] = edit.extra(extras[index]);
      changed = true;
    } else if (containsBlock(document.blocks, id)) {
      storeOverride(overrides, id, edit.override({ ...overrides[id] }));
      changed = true;
    }
  }
  if (!changed) return document;
  return writePresentationState(document, { ...state, extraBlocks: extras, blockOverrides: overrides });
}

export function setBlockContent(document: NativeDocument, id: string, content: TextRun[] | undefined): NativeDocument {
  return editBlocks(document, [id], {
    extra: (extra) => {
      const block = { ...extra.block };
      setOrDelete(block, 'content', content);
      return { ...extra, block };
    },
    override: (override) => {
      setOrDelete(override, 'content', content);
      return override;
    },
  });
}

export function setBlockFrames(document: NativeDocument, frames: Record<string, Partial<BlockFrame> | undefined>): NativeDocument {
  let next = document;
  // One id at a time keeps the rule per id; the state is re-read each step.
  for (const [id, frame] of Object.entries(frames)) next = setBlockFrame(next, id, frame);
  return next;
}

export function setBlockFrame(document: NativeDocument, id: string, frame: Partial<BlockFrame> | undefined): NativeDocument {
  const normalized = frame ? normalizeFrame(frame) : undefined;
  return editBlocks(document, [id], {
    extra: (extra) => {
      const next = { ...extra };
      setOrDelete(next, 'frame', normalized);
      return next;
    },
    override: (override) => {
      setOrDelete(override, 'frame', normalized);
      return override;
    },
  });
}

export function setBlockAttrs(document: NativeDocument, id: string, attrs: Partial<Record<keyof BlockAttrs, unknown>>): NativeDocument {
  return editBlocks(document, [id], {
    extra: (extra) => {
      const block = { ...extra.block };
      setOrDelete(block, 'attrs', cleanAttrs({ ...extra.block.attrs, ...attrs }));
      return { ...extra, block };
    },
    override: (override) => {
      setOrDelete(override, 'attrs', cleanAttrs({ ...override.attrs, ...attrs }));
      return override;
    },
  });
}

// Only blocks of the main flow have a hidden flag.
export function moveBlockToSlide(document: NativeDocument, id: string, slide: number, frame?: Partial<BlockFrame>): NativeDocument {
  const state = readPresentationState(document);
  const n = slideNumber(slide);
  const extras = [...(state.extraBlocks ?? [])];
  const index = extras.findIndex((extra) => extra.id === id);
  if (index >= 0) {
    extras[index] = { ...extras[index], slideIndex: n, ...(frame ? { frame: normalizeFrame(frame) } : {}) };
    return writePresentationState(document, { ...state, extraBlocks: extras });
  }
  const block = containsBlock(document.blocks, id);
  if (!block) return document;
  const override = state.blockOverrides?.[id];
  // The moved copy carries the edits made through the override.
  const moved: ExtraBlock = { id, slideIndex: n, block: withOverride(block, override) };
  const placed = frame ? normalizeFrame(frame) : override?.frame;
  if (placed) moved.frame = placed;
  return writePresentationState(document, {
    ...state,
    extraBlocks: [...extras, moved],
    blockOverrides: { ...state.blockOverrides, [id]: { ...override, hidden: true } },
  });
}

export function deleteBlock(document: NativeDocument, id: string): NativeDocument {
  const state = readPresentationState(document);
  const extras = state.extraBlocks ?? [];
  const inFlow = !!containsBlock(document.blocks, id);
  if (!inFlow && !extras.some((extra) => extra.id === id)) return document;
  // Only ids of the main flow are marked hidden: a stale mark would hide a
  // later block that reuses the id.
  const overrides = inFlow ? { ...state.blockOverrides, [id]: { ...state.blockOverrides?.[id], hidden: true } } : state.blockOverrides;
  return writePresentationState(document, { ...state, extraBlocks: extras.filter((extra) => extra.id !== id), blockOverrides: overrides });
}

// ---- new blocks ----

export const newTextBlock = (id: string): Block => ({ id, type: 'paragraph', content: [{ text: '' }] });

export const newImageBlock = (id: string, assetId: string, alt = ''): Block => ({ id, type: 'image', image: { assetId, alt } });

export function newTableBlock(id: string): Block {
  const cell = (k: number) => ({ blocks: [{ id: `${id}-cell-${k}`, type: 'paragraph', content: [{ text: '' }] }] });
  return { id, type: 'table', rows: [{ cells: [cell(1), cell(2)] }, { cells: [cell(3), cell(4)] }] };
}

export function addExtraBlock(document: NativeDocument, slide: number, block: Block, frame?: Partial<BlockFrame>): NativeDocument {
  const state = readPresentationState(document);
  const extra: ExtraBlock = { id: block.id, slideIndex: slideNumber(slide), block };
  if (frame) extra.frame = normalizeFrame(frame);
  return writePresentationState(document, { ...state, extraBlocks: [...(state.extraBlocks ?? []), extra] });
}

export type NewBlockKind =
  | { kind: 'text' }
  | { kind: 'image'; assetId: string; alt?: string }
  | { kind: 'table' }
  | { kind: 'component'; componentId: string; props?: Props; animation?: AnimationIntent };

// Adds a new block with the next free id; returns the document and the id.
export function insertNewBlock(document: NativeDocument, slide: number, spec: NewBlockKind, frame?: Partial<BlockFrame>): { document: NativeDocument; id: string } {
  const id = nextFreeBlockId(document);
  let block: Block;
  if (spec.kind === 'text') block = newTextBlock(id);
  else if (spec.kind === 'image') block = newImageBlock(id, spec.assetId, spec.alt);
  else if (spec.kind === 'table') block = newTableBlock(id);
  else block = createComponentBlock(spec.componentId, id, { props: spec.props, animation: spec.animation });
  return { document: addExtraBlock(document, slide, block, frame), id };
}

// ---- slides ----

function shiftKeys<T>(record: Record<string, T> | undefined, map: (n: number) => number | undefined): Record<string, T> | undefined {
  if (!record) return record;
  const out: Record<string, T> = {};
  for (const [key, value] of Object.entries(record)) {
    const n = Number(key);
    const target = Number.isFinite(n) ? map(n) : n;
    if (target !== undefined) out[String(target)] = value;
  }
  return out;
}

function remapSlides(state: PresentationState, map: (n: number) => number | undefined): PresentationState {
  return {
    ...state,
    extraBlocks: (state.extraBlocks ?? []).flatMap((extra) => {
      const target = map(extraSlide(extra));
      return target === undefined ? [] : [target === extraSlide(extra) ? extra : { ...extra, slideIndex: target }];
    }),
    slideTransitions: shiftKeys(state.slideTransitions, map),
    slideBackgrounds: shiftKeys(state.slideBackgrounds, map),
  };
}

export function createSlideAfter(document: NativeDocument, after?: number): NativeDocument {
  const state = readPresentationState(document);
  const { starts, count } = sectionsOf(document.blocks, state, state.autoSplit);
  const a = Math.min(count, Math.max(1, Math.round(after ?? count) || 1));
  const at = starts[a]?.index ?? document.blocks.length;
  const breakId = nextFreeBlockId(document);
  const withBreak = { ...document, blocks: [...document.blocks.slice(0, at), { id: breakId, type: 'pageBreak' }, ...document.blocks.slice(at)] };
  const paragraph: Block = { id: nextFreeBlockId(withBreak), type: 'paragraph' };
  const blocks = [...withBreak.blocks.slice(0, at + 1), paragraph, ...withBreak.blocks.slice(at + 1)];
  return writePresentationState({ ...document, blocks }, remapSlides(state, (n) => (n > a ? n + 1 : n)));
}

export function deleteSlide(document: NativeDocument, slide: number): NativeDocument {
  const state = readPresentationState(document);
  const { section, starts, count } = sectionsOf(document.blocks, state, state.autoSplit);
  const n = Math.round(slide);
  if (count <= 1 || !(n >= 1 && n <= count)) return document;
  const removed = new Set<number>();
  document.blocks.forEach((block, i) => {
    if (section[i] === n && !(block.type === 'pageBreak' && starts[n - 1]?.index === i)) removed.add(i);
  });
  // One page break goes with the slide: the one after the first slide, else the one that opened it.
  const breakStart = n === 1 ? starts[1] : starts[n - 1];
  if (breakStart?.reason === 'pageBreak') removed.add(breakStart.index);
  const removedIds = new Set<string>();
  document.blocks.forEach((block, i) => {
    if (removed.has(i)) collectIds([block], removedIds);
  });
  const overrides = Object.fromEntries(Object.entries(state.blockOverrides ?? {}).filter(([id]) => !removedIds.has(id)));
  const next = remapSlides({ ...state, blockOverrides: overrides }, (k) => (k === n ? undefined : k > n ? k - 1 : k));
  return writePresentationState({ ...document, blocks: document.blocks.filter((_, i) => !removed.has(i)) }, next);
}

export function moveSlide(document: NativeDocument, from: number, to: number): NativeDocument {
  const state = readPresentationState(document);
  const { section, starts, count } = sectionsOf(document.blocks, state, state.autoSplit);
  if (!Number.isInteger(from) || !Number.isInteger(to) || from === to || from < 1 || to < 1 || from > count || to > count) return document;
  // Chunks are the slides; each remembers the page break that ended it.
  const chunks = Array.from({ length: count }, (_, i) => ({ old: i + 1, blocks: [] as Block[], ending: undefined as Block | undefined }));
  document.blocks.forEach((block, i) => {
    const start = starts[section[i] - 1];
    if (start.reason === 'pageBreak' && start.index === i) chunks[section[i] - 2].ending = block;
    else chunks[section[i] - 1].blocks.push(block);
  });
  const order = [...chunks];
  const [moved] = order.splice(from - 1, 1);
  order.splice(to - 1, 0, moved);
  const overrides = state.blockOverrides ?? {};
  const visible = (block: Block) => !overrides[block.id]?.hidden && block.type !== 'pageBreak';
  // A chunk without its own break borrows the first one not otherwise used.
  const used = new Set(order.slice(1).map((chunk) => chunk.ending).filter(Boolean));
  const spares = order.map((chunk) => chunk.ending).filter((b): b is Block => !!b && !used.has(b));
  const blocks: Block[] = [];
  let withNewIds = document;
  let sectionHasBlocks = false;
  order.forEach((chunk, i) => {
    if (i > 0) {
      const first = chunk.blocks.find((b) => !overrides[b.id]?.hidden);
      const opensItself = !!state.autoSplit && !!first && isHeading1(first) && sectionHasBlocks;
      if (chunk.ending) blocks.push(chunk.ending);
      else if (!opensItself) {
        let separator = spares.shift();
        if (!separator) {
          separator = { id: nextFreeBlockId(withNewIds), type: 'pageBreak' };
          withNewIds = { ...withNewIds, blocks: [...withNewIds.blocks, separator] };
        }
        blocks.push(separator);
      }
      if (chunk.ending || !opensItself) sectionHasBlocks = false;
    }
    blocks.push(...chunk.blocks);
    if (chunk.blocks.some(visible)) sectionHasBlocks = true;
  });
  const newNumber = new Map(order.map((chunk, i) => [chunk.old, i + 1]));
  return writePresentationState({ ...document, blocks }, remapSlides(state, (k) => newNumber.get(k) ?? k));
}

// ---- look ----

// Colours the slides took from the old theme follow the new one.
export function setTheme(document: NativeDocument, theme: SlideTheme): NativeDocument {
  const state = readPresentationState(document);
  const slides = slidesOfBlocks(deriveSlides(document));
  return writePresentationState(document, retheme(state, effectiveTheme(state), theme, (id) => slides.get(id)));
}

export function setSlideBackground(document: NativeDocument, slide: number, background: SlideBackground): NativeDocument {
  const state = readPresentationState(document);
  const backgrounds = { ...state.slideBackgrounds };
  const key = String(slideNumber(slide));
  if (background.kind === 'inherit') delete backgrounds[key];
  else backgrounds[key] = background;
  return writePresentationState(document, { ...state, slideBackgrounds: backgrounds });
}

export function setSlideTransition(document: NativeDocument, slide: number, transition: TransitionId): NativeDocument {
  const state = readPresentationState(document);
  const transitions = { ...state.slideTransitions };
  const key = String(slideNumber(slide));
  if (transition === DEFAULT_TRANSITION) delete transitions[key];
  else transitions[key] = transition;
  return writePresentationState(document, { ...state, slideTransitions: transitions });
}

// ---- components ----

function editComponent(document: NativeDocument, id: string, change: (block: Block) => Block): NativeDocument {
  const state = readPresentationState(document);
  const extras = state.extraBlocks ?? [];
  const index = extras.findIndex((extra) => extra.id === id && extra.block.type === 'component');
  if (index < 0) return document;
  const next = [...extras];
  next[index] = { ...extras[index], block: change(extras[index].block) };
  return writePresentationState(document, { ...state, extraBlocks: next });
}

export function setComponentProps(document: NativeDocument, id: string, props: Props): NativeDocument {
  return editComponent(document, id, (block) => {
    const merged = { ...block.props, ...props };
    const definition = componentDefinition(block.componentId);
    return { ...block, props: definition ? normalizeProps(definition.schema, merged) : merged };
  });
}

export function setComponentAnimation(document: NativeDocument, id: string, animation: AnimationIntent): NativeDocument {
  return editComponent(document, id, (block) => ({ ...block, animation: { ...block.animation, ...animation } }));
}

// ---- basic conversion ----

const textOf = (blocks: Block[]): string =>
  blocks
    .map((block) => (block.content ?? []).map((run) => run.text ?? '').join('') + (block.rows ? ' ' + block.rows.map((r) => r.cells.map((c) => textOf(c.blocks ?? [])).join(' ')).join(' ') : ''))
    .join(' ')
    .trim();

function cut(text: string, keep: number, limit: number): string {
  const chars = Array.from(text);
  return chars.length > limit ? chars.slice(0, keep).join('') + '…' : text;
}

function cellNumber(text: string): number | undefined {
  const bare = text.replace(/[%$€\s]/g, '');
  const checked = bare.replace(/,/g, '');
  if (checked === '' || !Number.isFinite(Number(checked))) return undefined;
  const value = Number(bare.replace(',', '.'));
  // "1,234.5" reads as 1234.5 rather than failing on two points.
  return Number.isFinite(value) ? value : Number(checked);
}

function chartData(table: Block): { label: string; value: number }[] | undefined {
  const rows = table.rows ?? [];
  if (rows.length < 2 || rows.some((row) => row.cells.length < 2)) return undefined;
  const values = rows.map((row) => cellNumber(textOf(row.cells[1].blocks ?? [])));
  const first = values[0] === undefined ? 1 : 0;
  if (values.slice(first).some((v) => v === undefined) || rows.length - first < 2) return undefined;
  return rows.slice(first).map((row, i) => ({
    label: cut(textOf(row.cells[0].blocks ?? []), 15, 16) || `#${first + i + 1}`,
    value: values[first + i]!,
  }));
}

export function toBasicPresentation(document: NativeDocument): NativeDocument {
  const state = readPresentationState(document);
  const { section } = sectionsOf(document.blocks, state, 'heading1AndPageBreak');
  const overrides = { ...state.blockOverrides };
  const hide = (id: string) => (overrides[id] = { ...overrides[id], hidden: true });
  const added: { slide: number; block: Block; frame: BlockFrame }[] = [];
  const blocks = document.blocks;
  for (let i = 0; i < blocks.length; i++) {
    if (blocks[i].type === 'listItem') {
      let end = i;
      while (end + 1 < blocks.length && blocks[end + 1].type === 'listItem') end++;
      if (end - i + 1 >= 3) {
        const items = blocks.slice(i, end + 1);
        items.forEach((item) => hide(item.id));
        const slides = items.map((item) => ({ title: cut(textOf([item]), 47, 48), body: '' }));
        added.push({ slide: section[i], block: createComponentBlock('carousel', '', { props: { slides } }), frame: { x: 16, y: 34, width: 62, height: 46, zIndex: 40 } });
      }
      i = end;
    } else if (blocks[i].type === 'table') {
      const data = chartData(blocks[i]);
      if (!data) continue;
      hide(blocks[i].id);
      added.push({ slide: section[i], block: createComponentBlock('chart', '', { props: { title: '', data } }), frame: { x: 16, y: 32, width: 62, height: 48, zIndex: 40 } });
    }
  }
  let next = writePresentationState({ ...document, kind: 'presentation' }, { ...state, autoSplit: 'heading1AndPageBreak', blockOverrides: overrides });
  for (const item of added) next = addExtraBlock(next, item.slide, { ...item.block, id: nextFreeBlockId(next) }, item.frame);
  return next;
}
