// Font size on text style, line height and indentation of text blocks.
import { Extension } from '@tiptap/core';

const TEXT_BLOCKS = ['paragraph', 'heading'];
const MAX_INDENT = 8;

export const FontSize = Extension.create({
  name: 'fontSize',
  addGlobalAttributes() {
    return [
      {
        types: ['textStyle'],
        attributes: {
          fontSize: {
            default: null,
            parseHTML: (el: HTMLElement) => el.style.fontSize || null,
            renderHTML: (attrs: Record<string, unknown>) => (attrs.fontSize ? { style: `font-size: ${attrs.fontSize}` } : {}),
          },
        },
      },
    ];
  },
  addCommands() {
    return {
      setFontSize:
        (size: string) =>
        ({ chain }) =>
          chain().setMark('textStyle', { fontSize: size }).run(),
      unsetFontSize:
        () =>
        ({ chain }) =>
          chain().setMark('textStyle', { fontSize: null }).removeEmptyTextStyle().run(),
    };
  },
});

export const LineHeight = Extension.create({
  name: 'lineHeight',
  addGlobalAttributes() {
    return [
      {
        types: TEXT_BLOCKS,
        attributes: {
          lineHeight: {
            default: null,
            parseHTML: (el: HTMLElement) => el.style.lineHeight || null,
            renderHTML: (attrs: Record<string, unknown>) => (attrs.lineHeight ? { style: `line-height: ${attrs.lineHeight}` } : {}),
          },
        },
      },
    ];
  },
  addCommands() {
    const set =
      (value: string | null) =>
      ({ state, tr, dispatch }: { state: import('@tiptap/pm/state').EditorState; tr: import('@tiptap/pm/state').Transaction; dispatch?: unknown }) => {
        let touched = false;
        const { from, to } = state.selection;
        state.doc.nodesBetween(from, to, (node, pos) => {
          if (!TEXT_BLOCKS.includes(node.type.name)) return;
          touched = true;
          if (dispatch) tr.setNodeAttribute(pos, 'lineHeight', value);
        });
        return touched;
      };
    return {
      setLineHeight: (value: string) => set(value ? value : null),
      unsetLineHeight: () => set(null),
    };
  },
});

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    indent: { indent: () => ReturnType; outdent: () => ReturnType };
  }
}

export const Indent = Extension.create({
  name: 'indent',
  addGlobalAttributes() {
    return [
      {
        types: TEXT_BLOCKS,
        attributes: {
          indent: {
            default: 0,
            parseHTML: (el: HTMLElement) => {
              const px = parseFloat(el.style.marginLeft);
              return Number.isFinite(px) ? Math.round(px / 24) : 0;
            },
            renderHTML: (attrs: Record<string, unknown>) =>
              attrs.indent ? { style: `margin-left: ${(attrs.indent as number) * 24}px` } : {},
          },
        },
      },
    ];
  },
  addCommands() {
    const step =
      (delta: number) =>
      ({ state, tr, dispatch }: { state: import('@tiptap/pm/state').EditorState; tr: import('@tiptap/pm/state').Transaction; dispatch?: unknown }) => {
        let changed = false;
        const { from, to } = state.selection;
        state.doc.nodesBetween(from, to, (node, pos) => {
          if (!TEXT_BLOCKS.includes(node.type.name)) return;
          const current = Number(node.attrs.indent) || 0;
          if ((delta > 0 && current < MAX_INDENT) || (delta < 0 && current > 0)) {
            changed = true;
            if (dispatch) tr.setNodeAttribute(pos, 'indent', current + delta);
          }
        });
        return changed;
      };
    return { indent: () => step(1), outdent: () => step(-1) };
  },
});
