// The editor's context menu: which entries a context offers and what they do,
// plus the writer actions run on the remembered selection.
import type { Editor } from '@tiptap/core';
import { TextSelection, type EditorState } from '@tiptap/pm/state';
import { applyWrapChange, resetImageSize, selectedImagePos, updateImageAttrs } from '../imageView/imageCommands';
import { rawMessage } from '../../platform/userErrors';

export type MenuContext = 'text' | 'image' | 'table';
export type SubMenu = 'ai' | 'wrap' | null;

export interface MenuEntry {
  id: string;
  label: string;
}

export function menuContext(state: EditorState): MenuContext {
  const $from = state.selection.$from;
  for (let d = $from.depth; d > 0; d--) if ($from.node(d).type.name === 'table') return 'table';
  const sel = state.selection as { node?: { type: { name: string } } };
  if (sel.node && ['image', 'inlineImage'].includes(sel.node.type.name)) return 'image';
  return 'text';
}

export const WRITER_ACTIONS = [
  { id: 'writer-spelling', kind: 'spelling', label: 'Writer: corregir' },
  { id: 'writer-rewrite', kind: 'rewrite', label: 'Writer: mejorar' },
  { id: 'writer-summary', kind: 'summary', label: 'Writer: resumir' },
  { id: 'writer-formal', kind: 'formal', label: 'Writer: más formal' },
  { id: 'writer-research', kind: 'research', label: 'Writer: explicar con web' },
  { id: 'writer-vault', kind: 'vault', label: 'Writer: explicar con Vault' },
] as const;
export type WriterKind = (typeof WRITER_ACTIONS)[number]['kind'];

const WRAP_ENTRIES: [string, string][] = [
  ['inline', 'En línea'],
  ['square', 'Cuadrado'],
  ['tight', 'Estrecho'],
  ['through', 'Transparente'],
  ['top-bottom', 'Arriba y abajo'],
  ['behind', 'Detrás del texto'],
  ['in-front', 'Delante del texto'],
];

const BACK: MenuEntry = { id: 'back', label: 'Volver' };

export function menuEntries(context: MenuContext, sub: SubMenu, hasTextSelection: boolean): MenuEntry[] {
  if (context === 'table')
    return [
      { id: 'table-row', label: 'Fila' },
      { id: 'table-column', label: 'Columna' },
      { id: 'table-delete-row', label: 'Quitar fila' },
      { id: 'table-delete-column', label: 'Quitar columna' },
      { id: 'table-delete', label: 'Eliminar tabla' },
      { id: 'table-exit', label: 'Salir' },
    ];
  if (context === 'image') {
    if (sub === 'wrap') return [BACK, ...WRAP_ENTRIES.map(([wrap, label]) => ({ id: `wrap-${wrap}`, label }))];
    return [
      { id: 'image-wrap', label: 'Ajuste de texto' },
      { id: 'image-front', label: 'Traer al frente' },
      { id: 'image-back', label: 'Enviar al fondo' },
      { id: 'image-alt', label: 'Texto alternativo' },
      { id: 'image-reset-size', label: 'Restablecer tamaño' },
      { id: 'image-delete', label: 'Eliminar' },
    ];
  }
  if (sub === 'ai') return [BACK, ...WRITER_ACTIONS.map(({ id, label }) => ({ id, label }))];
  const entries: MenuEntry[] = [
    { id: 'copy', label: 'Copiar' },
    { id: 'cut', label: 'Cortar' },
    { id: 'paste', label: 'Pegar' },
    { id: 'bold', label: 'Negrita' },
    { id: 'italic', label: 'Cursiva' },
    { id: 'underline', label: 'Subrayado' },
  ];
  if (hasTextSelection) entries.push({ id: 'ai', label: 'IA' });
  return entries;
}

export const selectedText = (editor: Editor) => {
  const { from, to } = editor.state.selection;
  return editor.state.doc.textBetween(from, to, '\n');
};

// Leaves a table: the caret goes to the paragraph after it, made when missing.
export function exitTable(editor: Editor): boolean {
  const $from = editor.state.selection.$from;
  let depth = -1;
  for (let d = $from.depth; d > 0; d--) if ($from.node(d).type.name === 'table') depth = d;
  if (depth < 0) return false;
  const after = $from.after(depth);
  const tr = editor.state.tr;
  const next = tr.doc.nodeAt(after);
  if (!next || next.type.name !== 'paragraph') tr.insert(after, editor.schema.nodes.paragraph.create());
  tr.setSelection(TextSelection.create(tr.doc, after + 1));
  editor.view.dispatch(tr.scrollIntoView());
  editor.view.focus();
  return true;
}

