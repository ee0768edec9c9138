// What the ribbon buttons do: each command changes the editor, or in the
// presentation views the selected slide block first, and answers the
// ribbon's current font family, size and colour afterwards.
import type { Editor } from '@tiptap/core';
import { FONT_SIZES, isPresentationView, type BlockType, type ViewMode } from './ribbonOptions';

export interface RibbonValues {
  fontFamily: string;
  fontSize: string;
  color: string;
}

// The presentation views' formatting of the selected slide block; each
// answers whether it applied.
export interface SlideFormatting {
  toggleMark(mark: 'bold' | 'italic' | 'underline'): boolean;
  setTextCase(mode: string): boolean;
  setAlignment(alignment: string): boolean;
  setLineHeight(value: string): boolean;
  setFontFamily(family: string): boolean;
  setFontSize(size: string): boolean;
  setColor(color: string): boolean;
  // The selected block's own size, when it has one.
  selectedFontSize(): string | null;
}

export interface RibbonTarget {
  view: ViewMode;
  editor: Editor | null;
  slides?: SlideFormatting | null;
}

export type RibbonCommand =
  | { type: 'blockType'; value: BlockType }
  | { type: 'increaseListLevel' }
  | { type: 'decreaseListLevel' }
  | { type: 'removeList' }
  | { type: 'fontFamily'; value: string }
  | { type: 'fontSize'; value: string }
  | { type: 'grow' }
  | { type: 'shrink' }
  | { type: 'mark'; mark: 'bold' | 'italic' | 'underline' | 'strike' }
  | { type: 'color'; value: string }
  | { type: 'highlight'; value: string }
  | { type: 'case'; mode: string }
  | { type: 'align'; value: string }
  | { type: 'lineHeight'; value: string }
  | { type: 'indent' }
  | { type: 'outdent' }
  | { type: 'pageBreak' }
  | { type: 'hardBreak' }
  | { type: 'table' }
  | { type: 'rule' }
  | { type: 'dateTime'; now: Date }
  | { type: 'image'; src: string; alt: string; width?: number; height?: number }
  | { type: 'addRow' }
  | { type: 'addColumn' }
  | { type: 'deleteRow' }
  | { type: 'deleteColumn' }
  | { type: 'deleteTable' }
  | { type: 'wrap'; wrap: string };

// A typed size: a bare number is in px; anything else is kept as typed.
export function normalizeFontSize(text: string): string {
  const trimmed = text.trim();
  return /^\d+(\.\d+)?$/.test(trimmed) ? `${trimmed}px` : trimmed;
}

const pixels = (size: string) => {
  const value = parseFloat(size);
  return Number.isFinite(value) && value > 0 ? value : null;
};

// The next (grow) or previous (shrink) size of the list; off the list, the
// nearest list entry that way, and past its ends × 1.25 or × 0.8.
export function steppedFontSize(current: string, direction: 'grow' | 'shrink'): string {
  const value = pixels(current) ?? 12;
  const sizes: readonly number[] = FONT_SIZES;
  const at = sizes.indexOf(value);
  if (at >= 0) {
    const next = direction === 'grow' ? Math.min(at + 1, sizes.length - 1) : Math.max(at - 1, 0);
    return `${sizes[next]}px`;
  }
  const nearest = direction === 'grow' ? sizes.find((size) => size > value) : [...sizes].reverse().find((size) => size < value);
  if (nearest !== undefined) return `${nearest}px`;
  return `${Math.max(1, Math.round(value * (direction === 'grow' ? 1.25 : 0.8)))}px`;
}

export function currentBlockType(editor: Editor): BlockType {
  for (const level of [1, 2, 3] as const) if (editor.isActive('heading', { level })) return `heading${level}`;
  if (editor.isActive('bulletList')) return 'bulletList';
  if (editor.isActive('orderedList')) return 'orderedList';
  return 'paragraph';
}

const inList = (editor: Editor) => editor.isActive('bulletList') || editor.isActive('orderedList');

export function formatDateTime(now: Date): string {
  return new Intl.DateTimeFormat('es-ES', { dateStyle: 'long', timeStyle: 'short' }).format(now);
}

