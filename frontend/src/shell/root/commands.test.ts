import { describe, expect, it } from 'vitest';
import { menuCommand, shortcutCommand, type CommandContext, type KeyPress } from './commands';

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({ key, metaKey: true, ctrlKey: false, shiftKey: false, altKey: false, ...mods });
const doc: CommandContext = { kind: 'document', editorShown: true, viewMode: 'document', inPresentationPane: false };
const sheet: CommandContext = { ...doc, kind: 'spreadsheet' };
const diagram: CommandContext = { ...doc, kind: 'diagram' };
const pane: CommandContext = { ...doc, kind: 'presentation', viewMode: 'presentation', inPresentationPane: true };

describe('shortcutCommand', () => {
  it.each([
    ['S saves native', press('s'), doc, { type: 'save', format: 'native' }],
    ['Shift+S saves as Word', press('S', { shiftKey: true }), doc, { type: 'save', format: 'docx-as' }],
    ['Shift+S in a sheet saves as native', press('S', { shiftKey: true }), sheet, { type: 'save', format: 'native-as' }],
    ['Shift+S in a diagram saves as native', press('S', { shiftKey: true }), diagram, { type: 'save', format: 'native-as' }],
    ['N makes a document', press('n'), doc, { type: 'new', kind: 'document' }],
    ['N in a sheet makes a sheet', press('n'), sheet, { type: 'new', kind: 'spreadsheet' }],
    ['O opens', press('o', { metaKey: false, ctrlKey: true }), doc, { type: 'open' }],
    ['F finds', press('f'), doc, { type: 'find' }],
    ['F in a sheet asks the sheet', press('f'), sheet, { type: 'spreadsheet-find' }],
    ['Shift+F is left alone', press('F', { shiftKey: true }), doc, null],
    ['H replaces', press('h'), doc, { type: 'replace' }],
    ['H in a sheet is not available', press('h'), sheet, { type: 'not-available' }],
    ['P exports PDF', press('p'), doc, { type: 'save', format: 'pdf' }],
    ['Shift+P exports PowerPoint', press('P', { shiftKey: true }), doc, { type: 'save', format: 'pptx-as' }],
    ['P in a sheet exports nothing', press('p'), sheet, { type: 'not-available' }],
    ['P in a diagram exports the diagram as PDF', press('p', { metaKey: false, ctrlKey: true }), diagram, { type: 'diagram-export', format: 'pdf' }],
    ['R toggles rulers in the editor', press('r'), doc, { type: 'toggle-rulers' }],
    ['R elsewhere is left alone', press('r'), { ...doc, editorShown: false }, null],
    ['Z in the slide pane undoes slides', press('z'), pane, { type: 'slide-undo' }],
    ['Shift+Z in the slide pane redoes', press('Z', { shiftKey: true }), pane, { type: 'slide-redo' }],
    ['Y in the slide pane redoes', press('y'), pane, { type: 'slide-redo' }],
    ['Option+Y is not a redo', press('y', { altKey: true }), pane, null],
    ['Z outside the pane stays with the editor', press('z'), { ...pane, inPresentationPane: false }, null],
    ['Z in the pane of the document view stays with the editor', press('z'), { ...pane, viewMode: 'document' as const }, null],
    ['a key without Command or Control', press('s', { metaKey: false }), doc, null],
  ])('%s', (_name, key, context, expected) => {
    expect(shortcutCommand(key, context)).toEqual(expected);
  });
});

describe('menuCommand', () => {
  it.each([
    ['new-document', { type: 'new', kind: 'document' }],
    ['open-document', { type: 'open' }],
    ['save', { type: 'save', format: 'native' }],
    ['save-as', { type: 'save', format: 'native-as' }],
    ['export-pdf', { type: 'save', format: 'pdf' }],
    ['export-docx', { type: 'save', format: 'docx-as' }],
    ['export-pptx', { type: 'save', format: 'pptx-as' }],
    ['convert-to-presentation', { type: 'convert-to-presentation' }],
    ['present', { type: 'present' }],
    ['page-setup', { type: 'page-setup' }],
    ['home', { type: 'home' }],
    ['find', { type: 'find' }],
    ['replace', { type: 'replace' }],
    ['toggle-rulers', { type: 'toggle-rulers' }],
    ['keyboard-shortcuts', { type: 'keyboard-shortcuts' }],
    ['check-updates', { type: 'check-updates' }],
    ['unknown', null],
    ['toString', null],
  ])('%s', (id, expected) => {
    expect(menuCommand(id, 'document')).toEqual(expected);
  });

  it('find in a spreadsheet goes to the sheet, PDF in a diagram to the diagram; non-text ids are ignored', () => {
    expect(menuCommand('find', 'spreadsheet')).toEqual({ type: 'spreadsheet-find' });
    expect(menuCommand('export-pdf', 'diagram')).toEqual({ type: 'diagram-export', format: 'pdf' });
    expect(menuCommand(42, 'document')).toBeNull();
  });
});
