// The formatting the ribbons show as active, read from the editor state and
// the active document's layout; recomputed on every editor change.
import type { Editor } from '@tiptap/core';
import { NodeSelection } from '@tiptap/pm/state';
import type { DocumentLayout } from '../../document/types';
import { currentBlockType } from './formatCommands';
import type { BlockType } from './ribbonOptions';

export interface ActiveFormatting {
  bold: boolean;
  italic: boolean;
  underline: boolean;
  strike: boolean;
  color: string | null;
  hasSelection: boolean;
  textAlign: string | null;
  indent: number;
  lineHeight: string | null;
  inTable: boolean;
  page: { size: string; orientation: string; marginPreset: string; columns: number };
  image: { wrap: string; float: string | null; inSelection: boolean } | null;
  // What the selectors show.
  blockType: BlockType;
  fontFamily: string | null;
  fontSize: string | null;
  canUndo: boolean;
  canRedo: boolean;
}

export const DEFAULT_FORMATTING: ActiveFormatting = {
  bold: false,
  italic: false,
  underline: false,
  strike: false,
  color: null,
  hasSelection: false,
  textAlign: null,
  indent: 0,
  lineHeight: null,
  inTable: false,
  page: { size: 'letter', orientation: 'portrait', marginPreset: 'normal', columns: 1 },
  image: null,
  blockType: 'paragraph',
  fontFamily: null,
  fontSize: null,
  canUndo: false,
  canRedo: false,
};

const IMAGE_TYPES = ['image', 'inlineImage'];

function pageOf(layout: DocumentLayout | null | undefined): ActiveFormatting['page'] {
  if (!layout) return DEFAULT_FORMATTING.page;
  return { size: layout.pageSize || 'letter', orientation: layout.orientation || 'portrait', marginPreset: layout.marginPreset || 'normal', columns: layout.columns ?? 1 };
}

const orNull = (value: unknown) => (typeof value === 'string' && value ? value : null);

export function readActiveFormatting(editor: Editor | null, layout?: DocumentLayout | null): ActiveFormatting {
  const page = pageOf(layout);
  if (!editor || editor.isDestroyed) return { ...DEFAULT_FORMATTING, page };
  const { selection } = editor.state;
  const block = editor.isActive('heading') ? editor.getAttributes('heading') : editor.getAttributes('paragraph');
  const textStyle = editor.getAttributes('textStyle');
  const selected = selection instanceof NodeSelection && IMAGE_TYPES.includes(selection.node.type.name) ? selection.node : null;
  return {
    bold: editor.isActive('bold'),
    italic: editor.isActive('italic'),
    underline: editor.isActive('underline'),
    strike: editor.isActive('strike'),
    color: orNull(textStyle.color),
    hasSelection: !selection.empty,
    textAlign: orNull(block.textAlign),
    indent: Number(block.indent) || 0,
    lineHeight: orNull(block.lineHeight),
    inTable: editor.isActive('table'),
    page,
    image: selected ? { wrap: orNull(selected.attrs.wrap) ?? 'inline', float: orNull(selected.attrs.float), inSelection: true } : null,
    blockType: currentBlockType(editor),
    fontFamily: orNull(textStyle.fontFamily),
    fontSize: orNull(textStyle.fontSize),
    canUndo: editor.can().undo(),
    canRedo: editor.can().redo(),
  };
}
