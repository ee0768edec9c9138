// Page setup: partial layout updates, the dialog's form values (margins in
// centimetres on screen, points in the document) and page-number targets.
import { MARGIN_PRESETS, PAGE_PLACEHOLDER, ensurePageNumber } from '../../document/pageGeometry';
import { nowIso } from '../../document/nativeDocument';
import type { DocumentLayout, NativeDocument, PageMargins } from '../../document/types';

export type MarginPreset = 'normal' | 'narrow' | 'moderate' | 'wide';
export type PageNumberTarget = 'header' | 'footer';
export type PageSetupSection = 'page' | 'margins' | 'numbers';

export type LayoutUpdate = Partial<DocumentLayout>;

const PAGE_SIZES = new Set(['letter', 'a4', 'legal']);
const ORIENTATIONS = new Set(['portrait', 'landscape']);
const PRESETS = new Set(['normal', 'narrow', 'moderate', 'wide']);
const FORMATS = new Set(['decimal', 'upperRoman', 'lowerRoman']);

const pick = <T>(value: T | undefined, accepted: Set<unknown>, current: T): T => (value !== undefined && accepted.has(value) ? value : current);

export function applyLayoutUpdate(layout: DocumentLayout, update: LayoutUpdate): DocumentLayout {
  const presetGiven = update.marginPreset !== undefined && PRESETS.has(update.marginPreset);
  const start = typeof update.pageNumberStart === 'number' && Number.isFinite(update.pageNumberStart) ? Math.max(1, Math.floor(update.pageNumberStart)) : (layout.pageNumberStart ?? 1);
  const next: DocumentLayout = {
    ...layout,
    pageSize: pick(update.pageSize, PAGE_SIZES, layout.pageSize),
    orientation: pick(update.orientation, ORIENTATIONS, layout.orientation),
    marginPreset: pick(update.marginPreset, PRESETS, layout.marginPreset),
    columns: pick(update.columns, new Set([1, 2, 3]), layout.columns ?? 1),
    headerText: update.headerText ?? layout.headerText,
    footerText: update.footerText ?? layout.footerText,
    pageNumberStart: start,
    pageNumberFormat: pick(update.pageNumberFormat, FORMATS, layout.pageNumberFormat ?? 'decimal'),
  };
  const margins = update.margins ?? (presetGiven ? undefined : layout.margins);
  if (margins) next.margins = { ...margins };
  else delete next.margins;
  for (const key of ['headerText', 'footerText'] as const) if (next[key] === undefined) delete next[key];
  return next;
}

export function updateDocumentLayout(document: NativeDocument, update: LayoutUpdate, now: Date = new Date()): NativeDocument {
  return { ...document, layout: applyLayoutUpdate(document.layout, update), metadata: { ...document.metadata, updatedAt: nowIso(now) } };
}

export function pageNumberTarget(layout: Pick<DocumentLayout, 'headerText' | 'footerText'>): PageNumberTarget {
  if ((layout.footerText ?? '').includes(PAGE_PLACEHOLDER)) return 'footer';
  if ((layout.headerText ?? '').includes(PAGE_PLACEHOLDER)) return 'header';
  return 'footer';
}

// The update that makes the target's text hold the page number.
export function pageNumberUpdate(layout: Pick<DocumentLayout, 'headerText' | 'footerText'>, target: PageNumberTarget = 'footer'): LayoutUpdate {
  return target === 'header' ? { headerText: ensurePageNumber(layout.headerText ?? '') } : { footerText: ensurePageNumber(layout.footerText ?? '') };
}

const POINTS_PER_CM = 72 / 2.54;

export const pointsToCm = (points: number) => (points / POINTS_PER_CM).toFixed(2);
export const cmToPoints = (cm: number) => Math.round(cm * POINTS_PER_CM * 100) / 100;

export interface PageSetupForm {
  pageSize: string;
  orientation: string;
  columns: number;
  marginPreset: string;
  margins: PageMargins;
  pageNumberStart: number;
  pageNumberFormat: string;
  target: PageNumberTarget;
}

export function pageSetupForm(layout: DocumentLayout): PageSetupForm {
  return {
    pageSize: layout.pageSize,
    orientation: layout.orientation,
    columns: layout.columns ?? 1,
    marginPreset: layout.marginPreset,
    margins: { ...(layout.margins ?? MARGIN_PRESETS[layout.marginPreset] ?? MARGIN_PRESETS.normal) },
    pageNumberStart: layout.pageNumberStart ?? 1,
    pageNumberFormat: layout.pageNumberFormat ?? 'decimal',
    target: pageNumberTarget(layout),
  };
}

export const withPreset = (form: PageSetupForm, preset: MarginPreset): PageSetupForm => ({ ...form, marginPreset: preset, margins: { ...MARGIN_PRESETS[preset] } });

// A typed centimetre value; anything but a finite non-negative number is ignored.
export function withMarginCm(form: PageSetupForm, side: keyof PageMargins, text: string): PageSetupForm {
  const cm = text.trim() === '' ? NaN : Number(text.replace(',', '.'));
  if (!Number.isFinite(cm) || cm < 0) return form;
  return { ...form, marginPreset: 'normal', margins: { ...form.margins, [side]: cmToPoints(cm) } };
}

export function isPresetActive(form: PageSetupForm, preset: MarginPreset): boolean {
  const values = MARGIN_PRESETS[preset];
  return form.marginPreset === preset && (['top', 'right', 'bottom', 'left'] as const).every((side) => form.margins[side] === values[side]);
}

export interface PageSetupSave {
  values: LayoutUpdate;
  insertPageNumber: boolean;
  target: PageNumberTarget;
}

export function pageSetupSave(form: PageSetupForm, section: PageSetupSection): PageSetupSave {
  const start = Number(form.pageNumberStart);
  return {
    values: {
      pageSize: form.pageSize,
      orientation: form.orientation,
      columns: form.columns,
      marginPreset: form.marginPreset,
      margins: { ...form.margins },
      pageNumberStart: Number.isFinite(start) ? Math.max(1, Math.floor(start)) : 1,
      pageNumberFormat: form.pageNumberFormat,
    },
    insertPageNumber: section === 'numbers',
    target: form.target,
  };
}

// The update a page-setup save makes; the target becomes active when the
// page number was inserted.
export function pageSetupUpdate(layout: DocumentLayout, save: PageSetupSave): { update: LayoutUpdate; activeTarget?: PageNumberTarget } {
  if (!save.insertPageNumber) return { update: save.values };
  const texts = { headerText: save.values.headerText ?? layout.headerText, footerText: save.values.footerText ?? layout.footerText };
  return { update: { ...save.values, ...pageNumberUpdate(texts, save.target) }, activeTarget: save.target };
}
