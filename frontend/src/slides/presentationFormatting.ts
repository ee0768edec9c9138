// Formatting the selected slide block from the ribbons: a component takes the
// change into its own properties, a text block into its attributes or runs;
// with nothing to apply to, family, size and colour become the default for
// new slide text. Also the deck's theme and the slide's own background.
import type { Block, BlockAttrs, Mark, NativeDocument, TextRun } from '../document/types';
import { componentDefinition, hasTextCapability, readComponentTextStyle, toolbarCommandToProps, type TextCapability, type ToolbarCommand } from './componentDefinitions';
import { SLIDE_THEMES, type SlideBackground } from './presentationState';
import { setBlockAttrs, setBlockContent, setComponentProps, setSlideBackground, setTheme } from './slideModel';
import type { TextFit } from './slideSelection';

export const FONT_SIZES = [10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 40, 48, 56, 64, 72, 84, 96, 120, 144, 180, 240];

export const TEXT_FITS: { id: TextFit; label: string }[] = [
  { id: 'wrap', label: 'Ajustar' },
  { id: 'fit', label: 'Escalar' },
  { id: 'clip', label: 'Recortar' },
];

export type CaseMode = 'sentence' | 'lower' | 'upper' | 'capitalize' | 'toggle';

export type ViewMode = 'document' | 'presentation' | 'split' | 'index';

export type FormatCommand =
  | { kind: 'blockAttrs'; attrs: Partial<Record<keyof BlockAttrs, unknown>> }
  | { kind: 'textFit'; fit: TextFit }
  | { kind: 'fontFamily'; value: string }
  | { kind: 'fontSize'; value: string }
  | { kind: 'color'; value: string }
  | { kind: 'grow' | 'shrink' }
  | { kind: 'mark'; mark: 'bold' | 'italic' | 'underline' }
  | { kind: 'case'; mode: CaseMode | string }
  | { kind: 'align'; value: string }
  | { kind: 'lineHeight'; value: string };

// The ribbon's current family, size and colour (also the default for new slide text).
export interface CurrentText {
  fontFamily?: string;
  fontSize?: string;
  color?: string;
}

export interface FormatResult {
  document: NativeDocument;
  applied: boolean;
  // The ribbon's new current value, for family, size and colour.
  current?: CurrentText;
  // Set when nothing took the value: the new default for slide text.
  textDefault?: CurrentText;
}

const RUN_BLOCKS = new Set(['paragraph', 'heading', 'listItem']);
const isTextBlock = (block: Block | undefined): block is Block => !!block && RUN_BLOCKS.has(block.type);

// ---- sizes and case ----

export const pxOf = (size: string | undefined): number | undefined => {
  const match = /^\s*(\d+(?:\.\d+)?)\s*(px)?\s*$/i.exec(size ?? '');
  return match ? Number(match[1]) : undefined;
};

export function steppedFontSize(px: number, direction: 'grow' | 'shrink'): number {
  const at = FONT_SIZES.indexOf(px);
  if (at >= 0) return FONT_SIZES[Math.min(FONT_SIZES.length - 1, Math.max(0, at + (direction === 'grow' ? 1 : -1)))];
  return Math.max(1, Math.round(px * (direction === 'grow' ? 1.25 : 0.8)));
}

const capitalizeWords = (text: string) => text.toLowerCase().replace(/(^|\s)(\S)/g, (_m, space: string, first: string) => space + first.toUpperCase());

function sentenceCase(text: string): string {
  return text.toLowerCase().replace(/(^\s*|[.!?]\s+)(\S)/g, (_m, lead: string, first: string) => lead + first.toUpperCase());
}

export function changeCase(text: string, mode: string): string {
  switch (mode) {
    case 'upper':
      return text.toUpperCase();
    case 'lower':
      return text.toLowerCase();
    case 'capitalize':
      return capitalizeWords(text);
    case 'sentence':
      return sentenceCase(text);
    default:
      return text === text.toUpperCase() ? text.toLowerCase() : text.toUpperCase();
  }
}

// ---- runs ----

// A block without runs counts as one empty run; runs written back always carry text.
const runsOf = (block: Block): TextRun[] => (block.content?.length ? block.content : [{ text: '' }]).map((run) => ({ ...run, text: run.text ?? '' }));

const hasMark = (run: TextRun, type: string) => !!run.marks?.some((mark) => mark.type === type);

function toggledMark(runs: TextRun[], type: string): TextRun[] {
  const remove = runs.some((run) => hasMark(run, type));
  return runs.map((run) => {
    const others: Mark[] = (run.marks ?? []).filter((mark) => mark.type !== type);
    const marks = remove ? others : [...others, { type }];
    const next: TextRun = { ...run };
    if (marks.length) next.marks = marks;
    else delete next.marks;
    return next;
  });
}

const casedRuns = (runs: TextRun[], mode: string) => runs.map((run) => (run.image ? run : { ...run, text: changeCase(run.text ?? '', mode) }));

// ---- applying ----

export interface FormatTarget {
  document: NativeDocument;
  // The primary selected block as the slide draws it.
  block: Block | undefined;
  viewMode: ViewMode;
  current: CurrentText;
}

const unchanged = (target: FormatTarget): FormatResult => ({ document: target.document, applied: false });

function componentChange(target: FormatTarget, command: ToolbarCommand): FormatResult | undefined {
  const block = target.block;
  if (block?.type !== 'component') return undefined;
  const props = toolbarCommandToProps(block, command);
  if (!props) return undefined;
  return { document: setComponentProps(target.document, block.id, props), applied: true };
}

function attrsChange(target: FormatTarget, attrs: Partial<Record<keyof BlockAttrs, unknown>>): FormatResult | undefined {
  const block = target.block;
  if (!block || block.type === 'component') return undefined;
  return { document: setBlockAttrs(target.document, block.id, attrs), applied: true };
}

