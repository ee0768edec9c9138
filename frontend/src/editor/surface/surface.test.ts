import { Editor } from '@tiptap/core';
import { NodeSelection, TextSelection } from '@tiptap/pm/state';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DocumentLayout } from '../../document/types';
import { editorExtensions } from '../schema';
import { menuContext, menuEntries, runMenuEntry, runWriterAction } from './contextMenu';
import { cursorLineColumn, textCounts } from './editorStats';
import { opensSlashMenu, runSlashCommand, slashMenuEntries, type SlashCommandId } from './slashMenu';
import { chromeTextChange, pageChrome, PX_PER_CM, rulerScales, rulerSegment, surfaceProps } from './surfaceModel';

const letter: DocumentLayout = { pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal' };

let editor: Editor | undefined;
afterEach(() => editor?.destroy());
const open = (content: string | Record<string, unknown>) =>
  (editor = new Editor({ element: document.createElement('div'), extensions: editorExtensions(), content }));

describe('rulers', () => {
  const cm = (n: number) => n * PX_PER_CM;

  it.each([
    // length, margin start, margin end: first and last tick, labels either side of the margin
    ['letter width, normal margins', 816, 96, 96, { first: 96 - cm(2.5), last: 96 + cm(19), labelsBefore: ['1', '2'], labelsAfter: ['1', '19'] }],
    ['margin on a whole centimetre', cm(10), cm(2), cm(2), { first: 0, last: cm(10), labelsBefore: ['1', '2'], labelsAfter: ['1', '8'] }],
    ['no margin', 200, 0, 0, { first: 0, last: cm(5.25), labelsBefore: [], labelsAfter: ['1', '5'] }],
  ])('%s', (_name, length, start, end, want) => {
    const segment = rulerSegment(0, length, start, end);
    expect(segment.ticks[0].at).toBeCloseTo(want.first, 1);
    expect(segment.ticks.at(-1)!.at).toBeCloseTo(want.last, 1);
    expect(segment.ticks.every((t) => t.at >= 0 && t.at <= length + 0.01)).toBe(true);
    const margin = segment.ticks.find((t) => Math.abs(t.at - start) < 0.01)!;
    expect(margin).toEqual({ at: Math.round(start * 100) / 100, size: 'major' });
    const labels = (ticks: typeof segment.ticks) => ticks.filter((t) => t.label).map((t) => t.label);
    const before = labels(segment.ticks.filter((t) => t.at < start)).reverse();
    const after = labels(segment.ticks.filter((t) => t.at > start));
    expect([before[0], before.at(-1)].filter(Boolean)).toEqual(want.labelsBefore);
    expect([after[0], after.at(-1)]).toEqual(want.labelsAfter);
    // Quarter marks between the labels: minor, half, minor.
    const i = segment.ticks.indexOf(margin);
    expect(segment.ticks.slice(i, i + 5).map((t) => t.size)).toEqual(['major', 'minor', 'half', 'minor', 'major']);
    expect(segment).toMatchObject({ marginStart: start, marginEnd: end, length });
  });

  it('puts one left segment per page at the page pitch with the page margins', () => {
    const a4: DocumentLayout = { pageSize: 'a4', orientation: 'landscape', marginPreset: 'narrow' };
    const { top, left } = rulerScales(a4, 3, 'document');
    expect(top).toMatchObject({ offset: 0, length: 1123, marginStart: 48, marginEnd: 48 });
    expect(left.map((s) => [s.offset, s.length, s.marginStart, s.marginEnd])).toEqual([0, 1, 2].map((i) => [i * (794 + 42), 794, 48, 48]));
    expect(rulerScales(letter, 4, 'note').left).toHaveLength(4);
    expect(rulerScales(letter, 1, 'note').top).toMatchObject({ marginStart: 20, marginEnd: 20 });
  });
});

describe('surface attributes', () => {
  it('sizes three letter pages and the note surface', () => {
    const doc = surfaceProps(letter, { pageCount: 3, contentKind: 'document', large: false, chromeTarget: 'footer' });
    expect(doc.attributes).toMatchObject({ 'data-page-count': '3', 'data-page-chrome-editing': 'true', 'data-content-kind': 'document' });
    expect(doc.variables).toMatchObject({ '--surface-height': `${1056 * 3 + 42 * 2}px`, '--content-min-height': `${1056 * 3 + 84 - 192}px`, '--header-preview-top': '29px' });
    const note = surfaceProps(letter, { pageCount: 5, contentKind: 'note', large: false, chromeTarget: null });
    expect(note.attributes['data-page-count']).toBe('1');
    expect(note.variables).toMatchObject({ '--margin-top': '24px', '--margin-left': '20px', '--header-preview-top': '20px' });
    const large = surfaceProps(letter, { pageCount: 9, contentKind: 'document', large: true, chromeTarget: null });
    expect(large.attributes['data-large-document']).toBe('true');
    expect(large.variables['--surface-height']).toBe('1056px');
  });
});

describe('running header and footer', () => {
  const layout = { ...letter, headerText: 'Informe {PAGE}', pageNumberStart: 4, pageNumberFormat: 'upperRoman' };
  it('fills the page number and hides the edited target on page 1', () => {
    const view = pageChrome(layout, 2, null);
    expect(view.map((p) => [p.number, p.header?.text, p.footer])).toEqual([
      [4, 'Informe IV', null],
      [5, 'Informe V', null],
    ]);
    const editing = pageChrome(layout, 2, 'footer');
    expect(editing[0].footer).toBeNull();
    expect(editing[1].footer).toEqual({ text: '[Escriba aquí]', active: true, empty: true });
    expect(editing[1].header).toEqual({ text: 'Informe V', active: false, empty: false });
    expect(pageChrome(layout, 2, 'header')[0].header).toBeNull();
  });

  it('writes the typed text into the matching layout field', () => {
    expect(chromeTextChange('header', 'Hola')).toEqual({ headerText: 'Hola' });
    expect(chromeTextChange('footer', '')).toEqual({ footerText: '' });
  });
});

describe('slash menu', () => {
  it('offers slide entries first in slide views and the page break last elsewhere', () => {
    const ids = (m: Parameters<typeof slashMenuEntries>[0]) => slashMenuEntries(m).map((e) => e.id);
    expect(ids('presentation').slice(0, 3)).toEqual(['slide-title', 'slide-subtitle', 'slide-break']);
    expect(ids('split')).not.toContain('page-break');
    expect(ids('document').at(-1)).toBe('page-break');
    expect(ids('index')).not.toContain('slide-title');
    expect(ids('document')).toHaveLength(8);
  });

  it.each([
    [{ key: '/' }, true],
    [{ key: '/', shiftKey: true }, false],
    [{ key: '/', metaKey: true }, false],
    [{ key: 'a' }, false],
  ])('key %o opens: %s', (key, out) => {
    expect(opensSlashMenu(key)).toBe(out);
  });

  it.each<[SlashCommandId, string[]]>([
    ['heading-2', ['heading', 'paragraph']],
    ['bullet-list', ['bulletList', 'paragraph']],
    ['ordered-list', ['orderedList', 'paragraph']],
    ['table', ['paragraph', 'table', 'paragraph']],
    ['page-break', ['paragraph', 'pageBreak', 'paragraph']],
    ['slide-title', ['paragraph', 'heading', 'paragraph']],
  ])('%s gives %o (the editor keeps a trailing paragraph)', (id, types) => {
    const e = open('<p>Hola</p>');
    e.commands.setTextSelection(5);
    expect(runSlashCommand(e, id)).toBe(true);
    expect(e.getJSON().content!.map((n) => n.type)).toEqual(types);
    if (id === 'table') {
      const table = e.getJSON().content![1];
      expect(table.content).toHaveLength(3);
      expect((table.content![0] as { content: { type: string }[] }).content.map((c) => c.type)).toEqual(['tableHeader', 'tableHeader', 'tableHeader']);
    }
  });
});

describe('context menu', () => {
  const tableWithImage = {
    type: 'doc',
    content: [
      {
        type: 'table',
        content: [{ type: 'tableRow', content: [{ type: 'tableCell', content: [{ type: 'paragraph', content: [{ type: 'inlineImage', attrs: { src: 'a.png', width: 50, height: 40, originalWidthPx: 300, originalHeightPx: 200 } }] }] }] }],
      },
      { type: 'heading', attrs: { level: 1 }, content: [{ type: 'text', text: 'Fin' }] },
    ],
  };

  it('shows table entries in a cell even with an image selected there', () => {
    const e = open(tableWithImage);
    let imagePos = -1;
    e.state.doc.descendants((n, p) => void (n.type.name === 'inlineImage' && (imagePos = p)));
    e.view.dispatch(e.state.tr.setSelection(NodeSelection.create(e.state.doc, imagePos)));
    expect(menuContext(e.state)).toBe('table');
    expect(menuEntries('table', null, false).map((x) => x.label)).toEqual(['Fila', 'Columna', 'Quitar fila', 'Quitar columna', 'Eliminar tabla', 'Salir']);
  });

  it('offers IA only with selected text, and the writer and wrap sub-menus start with Volver', () => {
    expect(menuEntries('text', null, false).map((x) => x.label)).toEqual(['Copiar', 'Cortar', 'Pegar', 'Negrita', 'Cursiva', 'Subrayado']);
    expect(menuEntries('text', null, true).at(-1)?.label).toBe('IA');
    expect(menuEntries('text', 'ai', true).map((x) => x.label)).toEqual([
      'Volver', 'Writer: corregir', 'Writer: mejorar', 'Writer: resumir', 'Writer: más formal', 'Writer: explicar con web', 'Writer: explicar con Vault',
    ]);
    expect(menuEntries('image', 'wrap', false).map((x) => x.label)).toEqual(['Volver', 'En línea', 'Cuadrado', 'Estrecho', 'Transparente', 'Arriba y abajo', 'Detrás del texto', 'Delante del texto']);
  });

  it('runs image entries on the selected image', async () => {
    const e = open({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'inlineImage', attrs: { src: 'a.png', width: 50, height: 40, originalWidthPx: 300, originalHeightPx: 200, alt: 'viejo' } }] }] });
    e.view.dispatch(e.state.tr.setSelection(NodeSelection.create(e.state.doc, 1)));
    expect(menuContext(e.state)).toBe('image');
    const attrs = () => e.state.doc.nodeAt(1)!.attrs;
    await runMenuEntry(e, 'image-front');
    expect(attrs().zIndex).toBe(1000);
    await runMenuEntry(e, 'image-reset-size');
    expect(attrs()).toMatchObject({ width: 300, height: 200, widthPt: 225, heightPt: 150 });
    await runMenuEntry(e, 'image-alt', { prompt: () => null });
    expect(attrs().alt).toBe('viejo');
    await runMenuEntry(e, 'image-alt', { prompt: (msg) => (msg === 'Texto alternativo de la imagen' ? 'nuevo' : null) });
    expect(attrs().alt).toBe('nuevo');
    expect(await runMenuEntry(e, 'image-wrap')).toBe('wrap');
    await runMenuEntry(e, 'wrap-tight');
    expect(attrs()).toMatchObject({ wrap: 'tight', placementKind: 'anchored' });
    expect(e.state.selection).toBeInstanceOf(NodeSelection);
  });

  it('leaves a table into a new paragraph when the next block is not one', async () => {
    const e = open(tableWithImage);
    e.commands.setTextSelection(4);
    await runMenuEntry(e, 'table-exit');
    expect(e.getJSON().content!.map((n) => n.type)).toEqual(['table', 'paragraph', 'heading', 'paragraph']);
    expect(e.state.selection.$from.parent.type.name).toBe('paragraph');
  });

  it('copies the selected text and cuts it', async () => {
    const e = open('<p>uno dos</p><p>tres</p>');
    e.view.dispatch(e.state.tr.setSelection(TextSelection.create(e.state.doc, 5, 14)));
    const writeText = vi.fn(async () => {});
    await runMenuEntry(e, 'cut', { clipboard: { writeText, readText: async () => '' } });
    expect(writeText).toHaveBeenCalledWith('dos\ntres');
    expect(e.state.doc.textContent).toBe('uno ');
  });
});

