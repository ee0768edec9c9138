// Applies an accepted assistant action to the live editor: insert, replace or
// delete at the selection the request was made from, or replace everything.
import type { Editor } from '@tiptap/core';
import { cleanAssistantContent, cleanAssistantInlineContent } from '../document/contentCleaner';
import { hasCompiledDocument, ok, preflightRefusal, refuse, type ApplyOptions, type ApplyResult, type DocumentAction } from './types';

export interface EditorRange {
  from: number;
  to: number;
}

const NO_CONTENT = 'el patch no incluye contenido';

// The range the action works on, or the refusal when the text the user
// selected for the request is no longer there.
export function resolveRange(editor: Editor, options: ApplyOptions): EditorRange | ApplyResult {
  const source = options.sourceSelection;
  if (!source) {
    const { from, to } = editor.state.selection;
    return { from, to };
  }
  const doc = editor.state.doc;
  if (source.from < 0 || source.to <= source.from || source.to > doc.content.size) {
    return refuse('la selección original ya no existe en el documento');
  }
  if (doc.textBetween(source.from, source.to, '\n') !== source.text) {
    return refuse('el texto seleccionado cambió; vuelve a seleccionarlo y genera la corrección otra vez');
  }
  return { from: source.from, to: source.to };
}

const isRefusal = (value: EditorRange | ApplyResult): value is ApplyResult => 'reason' in value;

function holdsOneEmptyTextBlock(editor: Editor): boolean {
  const doc = editor.state.doc;
  return doc.childCount === 1 && doc.firstChild!.isTextblock && doc.firstChild!.content.size === 0;
}

// Blocks inserted at the end of a text block go after it, so the editor does
// not split it and leave an empty paragraph behind.
function insertionPoint(editor: Editor, pos: number): number {
  const $pos = editor.state.doc.resolve(pos);
  const parent = $pos.parent;
  if ($pos.depth > 0 && parent.isTextblock && parent.content.size > 0 && $pos.parentOffset === parent.content.size) return $pos.after();
  return pos;
}

function applyByMode(editor: Editor, action: DocumentAction, options: ApplyOptions): ApplyResult {
  const content = action.content ?? '';
  switch (action.mode) {
    case 'answer':
      return ok('respuesta conversacional');
    case 'replaceSelection': {
      const range = resolveRange(editor, options);
      if (isRefusal(range)) return range;
      if (range.from === range.to) return refuse('no hay seleccion activa para reemplazar');
      if (!content.trim()) return refuse(NO_CONTENT);
      const html = cleanAssistantInlineContent(content, options);
      return editor.commands.insertContentAt(range, html) ? ok('seleccion reemplazada') : refuse('Tiptap rechazo el contenido de reemplazo');
    }
    case 'insertAfterSelection': {
      if (!content.trim()) return refuse(NO_CONTENT);
      const html = cleanAssistantContent(content, options);
      if (holdsOneEmptyTextBlock(editor)) {
        return editor.commands.setContent(html, { emitUpdate: true }) ? ok('contenido insertado') : refuse('Tiptap rechazo el contenido a insertar');
      }
      const range = resolveRange(editor, options);
      if (isRefusal(range)) return range;
      return editor.commands.insertContentAt(insertionPoint(editor, range.to), html) ? ok('contenido insertado') : refuse('Tiptap rechazo el contenido a insertar');
    }
    case 'replaceDocument': {
      if (!content.trim()) return refuse(NO_CONTENT);
      const html = cleanAssistantContent(content, options);
      return editor.commands.setContent(html, { emitUpdate: true }) ? ok('documento reemplazado') : refuse('Tiptap rechazo el contenido del documento');
    }
    case 'deleteSelection': {
      const range = resolveRange(editor, options);
      if (isRefusal(range)) return range;
      if (range.from === range.to) return refuse('no hay seleccion activa para borrar');
      return editor.commands.deleteRange(range) ? ok('seleccion borrada') : refuse('Tiptap rechazo el borrado de la selección');
    }
    default:
      return refuse(`modo no soportado: ${action.mode}`);
  }
}

export function applyActionToEditor(editor: Editor | null | undefined, action: DocumentAction, options: ApplyOptions): ApplyResult {
  const blocked = preflightRefusal(action);
  if (blocked) return blocked;
  // The workspace installs compiled documents itself.
  if (hasCompiledDocument(action)) return ok('documento compilado validado por el backend; listo para aplicar');
  if (!editor || editor.isDestroyed) return refuse('no hay editor activo');
  try {
    return applyByMode(editor, action, options);
  } catch (error) {
    const message = error instanceof Error ? error.message : '';
    return refuse(message || 'error aplicando el patch');
  }
}
