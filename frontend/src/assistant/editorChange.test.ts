import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { newDocument } from '../document/nativeDocument';
import { editorExtensions } from '../editor/schema';
import { applyActionToEditor } from './editorChange';
import { DOCUMENT_OPTIONS, NOTE_OPTIONS, modeLabel, type ApplyOptions, type DocumentAction } from './types';

const START = '<p data-block-id="p1">Uno dos tres</p><p data-block-id="p2">Cuatro</p>';
// "dos" sits at positions 5..8 of the first paragraph.
const DOS = { from: 5, to: 8, text: 'dos' };

let editor: Editor | undefined;
afterEach(() => {
  editor?.destroy();
  editor = undefined;
});

function makeEditor(content = START, selection?: { from: number; to: number }): Editor {
  editor = new Editor({ extensions: editorExtensions(), content });
  if (selection) editor.commands.setTextSelection(selection);
  return editor;
}

const texts = (e: Editor) => {
  const out: string[] = [];
  e.state.doc.forEach((node) => out.push(node.textContent));
  return out;
};
const blockIds = (e: Editor) => {
  const out: string[] = [];
  e.state.doc.descendants((node) => {
    if (node.attrs.blockId) out.push(node.attrs.blockId as string);
  });
  return out;
};

describe('editor change by mode and target', () => {
  const at = (sourceSelection: ApplyOptions['sourceSelection']): ApplyOptions => ({ ...DOCUMENT_OPTIONS, sourceSelection });
  it.each<[string, string | undefined, DocumentAction, ApplyOptions, { from: number; to: number } | undefined, boolean, string, string[]]>([
    ['answer never touches the text', START, { mode: 'answer', content: 'hola' }, DOCUMENT_OPTIONS, undefined, true, 'respuesta conversacional', ['Uno dos tres', 'Cuatro']],
    ['replace the captured words', START, { mode: 'replaceSelection', content: '<p>DOS</p>' }, at(DOS), undefined, true, 'seleccion reemplazada', ['Uno DOS tres', 'Cuatro']],
    ['replace the live selection', START, { mode: 'replaceSelection', content: 'seis' }, DOCUMENT_OPTIONS, { from: 1, to: 4 }, true, 'seleccion reemplazada', ['seis dos tres', 'Cuatro']],
    ['replace without selection', START, { mode: 'replaceSelection', content: 'x' }, DOCUMENT_OPTIONS, { from: 3, to: 3 }, false, 'no hay seleccion activa para reemplazar', ['Uno dos tres', 'Cuatro']],
    ['replace with blank content', START, { mode: 'replaceSelection', content: '  ' }, at(DOS), undefined, false, 'el patch no incluye contenido', ['Uno dos tres', 'Cuatro']],
    ['insert after the selection', START, { mode: 'insertAfterSelection', content: '<p>Nuevo</p>' }, DOCUMENT_OPTIONS, { from: 15, to: 21 }, true, 'contenido insertado', ['Uno dos tres', 'Cuatro', 'Nuevo']],
    ['insert at a cursor ending a block', START, { mode: 'insertAfterSelection', content: '<h2>Medio</h2>' }, DOCUMENT_OPTIONS, { from: 13, to: 13 }, true, 'contenido insertado', ['Uno dos tres', 'Medio', 'Cuatro']],
    ['insert at a cursor inside a block', START, { mode: 'insertAfterSelection', content: '<p>Medio</p>' }, DOCUMENT_OPTIONS, { from: 4, to: 4 }, true, 'contenido insertado', ['Uno', 'Medio', ' dos tres', 'Cuatro']],
    ['insert into an empty document', '<p></p>', { mode: 'insertAfterSelection', content: '<p>a</p><p>b</p>' }, DOCUMENT_OPTIONS, undefined, true, 'contenido insertado', ['a', 'b']],
    ['insert blank content', START, { mode: 'insertAfterSelection', content: '' }, DOCUMENT_OPTIONS, undefined, false, 'el patch no incluye contenido', ['Uno dos tres', 'Cuatro']],
    ['replace the document', START, { mode: 'replaceDocument', content: '<h1>T</h1><p>cuerpo</p>' }, DOCUMENT_OPTIONS, undefined, true, 'documento reemplazado', ['T', 'cuerpo']],
    ['replace an empty document', '<p></p>', { mode: 'replaceDocument', content: 'solo texto' }, DOCUMENT_OPTIONS, undefined, true, 'documento reemplazado', ['solo texto']],
    ['delete the captured words', START, { mode: 'deleteSelection', content: '' }, at(DOS), undefined, true, 'seleccion borrada', ['Uno  tres', 'Cuatro']],
    ['delete without selection', START, { mode: 'deleteSelection', content: '' }, DOCUMENT_OPTIONS, undefined, false, 'no hay seleccion activa para borrar', ['Uno dos tres', 'Cuatro']],
    ['an unknown mode', START, { mode: 'rewrite', content: 'x' }, DOCUMENT_OPTIONS, undefined, false, 'modo no soportado: rewrite', ['Uno dos tres', 'Cuatro']],
    ['a selection whose words changed', START, { mode: 'replaceSelection', content: 'x' }, at({ ...DOS, text: 'tres' }), undefined, false, 'el texto seleccionado cambió; vuelve a seleccionarlo y genera la corrección otra vez', ['Uno dos tres', 'Cuatro']],
    ['a selection beyond the end', START, { mode: 'deleteSelection', content: '' }, at({ from: 5, to: 400, text: 'dos' }), undefined, false, 'la selección original ya no existe en el documento', ['Uno dos tres', 'Cuatro']],
    ['an empty captured range', START, { mode: 'insertAfterSelection', content: 'x' }, at({ from: 5, to: 5, text: '' }), undefined, false, 'la selección original ya no existe en el documento', ['Uno dos tres', 'Cuatro']],
  ])('%s', (_name, content, action, options, selection, okExpected, reason, expected) => {
    const e = makeEditor(content, selection);
    expect(applyActionToEditor(e, action, options)).toEqual({ ok: okExpected, reason });
    expect(texts(e)).toEqual(expected);
  });

  it('inserts Markdown in note mode as blocks, with no page break', () => {
    const e = makeEditor('<p>Apunte</p>', { from: 7, to: 7 });
    const result = applyActionToEditor(e, { mode: 'insertAfterSelection', content: '## Tema\n\n<div data-page-break="true"></div>\n\n- punto' }, NOTE_OPTIONS);
    expect(result.ok).toBe(true);
    const types: string[] = [];
    e.state.doc.forEach((node) => types.push(node.type.name));
    // The editor keeps a trailing paragraph after a closing list.
    expect(types.slice(0, 3)).toEqual(['paragraph', 'heading', 'bulletList']);
    expect(types.slice(3).every((t) => t === 'paragraph')).toBe(true);
  });

  it('keeps every block and id outside the replaced range and gives inserted blocks fresh ids', () => {
    const e = makeEditor(START, { from: 21, to: 21 });
    const before = blockIds(e);
    // Model HTML that copies ids of the document must not clone them.
    applyActionToEditor(e, { mode: 'insertAfterSelection', content: '<p data-block-id="p1">a</p><p data-block-id="p2">b</p>' }, DOCUMENT_OPTIONS);
    const after = blockIds(e);
    expect(after.slice(0, 2)).toEqual(before);
    expect(new Set(after).size).toBe(after.length);
    expect(after).toHaveLength(4);
    expect(texts(e)).toEqual(['Uno dos tres', 'Cuatro', 'a', 'b']);
  });
});

