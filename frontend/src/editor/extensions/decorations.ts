// Find highlights and the selection shown while the editor is not focused.
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

export const findHighlightKey = new PluginKey<DecorationSet>('findHighlight');

export const FindHighlight = Extension.create({
  name: 'findHighlight',
  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: findHighlightKey,
        state: {
          init: () => DecorationSet.empty,
          apply(tr, set) {
            const meta = tr.getMeta(findHighlightKey) as Decoration[] | undefined;
            if (meta) return DecorationSet.create(tr.doc, meta);
            return set.map(tr.mapping, tr.doc);
          },
        },
        props: {
          decorations: (state) => findHighlightKey.getState(state),
        },
      }),
    ];
  },
});

const blurKey = new PluginKey<DecorationSet>('persistSelectionOnBlur');

export const PersistSelectionOnBlur = Extension.create({
  name: 'persistSelectionOnBlur',
  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: blurKey,
        state: {
          init: () => DecorationSet.empty,
          apply(tr, set) {
            const meta = tr.getMeta(blurKey) as 'blur' | 'focus' | undefined;
            if (meta === 'focus') return DecorationSet.empty;
            if (meta === 'blur') {
              const { from, to, empty } = tr.selection;
              return empty ? DecorationSet.empty : DecorationSet.create(tr.doc, [Decoration.inline(from, to, { class: 'nuvra-blurred-selection' })]);
            }
            return set.map(tr.mapping, tr.doc);
          },
        },
        props: {
          decorations: (state) => blurKey.getState(state),
          handleDOMEvents: {
            blur: (view) => {
              view.dispatch(view.state.tr.setMeta(blurKey, 'blur'));
              return false;
            },
            focus: (view) => {
              view.dispatch(view.state.tr.setMeta(blurKey, 'focus'));
              return false;
            },
          },
        },
      }),
    ];
  },
});
