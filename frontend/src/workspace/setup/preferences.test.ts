import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../../platform/testHarness';
import {
  DEFAULT_FONTS,
  THEME_KEY,
  loadFontList,
  pageIndicator,
  readShowRulers,
  readTheme,
  selectionSummary,
  stepZoom,
  statusTooltip,
  writeTheme,
} from './preferences';

describe('theme', () => {
  it.each([
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['blue', false, 'light'],
    ['blue', true, 'dark'],
    [undefined, undefined, 'dark'],
    ['', false, 'light'],
  ] as const)('stored %j with system dark %j reads %s', (stored, dark, theme) => {
    const storage = new MemoryStorage(stored === undefined ? {} : { [THEME_KEY]: stored });
    expect(readTheme(storage, () => dark)).toBe(theme);
  });

  it('writing stores it and marks the root element', () => {
    const storage = new MemoryStorage();
    const root = document.createElement('html');
    writeTheme('dark', storage, root);
    expect(storage.getItem(THEME_KEY)).toBe('dark');
    expect(root.getAttribute('data-theme')).toBe('dark');
  });

  it('a storage that throws reads as the system choice', () => {
    const broken = { getItem: () => { throw new Error('blocked'); }, setItem: () => { throw new Error('blocked'); } };
    expect(readTheme(broken, () => false)).toBe('light');
    expect(() => writeTheme('light', broken)).not.toThrow();
  });
});

describe('other preferences', () => {
  it.each([
    ['true', true],
    ['TRUE', false],
    ['1', false],
  ])('rulers stored %j read %s', (stored, on) => expect(readShowRulers(new MemoryStorage({ 'nuvra-show-rulers': stored }))).toBe(on));

});

describe('fonts', () => {
  it('the default family comes first, once', async () => {
    const result = await loadFontList({ listInstalledFonts: async () => ['Arial', 'nunito sans', 'DejaVu Sans'] });
    expect(result).toEqual({ fonts: ['Nunito Sans', 'Arial', 'DejaVu Sans'], status: 'Tipografías cargadas: 3' });
  });

  it.each([
    [new Error('sin fuentes'), 'sin fuentes'],
    [new Error(''), 'No se pudieron cargar las tipografías del sistema.'],
  ])('a failure keeps the default list', async (error, status) => {
    const result = await loadFontList({ listInstalledFonts: async () => Promise.reject(error) });
    expect(result).toEqual({ fonts: DEFAULT_FONTS, status });
  });
});

describe('status bar', () => {
  it.each([
    [1, 1, 1, 'Página 1 de 1'],
    [5, 2, 3, 'Página 6 de 7'],
    [1, 4, 3, 'Página 4 de 4'],
  ])('start %d, page %d of %d reads %s', (start, current, count, label) => expect(pageIndicator(start, current, count).label).toBe(label));
  it('reads the last page as "…" while the count is not known', () => expect(pageIndicator(5, 2, 1, true).label).toBe('Página 6 de …'));

  it.each([
    [1, 0.1, 1.1],
    [0.55, -0.1, 0.5],
    [0.5, -0.1, 0.5],
    [1.95, 0.1, 2],
    [0.7, 0.1, 0.8],
  ])('zoom %d by %d is %d', (zoom, delta, next) => expect(stepZoom(zoom, delta)).toBe(next));

  it.each([
    [1, 1, '1 palabra, 1 carácter'],
    [2, 10, '2 palabras, 10 caracteres'],
  ])('selection of %d words and %d characters', (w, c, text) => expect(selectionSummary(w, c)).toBe(text));

  it.each([
    ['/a.nuvradoc', true, 'Última ruta: /a.nuvradoc'],
    ['', true, 'Todavía no has guardado un archivo.'],
  ])('tooltip for %j', (path, ready, text) => expect(statusTooltip(path, ready)).toBe(text));
});
