import { describe, expect, it } from 'vitest';
import { layoutConfig, paperSize } from '../../document/pageGeometry';
import type { DocumentLayout } from '../../document/types';
import {
  applyLayoutUpdate,
  cmToPoints,
  isPresetActive,
  pageNumberTarget,
  pageSetupForm,
  pageSetupSave,
  pageSetupUpdate,
  pointsToCm,
  withMarginCm,
  withPreset,
} from './pageSetup';

const layout: DocumentLayout = { pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal', columns: 2, margins: { top: 10, right: 10, bottom: 10, left: 10 }, pageNumberStart: 3, pageNumberFormat: 'lowerRoman' };

describe('layout updates', () => {
  it.each([
    ['accepted size and orientation', { pageSize: 'a4', orientation: 'landscape' }, { pageSize: 'a4', orientation: 'landscape' }],
    ['unknown values keep the current ones', { pageSize: 'tabloid', orientation: 'sideways', columns: 4, pageNumberFormat: 'alpha' }, { pageSize: 'letter', orientation: 'portrait', columns: 2, pageNumberFormat: 'lowerRoman' }],
    ['a preset alone drops the margins', { marginPreset: 'wide' }, { marginPreset: 'wide', margins: undefined }],
    ['an unknown preset keeps the margins', { marginPreset: 'huge' }, { marginPreset: 'normal', margins: layout.margins }],
    ['given margins win', { marginPreset: 'narrow', margins: { top: 1, right: 2, bottom: 3, left: 4 } }, { marginPreset: 'narrow', margins: { top: 1, right: 2, bottom: 3, left: 4 } }],
    ['numbering start is floored, at least 1', { pageNumberStart: 0.7 }, { pageNumberStart: 1 }],
    ['numbering start 4.9', { pageNumberStart: 4.9 }, { pageNumberStart: 4 }],
    ['header and footer texts', { headerText: 'A', footerText: '' }, { headerText: 'A', footerText: '' }],
  ])('%s', (_name, update, expected) => {
    const next = applyLayoutUpdate(layout, update);
    for (const [key, value] of Object.entries(expected)) expect(next[key as keyof DocumentLayout]).toEqual(value);
  });

  it('fills defaults for a layout without columns or numbering', () => {
    expect(applyLayoutUpdate({ pageSize: 'legal', orientation: 'portrait', marginPreset: 'narrow' }, {})).toEqual({
      pageSize: 'legal', orientation: 'portrait', marginPreset: 'narrow', columns: 1, pageNumberStart: 1, pageNumberFormat: 'decimal',
    });
  });
});

describe('paper and margins', () => {
  it.each([
    ['letter', 'portrait', 816, 1056],
    ['a4', 'portrait', 794, 1123],
    ['legal', 'landscape', 1344, 816],
  ])('%s %s is %d × %d px', (pageSize, orientation, width, height) => {
    expect(paperSize({ pageSize, orientation })).toMatchObject({ width, height });
  });

  it.each([
    [72, 96],
    [36, 48],
    [54, 72],
  ])('%d pt margins are %d px', (pt, px) => {
    expect(layoutConfig({ pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal', margins: { top: pt, right: pt, bottom: pt, left: pt } }).margins.top).toBe(px);
  });

  it.each([
    [72, '2.54'],
    [36, '1.27'],
    [54, '1.91'],
    [144, '5.08'],
  ])('%d pt shows %s cm', (pt, cm) => expect(pointsToCm(pt)).toBe(cm));

  it('typing 2 cm stores 56.69 pt and switches the preset to normal', () => {
    const form = withMarginCm(withPreset(pageSetupForm(layout), 'wide'), 'top', '2');
    expect(form.margins.top).toBe(56.69);
    expect(form.marginPreset).toBe('normal');
    expect(cmToPoints(2.54)).toBe(72);
  });

  it.each(['-1', 'abc', '', 'Infinity'])('ignores the typed value %j', (text) => {
    const form = pageSetupForm(layout);
    expect(withMarginCm(form, 'left', text)).toBe(form);
  });

  it('choosing "Ancho" stores wide and 72/144/72/144 pt', () => {
    const form = withPreset(pageSetupForm(layout), 'wide');
    expect(isPresetActive(form, 'wide')).toBe(true);
    const { update } = pageSetupUpdate(layout, pageSetupSave(form, 'margins'));
    expect(applyLayoutUpdate(layout, update)).toMatchObject({ marginPreset: 'wide', margins: { top: 72, right: 144, bottom: 72, left: 144 } });
    expect(isPresetActive(withMarginCm(form, 'top', '3'), 'normal')).toBe(false);
  });
});

describe('page numbers', () => {
  it.each([
    [{ footerText: 'p {PAGE}', headerText: '{PAGE}' }, 'footer'],
    [{ headerText: 'Cap. {PAGE}' }, 'header'],
    [{ headerText: 'x', footerText: 'y' }, 'footer'],
  ] as const)('target of %j is %s', (texts, target) => expect(pageNumberTarget(texts)).toBe(target));

  it.each([
    ['', '{PAGE}'],
    ['  Informe  ', 'Informe {PAGE}'],
    ['Página {PAGE}', 'Página {PAGE}'],
  ])('applying from numbering with header %j gives %j', (headerText, expected) => {
    const start = { ...layout, headerText };
    const form = { ...pageSetupForm(start), target: 'header' as const };
    const { update, activeTarget } = pageSetupUpdate(start, pageSetupSave(form, 'numbers'));
    expect(update.headerText).toBe(expected);
    expect(activeTarget).toBe('header');
  });

  it('outside the numbering section no placeholder is inserted', () => {
    const { update, activeTarget } = pageSetupUpdate(layout, pageSetupSave(pageSetupForm(layout), 'page'));
    expect(update.footerText).toBeUndefined();
    expect(activeTarget).toBeUndefined();
  });

  it('a start that is not a number saves 1', () => {
    expect(pageSetupSave({ ...pageSetupForm(layout), pageNumberStart: NaN }, 'numbers').values.pageNumberStart).toBe(1);
  });
});
