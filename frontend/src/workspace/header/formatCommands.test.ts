import { Editor } from '@tiptap/core';
import { NodeSelection, TextSelection } from '@tiptap/pm/state';
import { afterEach, describe, expect, it } from 'vitest';
import { editorExtensions } from '../../editor/schema';
import { readActiveFormatting } from './activeFormatting';
import { normalizeFontSize, runRibbonCommand, steppedFontSize, type RibbonCommand, type SlideFormatting } from './formatCommands';
import { ribbonTabs, saveMenuEntries, saveMenuEyebrow, shownRibbonTab } from './ribbonOptions';

let editor: Editor | undefined;
afterEach(() => {
  editor?.destroy();
  editor = undefined;
});

function makeEditor(html: string): Editor {
  editor = new Editor({ extensions: editorExtensions(), content: html });
  return editor;
}

// Selects the whole text of the first text block.
function selectFirstBlock(e: Editor) {
  const end = e.state.doc.firstChild!.content.size + 1;
  e.view.dispatch(e.state.tr.setSelection(TextSelection.create(e.state.doc, 1, end)));
}

const VALUES = { fontFamily: 'Nunito Sans', fontSize: '12px', color: '#1f1f1f' };
const doc = { view: 'document' as const };

describe('font sizes', () => {
  it.each([
    ['14px', 'grow', '16px'],
    ['15px', 'grow', '16px'],
    ['240px', 'grow', '240px'],
    ['300px', 'grow', '375px'],
    ['14px', 'shrink', '12px'],
    ['15px', 'shrink', '14px'],
    ['10px', 'shrink', '10px'],
    ['8px', 'shrink', '6px'],
    ['1px', 'shrink', '1px'],
    ['300px', 'shrink', '240px'],
  ] as const)('%s %s gives %s', (from, direction, to) => {
    expect(steppedFontSize(from, direction)).toBe(to);
  });

  it.each([
    ['13', '13px'],
    [' 13.5 ', '13.5px'],
    ['1.2em', '1.2em'],
    ['18px', '18px'],
  ])('a typed %j becomes %j', (typed, size) => {
    expect(normalizeFontSize(typed)).toBe(size);
  });
});