function runsChange(target: FormatTarget, change: (runs: TextRun[]) => TextRun[]): FormatResult | undefined {
  if (target.viewMode === 'document' || !isTextBlock(target.block)) return undefined;
  return { document: setBlockContent(target.document, target.block.id, change(runsOf(target.block))), applied: true };
}

// Family, size and colour: the component, else the block, else the default for new slide text.
function textValue(target: FormatTarget, key: keyof CurrentText, command: ToolbarCommand, value: string): FormatResult {
  const current = { [key]: value } as CurrentText;
  if (target.viewMode === 'document') return { ...unchanged(target), current };
  const result = componentChange(target, command) ?? attrsChange(target, { [key]: value });
  if (result) return { ...result, current };
  return { document: target.document, applied: false, current, textDefault: current };
}

export function applyFormatting(target: FormatTarget, command: FormatCommand): FormatResult {
  switch (command.kind) {
    case 'blockAttrs':
      return attrsChange(target, command.attrs) ?? unchanged(target);
    case 'textFit':
      return attrsChange(target, { textFit: command.fit }) ?? unchanged(target);
    case 'fontFamily':
      return textValue(target, 'fontFamily', { kind: 'fontFamily', value: command.value }, command.value);
    case 'color':
      return textValue(target, 'color', { kind: 'color', value: command.value }, command.value);
    case 'fontSize': {
      // A bare number is in px; a value with another unit is kept as typed.
      const px = pxOf(command.value);
      const value = px !== undefined ? `${px}px` : command.value.trim();
      return textValue(target, 'fontSize', { kind: 'fontSize', px: px ?? Number.NaN }, value);
    }
    case 'grow':
    case 'shrink': {
      const block = target.block;
      const own = block?.type === 'component' ? readComponentTextStyle(block).fontSizePx : pxOf(block?.attrs?.fontSize);
      const from = own ?? pxOf(target.current.fontSize);
      if (from === undefined) return unchanged(target);
      return applyFormatting(target, { kind: 'fontSize', value: `${steppedFontSize(from, command.kind)}px` });
    }
    case 'mark':
      return componentChange(target, { kind: command.mark }) ?? runsChange(target, (runs) => toggledMark(runs, command.mark)) ?? unchanged(target);
    case 'case':
      return (
        componentChange(target, { kind: 'textCase', transform: (text) => changeCase(text, command.mode) }) ??
        runsChange(target, (runs) => casedRuns(runs, command.mode)) ??
        unchanged(target)
      );
    case 'align':
      if (target.viewMode === 'document') return unchanged(target);
      return componentChange(target, { kind: 'align', value: command.value }) ?? attrsChange(target, { textAlign: command.value }) ?? unchanged(target);
    case 'lineHeight':
      if (target.viewMode === 'document' || target.block?.type === 'component') return unchanged(target);
      return attrsChange(target, { lineHeight: command.value || undefined }) ?? unchanged(target);
  }
}

// ---- what the ribbons show ----

export type Capability = TextCapability | 'lineHeight' | 'textFit';

export interface ActiveFormatting {
  bold: boolean;
  italic: boolean;
  underline: boolean;
  align?: string;
  lineHeight?: string;
  color?: string;
  fontFamily?: string;
  fontSize?: string;
  capabilities: Record<Capability, boolean>;
}

const CAPABILITIES: Capability[] = ['text', 'fontFamily', 'fontSize', 'color', 'align', 'bold', 'italic', 'underline', 'lineHeight', 'textFit'];
const allCapabilities = (on: (capability: Capability) => boolean) => Object.fromEntries(CAPABILITIES.map((c) => [c, on(c)])) as Record<Capability, boolean>;

export function activeFormatting(block: Block | undefined): ActiveFormatting {
  if (block?.type === 'component' && componentDefinition(block.componentId)) {
    const style = readComponentTextStyle(block);
    return {
      bold: style.bold,
      italic: style.italic,
      underline: style.underline,
      align: style.align,
      color: style.color,
      fontFamily: style.fontFamily,
      fontSize: style.fontSizePx !== undefined ? `${style.fontSizePx}px` : undefined,
      capabilities: allCapabilities((c) => c !== 'lineHeight' && c !== 'textFit' && hasTextCapability(block.componentId, c as TextCapability)),
    };
  }
  if (isTextBlock(block)) {
    const runs = block.content ?? [];
    const attrs = block.attrs ?? {};
    return {
      bold: runs.some((run) => hasMark(run, 'bold')),
      italic: runs.some((run) => hasMark(run, 'italic')),
      underline: runs.some((run) => hasMark(run, 'underline')),
      align: attrs.textAlign,
      lineHeight: attrs.lineHeight,
      color: attrs.color,
      fontFamily: attrs.fontFamily,
      fontSize: attrs.fontSize,
      capabilities: allCapabilities(() => true),
    };
  }
  return { bold: false, italic: false, underline: false, capabilities: allCapabilities(() => false) };
}

// ---- deck ----

// Unknown theme ids change nothing.
export function changeDeckTheme(document: NativeDocument, themeId: string): NativeDocument {
  const theme = SLIDE_THEMES.find((candidate) => candidate.id === themeId);
  return theme ? setTheme(document, theme) : document;
}

export function changeSlideBackground(document: NativeDocument, slideIndex: number, background: Extract<SlideBackground, { kind: 'color' | 'inherit' }>): NativeDocument {
  return setSlideBackground(document, slideIndex + 1, background);
}

export const BACKGROUND_SWATCHES = ['#ffffff', '#0f172a', '#1e1b4b', '#f8fafc', '#fef3c7', '#ecfdf5'];
