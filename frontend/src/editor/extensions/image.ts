// The block image and the inline image nodes with their attribute encoding
// and image commands. Their interactive view is added separately.
import { Node, type Attribute } from '@tiptap/core';
import { NodeSelection } from '@tiptap/pm/state';
import { IMAGE_ATTR_DEFAULTS } from '../../document/imageRecord';

const PLAIN_ATTRS = new Set(['src', 'alt', 'width', 'height', 'title']);

function htmlName(name: string): string {
  return PLAIN_ATTRS.has(name) ? name : `data-${name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}`;
}

function randomBase36(length: number): string {
  let out = '';
  while (out.length < length) out += Math.floor(Math.random() * 36).toString(36);
  return out;
}

export function newImageObjectId(now: number = Date.now()): string {
  return `image-${now}-${randomBase36(6)}`;
}

export function imageAttributes(): Record<string, Attribute> {
  const out: Record<string, Attribute> = {};
  for (const [name, fallback] of Object.entries(IMAGE_ATTR_DEFAULTS)) {
    const attr = htmlName(name);
    const kind = typeof fallback === 'boolean' ? 'boolean' : typeof fallback === 'number' || name === 'width' || name === 'height' ? 'number' : 'string';
    out[name] = {
      default: fallback,
      parseHTML: (el: HTMLElement) => {
        const raw = el.getAttribute(attr);
        if (name === 'placementKind' && raw === null) {
          const wrap = el.getAttribute('data-wrap') || 'inline';
          return wrap === 'inline' ? 'inline' : 'anchored';
        }
        if (raw === null) return fallback;
        if (kind === 'boolean') return raw === 'true' || raw === '1';
        if (kind === 'number') {
          const n = Number(raw);
          return raw.trim() !== '' && Number.isFinite(n) ? n : fallback;
        }
        return raw;
      },
      renderHTML: (attrs: Record<string, unknown>) => {
        const value = attrs[name];
        if (PLAIN_ATTRS.has(name) && name !== 'title') return value === null || value === undefined || value === '' ? {} : { [attr]: String(value) };
        if (name === 'wrap') return value && value !== 'inline' ? { [attr]: String(value) } : {};
        if (name === 'float') return value ? { [attr]: String(value) } : {};
        if (value === null || value === undefined) return {};
        if (kind === 'boolean') return { [attr]: value ? 'true' : 'false' };
        return { [attr]: String(value) };
      },
    };
  }
  return out;
}

function isInlineImg(el: HTMLElement): boolean {
  const wrap = el.getAttribute('data-wrap') || 'inline';
  const kind = el.getAttribute('data-placement-kind') || (wrap === 'inline' ? 'inline' : 'anchored');
  return wrap === 'inline' && kind === 'inline';
}

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    image: {
      setImage: (attributes: Record<string, unknown>) => ReturnType;
      moveImageToPos: (from: number, to: number) => ReturnType;
      setImageWrapAdvanced: (wrap: string) => ReturnType;
    };
  }
}

export function insertedImageAttrs(attributes: Record<string, unknown>, now: number = Date.now()): Record<string, unknown> {
  const width = typeof attributes.width === 'number' ? attributes.width : 0;
  const height = typeof attributes.height === 'number' ? attributes.height : 0;
  return {
    ...attributes,
    objectId: newImageObjectId(now),
    widthPt: width ? (width * 72) / 96 : 0,
    heightPt: height ? (height * 72) / 96 : 0,
    originalWidthPx: width || 0,
    originalHeightPx: height || 0,
    lockAspectRatio: true,
    placementKind: 'inline',
    positionBehavior: 'move-with-text',
    wrap: 'inline',
  };
}

const IMAGE_TYPES = ['image', 'inlineImage'];