describe('refusals before the editor is reached', () => {
  const compiled = newDocument('Compilado');
  it.each<[string, DocumentAction, string]>([
    [
      'preflight error, first error issue',
      {
        mode: 'replaceDocument',
        content: '<p>x</p>',
        compiledDocument: compiled,
        preflight: {
          status: 'error',
          estimatedPageCount: 1,
          issues: [
            { code: 'long', severity: 'warning', message: 'aviso' },
            { code: 'plan_compile_failed', severity: 'error', message: 'no se pudo compilar el plan' },
          ],
        },
      },
      'no se pudo compilar el plan',
    ],
    ['preflight error without issues', { mode: 'insertAfterSelection', content: 'x', preflight: { status: 'error', estimatedPageCount: 0 } }, 'el preflight editorial encontró errores'],
  ])('%s', (_name, action, reason) => {
    const e = makeEditor();
    expect(applyActionToEditor(e, action, DOCUMENT_OPTIONS)).toEqual({ ok: false, reason });
    expect(texts(e)).toEqual(['Uno dos tres', 'Cuatro']);
  });

  it('leaves a compiled document to the workspace, even without an editor', () => {
    const action: DocumentAction = { mode: 'replaceDocument', content: '', compiledDocument: compiled, preflight: { status: 'warning', estimatedPageCount: 1 } };
    expect(applyActionToEditor(null, action, DOCUMENT_OPTIONS).ok).toBe(true);
    const e = makeEditor();
    expect(applyActionToEditor(e, action, DOCUMENT_OPTIONS).ok).toBe(true);
    expect(texts(e)).toEqual(['Uno dos tres', 'Cuatro']);
  });

  it('refuses without a live editor', () => {
    const e = makeEditor();
    e.destroy();
    expect(applyActionToEditor(e, { mode: 'replaceDocument', content: 'x' }, DOCUMENT_OPTIONS)).toEqual({ ok: false, reason: 'no hay editor activo' });
    expect(applyActionToEditor(undefined, { mode: 'answer', content: 'x' }, DOCUMENT_OPTIONS).reason).toBe('no hay editor activo');
  });
});

it('labels modes for the chat history', () => {
  expect(modeLabel('replaceDocument')).toBe('Reemplazar todo el documento');
  expect(modeLabel('toString')).toBe('Modo desconocido: toString');
});
