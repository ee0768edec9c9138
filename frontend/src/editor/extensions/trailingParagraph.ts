// An empty paragraph after a last block that is not one, so that the caret
// has a place after a closing table, list, heading or source box. Not while
// a document is still entering the editor: its end then is only the end of
// what has entered, and a paragraph put there would stay in the middle of
// the document (and in the saved file) once the rest came in after it.
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { isUnfolding } from './unfolding';

export const TrailingParagraph = Extension.create({
  name: 'trailingParagraph',
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('trailingParagraph'),
        appendTransaction: (_transactions, _old, state) => {
          const last = state.doc.lastChild;
          if (!last || last.type.name === 'paragraph' || isUnfolding(state)) return null;
          return state.tr.insert(state.doc.content.size, state.schema.nodes.paragraph.create());
        },
      }),
    ];
  },
});