function runOnEditor(editor: Editor, command: RibbonCommand): boolean {
  const chain = () => editor.chain().focus();
  switch (command.type) {
    case 'blockType':
      switch (command.value) {
        case 'paragraph':
          return chain().setParagraph().run();
        case 'heading1':
          return chain().toggleHeading({ level: 1 }).run();
        case 'heading2':
          return chain().toggleHeading({ level: 2 }).run();
        case 'heading3':
          return chain().toggleHeading({ level: 3 }).run();
        case 'bulletList':
          return chain().toggleBulletList().run();
        case 'orderedList':
          return chain().toggleOrderedList().run();
      }
      return false;
    case 'increaseListLevel':
      return inList(editor) ? chain().sinkListItem('listItem').run() : chain().toggleOrderedList().run();
    case 'decreaseListLevel':
      return inList(editor) ? chain().liftListItem('listItem').run() : chain().setParagraph().run();
    case 'removeList': {
      // Lifting every level leaves plain paragraphs.
      if (!inList(editor)) return chain().setParagraph().run();
      for (let depth = 0; depth < 32 && inList(editor); depth++) if (!chain().liftListItem('listItem').run()) break;
      return !inList(editor);
    }
    case 'fontFamily':
      return chain().setFontFamily(command.value).run();
    case 'fontSize':
      return chain().setFontSize(command.value).run();
    case 'mark':
      if (command.mark === 'bold') return chain().toggleBold().run();
      if (command.mark === 'italic') return chain().toggleItalic().run();
      if (command.mark === 'underline') return chain().toggleUnderline().run();
      return chain().toggleStrike().run();
    case 'color':
      return chain().setColor(command.value).run();
    case 'highlight':
      return chain().toggleHighlight({ color: command.value }).run();
    case 'case':
      return chain().setTextCase(command.mode).run();
    case 'align':
      return chain().setTextAlign(command.value).run();
    case 'lineHeight':
      return command.value ? chain().setLineHeight(command.value).run() : chain().unsetLineHeight().run();
    case 'indent':
      return chain().indent().run();
    case 'outdent':
      return chain().outdent().run();
    case 'pageBreak':
      return chain().insertPageBreak().run();
    case 'hardBreak':
      return chain().setHardBreak().run();
    case 'table':
      return chain().insertTable({ rows: 3, cols: 3, withHeaderRow: true }).run();
    case 'rule':
      return chain().setHorizontalRule().run();
    case 'dateTime':
      return chain().insertContent(formatDateTime(command.now)).run();
    case 'image': {
      const attributes: Record<string, unknown> = { src: command.src, alt: command.alt };
      if (command.width && command.height) Object.assign(attributes, { width: command.width, height: command.height });
      return chain().setImage(attributes).run();
    }
    case 'addRow':
      return chain().addRowAfter().run();
    case 'addColumn':
      return chain().addColumnAfter().run();
    case 'deleteRow':
      return chain().deleteRow().run();
    case 'deleteColumn':
      return chain().deleteColumn().run();
    case 'deleteTable':
      return chain().deleteTable().run();
    case 'wrap':
      return chain().setImageWrapAdvanced(command.wrap).run();
    case 'grow':
    case 'shrink':
      return false;
  }
}

function runOnSlides(slides: SlideFormatting, command: RibbonCommand): boolean {
  switch (command.type) {
    case 'mark':
      return command.mark !== 'strike' && slides.toggleMark(command.mark);
    case 'case':
      return slides.setTextCase(command.mode);
    case 'align':
      return slides.setAlignment(command.value);
    case 'lineHeight':
      return slides.setLineHeight(command.value);
    case 'fontFamily':
      return slides.setFontFamily(command.value);
    case 'fontSize':
      return slides.setFontSize(command.value);
    case 'color':
      return slides.setColor(command.value);
    default:
      return false;
  }
}

// Runs a ribbon command where it belongs and answers the ribbon's values.
export function runRibbonCommand(target: RibbonTarget, values: RibbonValues, command: RibbonCommand): RibbonValues {
  const { editor, view } = target;
  const slides = isPresentationView(view) ? (target.slides ?? null) : null;
  const inDocument = view === 'document';
  switch (command.type) {
    case 'fontFamily':
    case 'fontSize':
    case 'color': {
      const value = command.type === 'fontSize' ? normalizeFontSize(command.value) : command.value;
      const change = { ...command, value } as RibbonCommand;
      if (inDocument && editor) runOnEditor(editor, change);
      else if (slides) runOnSlides(slides, change);
      const key = command.type === 'fontFamily' ? 'fontFamily' : command.type === 'fontSize' ? 'fontSize' : 'color';
      return { ...values, [key]: value };
    }
    case 'grow':
    case 'shrink': {
      if (inDocument) {
        const from = (editor?.getAttributes('textStyle').fontSize as string | undefined) || values.fontSize;
        const size = steppedFontSize(from, command.type);
        if (editor) runOnEditor(editor, { type: 'fontSize', value: size });
        return { ...values, fontSize: size };
      }
      const size = steppedFontSize(slides?.selectedFontSize() || values.fontSize, command.type);
      slides?.setFontSize(size);
      return { ...values, fontSize: size };
    }
    case 'mark':
    case 'case':
    case 'align':
    case 'lineHeight':
      if (slides && runOnSlides(slides, command)) return values;
      if (editor) runOnEditor(editor, command);
      return values;
    default:
      if (editor) runOnEditor(editor, command);
      return values;
  }
}

// The colour field shows the current colour when it is a 6-digit hex colour.
export const colorFieldValue = (color: string | null | undefined) => (color && /^#[0-9a-f]{6}$/i.test(color) ? color : '#1f1f1f');
export const HIGHLIGHT_START = '#fde68a';