export interface MenuEnvironment {
  clipboard?: { writeText(text: string): Promise<void>; readText(): Promise<string> };
  prompt?: (message: string, value: string) => string | null;
}

// Runs a non-writer entry; returns the sub-menu to open, or null when done.
export async function runMenuEntry(editor: Editor, id: string, env: MenuEnvironment = {}): Promise<SubMenu> {
  const chain = () => editor.chain().focus();
  const imagePos = selectedImagePos(editor);
  switch (id) {
    case 'ai':
      return 'ai';
    case 'image-wrap':
      return 'wrap';
    case 'copy':
      await env.clipboard?.writeText(selectedText(editor));
      return null;
    case 'cut':
      await env.clipboard?.writeText(selectedText(editor));
      chain().deleteSelection().run();
      return null;
    case 'paste': {
      const text = (await env.clipboard?.readText()) ?? '';
      if (text) chain().insertContent(text).run();
      return null;
    }
    case 'bold':
      chain().toggleBold().run();
      return null;
    case 'italic':
      chain().toggleItalic().run();
      return null;
    case 'underline':
      chain().toggleUnderline().run();
      return null;
    case 'image-front':
    case 'image-back':
      if (imagePos !== null) updateImageAttrs(editor, imagePos, { zIndex: id === 'image-front' ? 1000 : 0 });
      return null;
    case 'image-alt': {
      if (imagePos === null) return null;
      const current = String(editor.state.doc.nodeAt(imagePos)?.attrs.alt ?? '');
      const answer = env.prompt?.('Texto alternativo de la imagen', current) ?? null;
      if (answer !== null) updateImageAttrs(editor, imagePos, { alt: answer });
      return null;
    }
    case 'image-reset-size':
      if (imagePos !== null) resetImageSize(editor, imagePos);
      return null;
    case 'image-delete':
      if (!editor.state.selection.empty) chain().deleteSelection().run();
      return null;
    case 'table-row':
      chain().addRowAfter().run();
      return null;
    case 'table-column':
      chain().addColumnAfter().run();
      return null;
    case 'table-delete-row':
      chain().deleteRow().run();
      return null;
    case 'table-delete-column':
      chain().deleteColumn().run();
      return null;
    case 'table-delete':
      chain().deleteTable().run();
      return null;
    case 'table-exit':
      exitTable(editor);
      return null;
    default:
      if (id.startsWith('wrap-')) applyWrapChange(editor, id.slice(5));
      return null;
  }
}

export interface WriterRequest {
  editor: Editor;
  selection: { from: number; to: number; text: string };
  kind: WriterKind;
  title: string;
  mode: 'document' | 'note';
  passages?: string[];
}

export interface WriterResult {
  applied: boolean;
  reason?: string;
}

export interface WriterRun {
  editor: Editor;
  remembered: { from: number; to: number } | null;
  kind: WriterKind;
  title: string;
  mode: 'document' | 'note';
  request: (request: WriterRequest) => Promise<WriterResult>;
  passages?: (text: string) => Promise<string[]>;
  feedback: (text: string) => void;
}

const writerLabel = (kind: WriterKind) => WRITER_ACTIONS.find((a) => a.kind === kind)!.label;

// The caller keeps one run at a time; every outcome is a feedback text.
export async function runWriterAction(run: WriterRun): Promise<void> {
  if (!run.remembered || run.remembered.from === run.remembered.to) {
    run.feedback('Selecciona texto antes de usar IA.');
    return;
  }
  const size = run.editor.state.doc.content.size;
  const from = Math.min(run.remembered.from, size);
  const to = Math.min(run.remembered.to, size);
  const text = run.editor.state.doc.textBetween(from, to, '\n');
  if (!text.trim()) {
    run.feedback('La selección ya no contiene texto.');
    return;
  }
  const label = writerLabel(run.kind);
  run.feedback(`${label}…`);
  try {
    const passages = run.kind === 'vault' && run.passages ? await run.passages(text) : undefined;
    const result = await run.request({ editor: run.editor, selection: { from, to, text }, kind: run.kind, title: run.title, mode: run.mode, passages });
    run.feedback(result.applied ? `${label} aplicado.` : `Writer: no se pudo aplicar el cambio: ${result.reason || 'sin detalle'}.`);
  } catch (err) {
    run.feedback(`Writer: ${rawMessage(err, 'no se pudo completar la edición')}.`);
  }
}