export const ImageNode = Node.create({
  name: 'image',
  group: 'block',
  draggable: true,
  selectable: true,
  isolating: true,
  atom: true,
  addAttributes() {
    return imageAttributes();
  },
  parseHTML() {
    return [{ tag: 'img[src]', getAttrs: (el) => (isInlineImg(el as HTMLElement) ? false : null) }];
  },
  renderHTML({ HTMLAttributes }) {
    return ['img', HTMLAttributes];
  },
  addCommands() {
    return {
      moveImageToPos:
        (from: number, to: number) =>
        ({ state, tr, dispatch, view }) => {
          const node = state.doc.nodeAt(from);
          if (!node || !IMAGE_TYPES.includes(node.type.name)) return false;
          if (to >= from && to <= from + node.nodeSize) return false;
          const $to = state.doc.resolve(Math.min(to, state.doc.content.size));
          const top = $to.depth > 0 ? $to.node(1) : null;
          const target = $to.depth > 0 ? $to.after(1) : to;
          const anchorBlockId = (top?.attrs.blockId as string | undefined) || (node.attrs.anchorBlockId as string);
          const moved = node.type.create({ ...node.attrs, x: 0, y: 0, anchorBlockId }, node.content, node.marks);
          if (!dispatch) return true;
          tr.insert(target, node.type.name === 'image' ? moved : state.schema.nodes.paragraph.create(null, moved));
          const mappedFrom = tr.mapping.map(from);
          tr.delete(mappedFrom, mappedFrom + node.nodeSize);
          const insertedAt = tr.mapping.map(target, -1);
          const pos = node.type.name === 'image' ? insertedAt : insertedAt + 1;
          const at = tr.doc.nodeAt(pos);
          if (at && IMAGE_TYPES.includes(at.type.name)) tr.setSelection(NodeSelection.create(tr.doc, pos));
          tr.scrollIntoView();
          view?.focus();
          return true;
        },
      setImageWrapAdvanced:
        (wrap: string) =>
        ({ state, tr, dispatch }) => {
          const pos = state.selection.from;
          const node = state.doc.nodeAt(pos);
          if (!node || !IMAGE_TYPES.includes(node.type.name)) return false;
          const inline = wrap === 'inline';
          const attrs: Record<string, unknown> = {
            ...node.attrs,
            wrap,
            placementKind: inline ? 'inline' : 'anchored',
            positionBehavior: node.attrs.positionBehavior || 'move-with-text',
          };
          if (inline) Object.assign(attrs, { x: 0, y: 0, horizontalOffsetPt: 0, verticalOffsetPt: 0 });
          if (!dispatch) return true;
          if (inline && node.type.name === 'image') {
            const paragraph = state.schema.nodes.paragraph.create(null, state.schema.nodes.inlineImage.create({ ...attrs, anchorBlockId: '' }));
            tr.replaceWith(pos, pos + node.nodeSize, paragraph);
            tr.setSelection(NodeSelection.create(tr.doc, pos + 1));
          } else {
            const $pos = state.doc.resolve(pos);
            const container = $pos.depth > 0 ? $pos.node(1) : null;
            attrs.anchorBlockId = inline ? '' : (container?.attrs.blockId as string) || node.attrs.blockId || node.attrs.anchorBlockId || '';
            tr.setNodeMarkup(pos, undefined, attrs);
            tr.setSelection(NodeSelection.create(tr.doc, pos));
          }
          tr.scrollIntoView();
          return true;
        },
    };
  },
});

export const InlineImageNode = Node.create({
  name: 'inlineImage',
  group: 'inline',
  inline: true,
  isolating: true,
  atom: true,
  selectable: true,
  draggable: true,
  addAttributes() {
    return imageAttributes();
  },
  parseHTML() {
    return [{ tag: 'img[src]', priority: 1100, getAttrs: (el) => (isInlineImg(el as HTMLElement) ? null : false) }];
  },
  renderHTML({ HTMLAttributes }) {
    return ['img', HTMLAttributes];
  },
  addCommands() {
    return {
      setImage:
        (attributes: Record<string, unknown>) =>
        ({ commands }) =>
          commands.insertContent({ type: 'inlineImage', attrs: insertedImageAttrs(attributes) }),
    };
  },
});
