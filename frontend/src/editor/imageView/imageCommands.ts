// Attribute writes on image nodes shared by the node view, its toolbar and
// the editor's context menu.
import type { Editor } from '@tiptap/core';
import { NodeSelection } from '@tiptap/pm/state';
import { isAnchored, offsetAttrs, resetSizeAttrs, wrapChangeAttrs, type ImageAttrMap } from './imageGeometry';

export const IMAGE_NODE_TYPES = ['image', 'inlineImage'];

export function imageAt(editor: Editor, pos: number) {
  const node = editor.state.doc.nodeAt(pos);
  return node && IMAGE_NODE_TYPES.includes(node.type.name) ? node : null;
}

export function selectedImagePos(editor: Editor): number | null {
  const sel = editor.state.selection;
  return sel instanceof NodeSelection && IMAGE_NODE_TYPES.includes(sel.node.type.name) ? sel.from : null;
}

// One node-markup change; a selected image stays selected.
export function updateImageAttrs(editor: Editor, pos: number, attrs: ImageAttrMap): boolean {
  const node = imageAt(editor, pos);
  if (!node) return false;
  const wasSelected = selectedImagePos(editor) === pos;
  const tr = editor.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, ...attrs });
  if (wasSelected) tr.setSelection(NodeSelection.create(tr.doc, pos));
  editor.view.dispatch(tr);
  return true;
}

// A contour wrap without a contour first gets the default shape.
export function applyWrapChange(editor: Editor, wrap: string, pos: number | null = selectedImagePos(editor)): boolean {
  if (pos === null) return false;
  const node = imageAt(editor, pos);
  if (!node) return false;
  const extra = wrapChangeAttrs(node.attrs, wrap);
  const tr = editor.state.tr;
  if (Object.keys(extra).length) tr.setNodeMarkup(pos, undefined, { ...node.attrs, ...extra });
  tr.setSelection(NodeSelection.create(tr.doc, pos));
  editor.view.dispatch(tr);
  return editor.commands.setImageWrapAdvanced(wrap);
}

export function resetImageSize(editor: Editor, pos: number): boolean {
  const node = imageAt(editor, pos);
  return !!node && updateImageAttrs(editor, pos, resetSizeAttrs(node.attrs));
}

// The end of a move: re-anchor at the drop position when the image moves with
// the text and its anchor is free, else keep it where it is with new offsets.
export function finishImageMove(editor: Editor, pos: number, offset: { x: number; y: number }, dropPos: number | null): 'moved' | 'offset' | false {
  const node = imageAt(editor, pos);
  if (!node) return false;
  const attrs = node.attrs;
  const canMove = isAnchored(attrs) && !attrs.lockAnchor && (attrs.positionBehavior || 'move-with-text') === 'move-with-text';
  if (canMove && dropPos !== null && (dropPos < pos || dropPos > pos + node.nodeSize)) {
    if (editor.commands.moveImageToPos(pos, dropPos)) return 'moved';
  }
  updateImageAttrs(editor, pos, offsetAttrs(offset.x, offset.y));
  return 'offset';
}
