// Case changes of the selected text, each text node transformed on its own.
import { Extension } from '@tiptap/core';

export function transformCase(text: string, mode: string): string {
  switch (mode) {
    case 'upper':
      return text.toLocaleUpperCase();
    case 'lower':
      return text.toLocaleLowerCase();
    case 'sentence':
      return text.toLocaleLowerCase().replace(/(^\s*|[.!?]\s+)(\p{L})/gu, (_m, lead: string, letter: string) => lead + letter.toLocaleUpperCase());
    case 'capitalize':
      return text.toLocaleLowerCase().replace(/(^|\s)(\p{L})/gu, (_m, lead: string, letter: string) => lead + letter.toLocaleUpperCase());
    case 'toggle':
      return Array.from(text)
        .map((c) => (c !== c.toLocaleLowerCase() ? c.toLocaleLowerCase() : c.toLocaleUpperCase()))
        .join('');
    default:
      return text;
  }
}

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    textCase: { setTextCase: (mode: string) => ReturnType };
  }
}

export const TextCase = Extension.create({
  name: 'textCase',
  addCommands() {
    return {
      setTextCase:
        (mode: string) =>
        ({ state, tr, dispatch }) => {
          const { from, to, empty } = state.selection;
          if (empty) return false;
          const changes: { from: number; to: number; text: string; marks: readonly import('@tiptap/pm/model').Mark[] }[] = [];
          state.doc.nodesBetween(from, to, (node, pos) => {
            if (!node.isText || !node.text) return;
            const start = Math.max(from, pos);
            const end = Math.min(to, pos + node.text.length);
            if (start >= end) return;
            const part = node.text.slice(start - pos, end - pos);
            const next = transformCase(part, mode);
            if (next !== part) changes.push({ from: start, to: end, text: next, marks: node.marks });
          });
          if (dispatch) {
            for (const change of changes.reverse()) tr.replaceWith(change.from, change.to, state.schema.text(change.text, change.marks));
          }
          return true;
        },
    };
  },
});
