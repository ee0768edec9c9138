import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { editorExtensions } from '../../editor/schema';
import { applyActionToEditor } from '../editorChange';
import type { JsonObject } from '../../platform/types';
import { runWriterQuickAction } from './writer';

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

const chunk = { noteId: 'n1', title: 'Célula', subjectId: 's', chunkIndex: 2, text: 'La célula…', score: 3 };

describe('writer quick actions', () => {
  it('refuses without a selection, and the Vault kind without chunks, before calling', async () => {
    const calls: JsonObject[] = [];
    const deps = { generateWriter: async (r: JsonObject) => (calls.push(r), {}), vaultChunks: async () => [], applyToEditor: applyActionToEditor };
    expect(await runWriterQuickAction({ editor: null, kind: 'rewrite', selection: { from: 1, to: 2, text: 'x' }, title: '', note: false }, deps)).toEqual({ ok: false, reason: 'selecciona texto antes de usar Writer' });
    editor = new Editor({ extensions: editorExtensions(), content: '<p>Uno dos</p>' });
    expect(await runWriterQuickAction({ editor, kind: 'vault', selection: { from: 1, to: 4, text: 'Uno' }, title: '', note: false }, deps)).toEqual({ ok: false, reason: 'no encontré fragmentos relevantes en tu Vault' });
    expect(calls).toEqual([]);
  });

  it('replaces the selection with the result, with Vault sources for the Vault kind', async () => {
    editor = new Editor({ extensions: editorExtensions(), content: '<p>Uno dos</p>' });
    const calls: JsonObject[] = [];
    const deps = {
      generateWriter: async (r: JsonObject) => (calls.push(r), { requestId: 'r', result: { content: '**Tres**', format: 'markdown' } }),
      vaultChunks: async () => [chunk],
      applyToEditor: applyActionToEditor,
    };
    const done = await runWriterQuickAction({ editor, kind: 'vault', selection: { from: 1, to: 4, text: 'Uno' }, title: 'T', note: false }, deps);
    expect(done).toEqual({ ok: true, reason: 'seleccion reemplazada' });
    expect(editor.getHTML()).toContain('<strong>Tres</strong> dos');
    expect(calls[0].sources).toEqual([{ id: 'vault-n1-2', kind: 'vault', title: 'Célula', excerpt: 'La célula…' }]);
    const blank = { ...deps, generateWriter: async () => ({ result: { content: ' ', format: 'markdown' } }) };
    expect(await runWriterQuickAction({ editor, kind: 'summary', selection: { from: 1, to: 3, text: 'Tr' }, title: 'T', note: false }, blank)).toEqual({ ok: false, reason: 'Writer no devolvió contenido' });
  });
});