describe('writer actions', () => {
  const run = async (remembered: { from: number; to: number } | null, request: () => Promise<{ applied: boolean; reason?: string }>, text = 'Hola mundo') => {
    const e = open({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] });
    const feedback: string[] = [];
    await runWriterAction({ editor: e, remembered, kind: 'summary', title: 'T', mode: 'document', request, feedback: (t) => feedback.push(t) });
    return feedback;
  };
  it.each([
    [null, async () => ({ applied: true }), ['Selecciona texto antes de usar IA.']],
    [{ from: 1, to: 5 }, async () => ({ applied: true }), ['Writer: resumir…', 'Writer: resumir aplicado.']],
    [{ from: 1, to: 5 }, async () => ({ applied: false }), ['Writer: resumir…', 'Writer: no se pudo aplicar el cambio: sin detalle.']],
    [{ from: 1, to: 5 }, async () => Promise.reject(new Error('')), ['Writer: resumir…', 'Writer: no se pudo completar la edición.']],
    [{ from: 1, to: 5 }, async () => Promise.reject(new Error('sin red')), ['Writer: resumir…', 'Writer: sin red.']],
  ])('selection %o', async (remembered, request, out) => {
    expect(await run(remembered, request)).toEqual(out);
  });
  it('reports a selection that became blank', async () => {
    expect(await run({ from: 1, to: 3 }, async () => ({ applied: true }), '  x')).toEqual(['La selección ya no contiene texto.']);
  });
});

describe('statistics', () => {
  it.each([
    ['', { words: 0, lines: 0, characters: 0 }],
    ['uno  dos\ntrés', { words: 3, lines: 2, characters: 13 }],
    ['😀 a', { words: 2, lines: 1, characters: 3 }],
  ])('counts %j', (text, out) => {
    expect(textCounts(text)).toEqual(out);
  });
  it('gives line and column from the text before the caret', () => {
    expect(cursorLineColumn('ab\ncde')).toEqual({ line: 2, column: 4 });
    expect(cursorLineColumn('')).toEqual({ line: 1, column: 1 });
  });
});
