// The presentation state stored under the "presentation" extension of a
// deck: reading it defensively, writing it back, frames, transitions and the
// page's slide themes.
import type { Block, BlockAttrs, NativeDocument, TextRun } from '../document/types';

export type AutoSplit = 'heading1' | 'heading1AndPageBreak';
export type TransitionId = 'none' | 'fade' | 'slideLeft' | 'slideUp' | 'zoom';

export interface BlockFrame {
  x: number;
  y: number;
  width: number;
  height?: number;
  zIndex?: number;
  rotation?: number;
}

export type SlideBackground =
  | { kind: 'inherit' }
  | { kind: 'color'; color: string }
  | { kind: 'gradient'; from: string; to: string; angle?: number }
  | { kind: 'image'; assetId: string; overlay?: string };

export interface BlockOverride {
  content?: TextRun[];
  attrs?: BlockAttrs;
  frame?: BlockFrame;
  hidden?: boolean;
}

export interface ExtraBlock {
  id: string;
  slideIndex: number;
  block: Block;
  frame?: BlockFrame;
}

export interface SlideTheme {
  id: string;
  name: string;
  templateStyle?: string;
  background: SlideBackground;
  titleColor: string;
  bodyColor: string;
  accent: string;
  displayFont: string;
  bodyFont: string;
  emphasisBackground?: SlideBackground;
  emphasisTitleColor?: string;
  emphasisBodyColor?: string;
  surfaceColor?: string;
}

export interface PresentationState {
  autoSplit?: AutoSplit;
  blockOverrides?: Record<string, BlockOverride>;
  extraBlocks?: ExtraBlock[];
  slideTransitions?: Record<string, TransitionId>;
  slideBackgrounds?: Record<string, SlideBackground>;
  theme?: SlideTheme;
}

export const TRANSITIONS: { id: TransitionId; label: string }[] = [
  { id: 'none', label: 'Sin transición' },
  { id: 'fade', label: 'Disolvencia' },
  { id: 'slideLeft', label: 'Deslizar' },
  { id: 'slideUp', label: 'Subir' },
  { id: 'zoom', label: 'Acercar' },
];
export const DEFAULT_TRANSITION: TransitionId = 'fade';

const color = (value: string): SlideBackground => ({ kind: 'color', color: value });
const gradient = (from: string, to: string, angle: number): SlideBackground => ({ kind: 'gradient', from, to, angle });

export const SLIDE_THEMES: SlideTheme[] = [
  { id: 'blank', name: 'Sin diseño', background: color('#ffffff'), titleColor: '#172033', bodyColor: '#334155', accent: '#64748b', displayFont: 'Aptos Display', bodyFont: 'Aptos', surfaceColor: 'rgba(255, 255, 255, 0.72)' },
  { id: 'clean-light', name: 'Claro moderno', background: color('#ffffff'), titleColor: '#0f172a', bodyColor: '#334155', accent: '#6366f1', displayFont: 'Aptos Display', bodyFont: 'Aptos', emphasisBackground: gradient('#312e81', '#6366f1', 135), emphasisTitleColor: '#ffffff', emphasisBodyColor: '#e0e7ff', surfaceColor: '#f1f5f9' },
  { id: 'midnight', name: 'Nocturno', background: gradient('#0f172a', '#1e1b4b', 145), titleColor: '#f8fafc', bodyColor: '#cbd5f5', accent: '#818cf8', displayFont: 'Aptos Display', bodyFont: 'Aptos', emphasisBackground: gradient('#4338ca', '#7c3aed', 135), emphasisTitleColor: '#ffffff', emphasisBodyColor: '#ede9fe', surfaceColor: '#1e293b' },
  { id: 'academic-indigo', name: 'Académico', background: color('#f8fafc'), titleColor: '#4338ca', bodyColor: '#1e3a5f', accent: '#4338ca', displayFont: 'Georgia', bodyFont: 'Aptos', emphasisBackground: gradient('#312e81', '#4f46e5', 145), emphasisTitleColor: '#ffffff', emphasisBodyColor: '#e0e7ff', surfaceColor: '#eef2ff' },
  { id: 'research-emerald', name: 'Investigación', background: color('#f7fdfb'), titleColor: '#047857', bodyColor: '#164e63', accent: '#047857', displayFont: 'Georgia', bodyFont: 'Aptos', emphasisBackground: gradient('#064e3b', '#0f766e', 140), emphasisTitleColor: '#ffffff', emphasisBodyColor: '#d1fae5', surfaceColor: '#ecfdf5' },
  { id: 'executive-slate', name: 'Ejecutivo', background: gradient('#f8fafc', '#e2e8f0', 160), titleColor: '#0f172a', bodyColor: '#334155', accent: '#0f766e', displayFont: 'Aptos Display', bodyFont: 'Aptos', emphasisBackground: gradient('#0f172a', '#0f766e', 135), emphasisTitleColor: '#ffffff', emphasisBodyColor: '#ccfbf1', surfaceColor: '#e2e8f0' },
  { id: 'editorial-violet', name: 'Editorial', background: color('#fdfaff'), titleColor: '#6d28d9', bodyColor: '#312e81', accent: '#6d28d9', displayFont: 'Georgia', bodyFont: 'Aptos', emphasisBackground: gradient('#4c1d95', '#be185d', 135), emphasisTitleColor: '#ffffff', emphasisBodyColor: '#fae8ff', surfaceColor: '#f3e8ff' },
].map((theme) => ({ ...theme, templateStyle: theme.id }) as SlideTheme);

export const DEFAULT_THEME = SLIDE_THEMES[0];