describe('ribbon commands on the editor', () => {
  // Each case: the command on the whole first paragraph, and what the editor's HTML then holds.
  it.each<[string, RibbonCommand, RegExp]>([
    ['bold', { type: 'mark', mark: 'bold' }, /<strong>Hola mundo<\/strong>/],
    ['italic', { type: 'mark', mark: 'italic' }, /<em>Hola mundo<\/em>/],
    ['underline', { type: 'mark', mark: 'underline' }, /<u>Hola mundo<\/u>/],
    ['strike', { type: 'mark', mark: 'strike' }, /<s>Hola mundo<\/s>/],
    ['size', { type: 'fontSize', value: '20' }, /font-size: 20px/],
    ['family', { type: 'fontFamily', value: 'Georgia' }, /font-family: Georgia/],
    ['colour', { type: 'color', value: '#c00000' }, /color: (#c00000|rgb\(192, 0, 0\))/],
    ['highlight', { type: 'highlight', value: '#fde68a' }, /<mark data-color="#fde68a"/],
    ['heading 2', { type: 'blockType', value: 'heading2' }, /<h2[^>]*>Hola mundo<\/h2>/],
    ['bullet list', { type: 'blockType', value: 'bulletList' }, /<ul><li[^>]*><p[^>]*>Hola mundo/],
    ['numbered list', { type: 'blockType', value: 'orderedList' }, /<ol><li/],
    ['multilevel outside a list numbers it', { type: 'increaseListLevel' }, /<ol><li/],
    ['centre', { type: 'align', value: 'center' }, /text-align: center/],
    ['line height', { type: 'lineHeight', value: '1.5' }, /line-height: 1.5/],
    ['indent', { type: 'indent' }, /margin-left: 24px/],
    ['upper case', { type: 'case', mode: 'upper' }, /HOLA MUNDO/],
    ['page break', { type: 'pageBreak' }, /data-page-break="true"/],
    ['rule', { type: 'rule' }, /<hr>/],
    ['table', { type: 'table' }, /<table/],
  ])('%s', (_name, command, expected) => {
    const e = makeEditor('<p>Hola mundo</p>');
    selectFirstBlock(e);
    runRibbonCommand({ ...doc, editor: e }, VALUES, command);
    expect(e.getHTML()).toMatch(expected);
  });

  it('inserts a 3 × 3 table with a header row, and its row and column operations work inside it', () => {
    const e = makeEditor('<p>x</p>');
    runRibbonCommand({ ...doc, editor: e }, VALUES, { type: 'table' });
    const counts = () => {
      const html = e.getHTML();
      return { rows: (html.match(/<tr/g) ?? []).length, headers: (html.match(/<th/g) ?? []).length, cells: (html.match(/<t[dh][ >]/g) ?? []).length };
    };
    expect(counts()).toEqual({ rows: 3, headers: 3, cells: 9 });
    expect(readActiveFormatting(e).inTable).toBe(true);
    runRibbonCommand({ ...doc, editor: e }, VALUES, { type: 'addRow' });
    runRibbonCommand({ ...doc, editor: e }, VALUES, { type: 'addColumn' });
    expect(counts().cells).toBe(16);
    runRibbonCommand({ ...doc, editor: e }, VALUES, { type: 'deleteColumn' });
    runRibbonCommand({ ...doc, editor: e }, VALUES, { type: 'deleteRow' });
    expect(counts().cells).toBe(9);
    runRibbonCommand({ ...doc, editor: e }, VALUES, { type: 'deleteTable' });
    expect(e.getHTML()).not.toMatch(/<table/);
  });

  it('removes a two-level list to plain paragraphs, and leaves list levels with the level buttons', () => {
    const e = makeEditor('<ul><li><p>uno</p></li><li><p>dos</p></li></ul>');
    e.commands.setTextSelection(8);
    runRibbonCommand({ ...doc, editor: e }, VALUES, { type: 'increaseListLevel' });
    expect(e.getHTML()).toMatch(/<li[^>]*><p[^>]*>uno<\/p><ul>/);
    runRibbonCommand({ ...doc, editor: e }, VALUES, { type: 'removeList' });
    expect(e.getHTML()).toMatch(/<\/ul><p[^>]*>dos<\/p>/);
    e.commands.setTextSelection(4);
    runRibbonCommand({ ...doc, editor: e }, VALUES, { type: 'decreaseListLevel' });
    expect(e.getHTML()).not.toMatch(/<ul>/);
  });

  it('grows from the selection\'s own size and makes it the current size', () => {
    const e = makeEditor('<p><span style="font-size: 15px">Hola</span></p>');
    selectFirstBlock(e);
    const values = runRibbonCommand({ ...doc, editor: e }, VALUES, { type: 'grow' });
    expect(values.fontSize).toBe('16px');
    expect(e.getHTML()).toMatch(/font-size: 16px/);
  });

  it('inserts the date and time in Spanish', () => {
    const e = makeEditor('<p></p>');
    runRibbonCommand({ ...doc, editor: e }, VALUES, { type: 'dateTime', now: new Date(2026, 11, 15, 9, 5) });
    expect(e.getText()).toMatch(/15 de diciembre de 2026.*9:05/);
  });

  it('inserts a picture inline with its name as alt text and its natural size', () => {
    const e = makeEditor('<p>x</p>');
    runRibbonCommand({ ...doc, editor: e }, VALUES, { type: 'image', src: 'data:image/png;base64,AAAA', alt: 'foto.png', width: 40, height: 20 });
    const image = e.getJSON().content![0].content!.find((n) => n.type === 'inlineImage') as { attrs?: Record<string, unknown> };
    expect(image.attrs).toMatchObject({ src: 'data:image/png;base64,AAAA', alt: 'foto.png', width: 40, height: 20, wrap: 'inline' });
  });

  it('changes the selected picture\'s wrap and reports it as active', () => {
    const e = makeEditor('<p>x</p>');
    runRibbonCommand({ ...doc, editor: e }, VALUES, { type: 'image', src: 'data:image/png;base64,AAAA', alt: 'a' });
    let at = -1;
    e.state.doc.descendants((node, pos) => {
      if (node.type.name === 'inlineImage') at = pos;
    });
    e.view.dispatch(e.state.tr.setSelection(NodeSelection.create(e.state.doc, at)));
    expect(readActiveFormatting(e).image).toMatchObject({ wrap: 'inline', inSelection: true });
    runRibbonCommand({ ...doc, editor: e }, VALUES, { type: 'wrap', wrap: 'square' });
    expect(readActiveFormatting(e).image?.wrap).toBe('square');
  });
});

describe('active formatting', () => {
  it('follows the selection and the layout, with undo after a change', () => {
    const e = makeEditor('<p style="text-align: center; margin-left: 48px; line-height: 2"><strong><span style="color: #ff0000; font-size: 18px">Hola</span></strong></p>');
    selectFirstBlock(e);
    const layout = { pageSize: 'a4', orientation: 'landscape', marginPreset: 'wide', columns: 2 } as never;
    expect(readActiveFormatting(e, layout)).toMatchObject({
      bold: true,
      italic: false,
      color: '#ff0000',
      fontSize: '18px',
      hasSelection: true,
      textAlign: 'center',
      indent: 2,
      lineHeight: '2',
      inTable: false,
      page: { size: 'a4', orientation: 'landscape', marginPreset: 'wide', columns: 2 },
      canUndo: false,
    });
    runRibbonCommand({ ...doc, editor: e }, VALUES, { type: 'mark', mark: 'italic' });
    expect(readActiveFormatting(e)).toMatchObject({ italic: true, canUndo: true });
  });

  it('has the defaults without an editor', () => {
    expect(readActiveFormatting(null)).toMatchObject({ bold: false, indent: 0, color: null, page: { size: 'letter', orientation: 'portrait', marginPreset: 'normal', columns: 1 } });
  });
});

describe('routing in the presentation views', () => {
  function slideTarget(applies: boolean) {
    const calls: string[] = [];
    const slides: SlideFormatting = {
      toggleMark: (mark) => (calls.push(`mark:${mark}`), applies),
      setTextCase: (mode) => (calls.push(`case:${mode}`), applies),
      setAlignment: (value) => (calls.push(`align:${value}`), applies),
      setLineHeight: (value) => (calls.push(`line:${value}`), applies),
      setFontFamily: (value) => (calls.push(`family:${value}`), applies),
      setFontSize: (value) => (calls.push(`size:${value}`), applies),
      setColor: (value) => (calls.push(`color:${value}`), applies),
      selectedFontSize: () => (applies ? '20px' : null),
    };
    return { slides, calls };
  }

  it('gives bold to the selected slide block and leaves the editor alone', () => {
    const e = makeEditor('<p>Hola</p>');
    selectFirstBlock(e);
    const { slides, calls } = slideTarget(true);
    runRibbonCommand({ view: 'presentation', editor: e, slides }, VALUES, { type: 'mark', mark: 'bold' });
    expect(calls).toEqual(['mark:bold']);
    expect(e.getHTML()).not.toMatch(/strong/);
  });

  it('falls back to the editor when no slide block takes the mark', () => {
    const e = makeEditor('<p>Hola</p>');
    selectFirstBlock(e);
    const { slides } = slideTarget(false);
    runRibbonCommand({ view: 'split', editor: e, slides }, VALUES, { type: 'mark', mark: 'bold' });
    expect(e.getHTML()).toMatch(/<strong>Hola<\/strong>/);
  });

  it('sends sizes to the slides only, growing from the selected block\'s size', () => {
    const e = makeEditor('<p>Hola</p>');
    selectFirstBlock(e);
    const { slides, calls } = slideTarget(true);
    const values = runRibbonCommand({ view: 'presentation', editor: e, slides }, VALUES, { type: 'grow' });
    expect(values.fontSize).toBe('24px');
    runRibbonCommand({ view: 'presentation', editor: e, slides }, VALUES, { type: 'fontSize', value: '30' });
    expect(calls).toEqual(['size:24px', 'size:30px']);
    expect(e.getHTML()).not.toMatch(/font-size/);
  });

  it('only changes the current values in the index view', () => {
    const e = makeEditor('<p>Hola</p>');
    selectFirstBlock(e);
    const values = runRibbonCommand({ view: 'index', editor: e }, VALUES, { type: 'fontFamily', value: 'Georgia' });
    expect(values.fontFamily).toBe('Georgia');
    expect(e.getHTML()).not.toMatch(/font-family/);
  });
});

describe('header options', () => {
  it.each([
    ['document', 'document', ['inicio', 'insertar', 'disposicion']],
    ['note', 'document', ['inicio', 'insertar']],
    ['document', 'presentation', ['inicio', 'insertar', 'diseno']],
    ['document', 'split', ['inicio', 'insertar', 'diseno']],
    ['document', 'index', ['inicio', 'insertar', 'disposicion']],
  ] as const)('a %s in the %s view offers %j', (kind, view, tabs) => {
    expect(ribbonTabs(kind, view).map((tab) => tab.id)).toEqual(tabs);
  });

  it('falls back to Inicio when the chosen tab is not offered', () => {
    expect(shownRibbonTab('disposicion', 'note', 'document')).toBe('inicio');
    expect(shownRibbonTab('diseno', 'document', 'document')).toBe('inicio');
    expect(shownRibbonTab('disposicion', 'document', 'document')).toBe('disposicion');
  });

  it.each([
    ['document', 'document', ['native', 'native-as', 'docx-as', 'pdf'], 'Guardar y exportar'],
    ['note', 'document', ['native', 'native-as', 'markdown-as', 'docx-as', 'pdf'], 'Guardar y exportar'],
    ['document', 'presentation', ['native', 'native-as', 'pptx-as', 'pdf'], 'Exportar presentación'],
    ['document', 'split', ['native', 'native-as', 'pptx-as', 'pdf'], 'Exportar presentación'],
  ] as const)('the save menu of a %s in the %s view', (kind, view, formats, eyebrow) => {
    expect(saveMenuEntries(kind, view).map((entry) => entry.format)).toEqual(formats);
    expect(saveMenuEyebrow(view)).toBe(eyebrow);
  });
});
