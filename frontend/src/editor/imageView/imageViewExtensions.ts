// The image nodes with their interactive view.
import type { AnyExtension } from '@tiptap/core';
import { ReactNodeViewRenderer } from '@tiptap/react';
import { ImageNode, InlineImageNode } from '../extensions/image';
import { ImageNodeView } from './ImageNodeView';

// Events from the view's own controls stay out of the editor; drags of the
// wrapper and drops go to it.
const stopEvent = ({ event }: { event: Event }) => {
  if (event.type.startsWith('drag') || event.type === 'drop') return false;
  const target = event.target as HTMLElement | null;
  return !!target?.closest?.('button,input,select,textarea,[data-handle],.nuvra-image-rotate,.nuvra-contour-editor,.nuvra-layout-dialog,.nuvra-image-wrap-toolbar,[data-layout-object="image"]');
};

export const ImageNodeWithView = ImageNode.extend({
  addNodeView() {
    return ReactNodeViewRenderer(ImageNodeView, { stopEvent });
  },
});

export const InlineImageNodeWithView = InlineImageNode.extend({
  addNodeView() {
    return ReactNodeViewRenderer(ImageNodeView, { as: 'span', stopEvent });
  },
});

// The editor's extensions with the image nodes swapped for their viewed forms.
export function withImageViews(extensions: AnyExtension[]): AnyExtension[] {
  return extensions.map((x) => (x.name === 'image' ? ImageNodeWithView : x.name === 'inlineImage' ? InlineImageNodeWithView : x));
}