export function themeTemplateStyle(theme: SlideTheme): string {
  if (theme.templateStyle) return theme.templateStyle;
  return SLIDE_THEMES.some((t) => t.id === theme.id) ? theme.id : 'blank';
}

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json => !!value && typeof value === 'object' && !Array.isArray(value);
const isString = (value: unknown): value is string => typeof value === 'string';
const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const optional = (value: unknown, check: (v: unknown) => boolean) => value === undefined || check(value);

function isFrame(value: unknown): value is BlockFrame {
  return (
    isObject(value) &&
    isNumber(value.x) &&
    isNumber(value.y) &&
    isNumber(value.width) &&
    optional(value.height, isNumber) &&
    optional(value.zIndex, isNumber) &&
    optional(value.rotation, isNumber)
  );
}

export function isBackground(value: unknown): value is SlideBackground {
  if (!isObject(value)) return false;
  switch (value.kind) {
    case 'inherit':
      return true;
    case 'color':
      return isString(value.color);
    case 'gradient':
      return isString(value.from) && isString(value.to) && optional(value.angle, isNumber);
    case 'image':
      return isString(value.assetId) && optional(value.overlay, isString);
    default:
      return false;
  }
}

function isOverride(value: unknown): value is BlockOverride {
  return (
    isObject(value) &&
    optional(value.content, (c) => Array.isArray(c) && c.every((run) => isObject(run) && isString(run.text))) &&
    optional(value.attrs, isObject) &&
    optional(value.frame, isFrame) &&
    optional(value.hidden, (h) => typeof h === 'boolean')
  );
}

function isExtraBlock(value: unknown): value is ExtraBlock {
  return isObject(value) && isString(value.id) && isNumber(value.slideIndex) && isObject(value.block) && optional(value.frame, isFrame);
}

function isTheme(value: unknown): value is SlideTheme {
  return (
    isObject(value) &&
    ['id', 'name', 'titleColor', 'bodyColor', 'accent', 'displayFont', 'bodyFont'].every((key) => isString(value[key])) &&
    isBackground(value.background)
  );
}

const isTransition = (value: unknown): value is TransitionId => TRANSITIONS.some((t) => t.id === value);

function recordOf<T>(value: unknown, check: (v: unknown) => v is T): Record<string, T> | undefined {
  return isObject(value) && Object.values(value).every(check) ? (value as Record<string, T>) : undefined;
}

// Each part counts only when its whole shape is valid.
export function readPresentationState(document: NativeDocument): PresentationState {
  const raw = document.extensions?.presentation;
  if (!isObject(raw)) return {};
  const state: PresentationState = {};
  if (raw.autoSplit === 'heading1' || raw.autoSplit === 'heading1AndPageBreak') state.autoSplit = raw.autoSplit;
  const overrides = recordOf(raw.blockOverrides, isOverride);
  if (overrides) state.blockOverrides = overrides;
  if (Array.isArray(raw.extraBlocks) && raw.extraBlocks.every(isExtraBlock)) state.extraBlocks = raw.extraBlocks;
  const transitions = recordOf(raw.slideTransitions, isTransition);
  if (transitions) state.slideTransitions = transitions;
  const backgrounds = recordOf(raw.slideBackgrounds, isBackground);
  if (backgrounds) state.slideBackgrounds = backgrounds;
  if (isTheme(raw.theme)) state.theme = raw.theme;
  return state;
}

export function effectiveTheme(state: PresentationState): SlideTheme {
  return state.theme ?? DEFAULT_THEME;
}

const STATE_KEYS = ['autoSplit', 'blockOverrides', 'extraBlocks', 'slideTransitions', 'slideBackgrounds', 'theme'];
const hasEntries = (value: object | undefined) => !!value && Object.keys(value).length > 0;

// Writes only the non-empty parts. Keys this page does not know (written by
// the backend or a newer version) are kept so an edit loses nothing.
export function writePresentationState(document: NativeDocument, state: PresentationState): NativeDocument {
  const previous = document.extensions?.presentation;
  const next: Json = {};
  if (isObject(previous)) for (const [key, value] of Object.entries(previous)) if (!STATE_KEYS.includes(key)) next[key] = value;
  if (state.autoSplit) next.autoSplit = state.autoSplit;
  if (hasEntries(state.blockOverrides)) next.blockOverrides = state.blockOverrides;
  if (state.extraBlocks?.length) next.extraBlocks = state.extraBlocks;
  if (hasEntries(state.slideTransitions)) next.slideTransitions = state.slideTransitions;
  if (hasEntries(state.slideBackgrounds)) next.slideBackgrounds = state.slideBackgrounds;
  if (state.theme) next.theme = state.theme;
  const extensions = { ...document.extensions };
  if (Object.keys(next).length) extensions.presentation = next;
  else delete extensions.presentation;
  return touch({ ...document, extensions });
}

export function touch(document: NativeDocument): NativeDocument {
  return { ...document, metadata: { ...document.metadata, updatedAt: new Date().toISOString() } };
}

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));
const numberOr = (value: unknown, fallback: number) => (isNumber(value) ? value : fallback);

export function normalizeFrame(frame: Partial<BlockFrame>): BlockFrame {
  const out: BlockFrame = {
    x: Math.round(clamp(numberOr(frame.x, 0), 0, 100) * 100) / 100,
    y: Math.round(clamp(numberOr(frame.y, 0), 0, 100) * 100) / 100,
    width: clamp(numberOr(frame.width, 8), 8, 100),
  };
  if (frame.height !== undefined) out.height = clamp(numberOr(frame.height, 4), 4, 100);
  if (frame.zIndex !== undefined) out.zIndex = Math.max(0, Math.round(numberOr(frame.zIndex, 0)));
  if (frame.rotation !== undefined) out.rotation = clamp(numberOr(frame.rotation, 0), -360, 360);
  return out;
}

export const slideNumber = (n: number) => Math.max(1, Math.round(n));
