// Global block attributes: the block id with its id plugin, and the editorial
// attributes composition sets (spacing, keep rules, table-of-contents data).
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { EDITOR_BLOCK_TYPES, nextBlockId } from '../../document/nativeDocument';

export const BlockIdentity = Extension.create({
  name: 'blockIdentity',
  addGlobalAttributes() {
    return [
      {
        types: EDITOR_BLOCK_TYPES,
        attributes: {
          blockId: {
            default: null,
            parseHTML: (el: HTMLElement) => el.getAttribute('data-block-id'),
            renderHTML: (attrs: Record<string, unknown>) => (attrs.blockId ? { 'data-block-id': attrs.blockId } : {}),
          },
        },
      },
    ];
  },
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('blockIdentity'),
        appendTransaction: (transactions, _old, state) => {
          if (!transactions.some((tr) => tr.docChanged)) return null;
          const tr = state.tr;
          let changed = false;
          state.doc.descendants((node, pos) => {
            if (EDITOR_BLOCK_TYPES.includes(node.type.name) && !node.attrs.blockId) {
              tr.setNodeAttribute(pos, 'blockId', nextBlockId());
              changed = true;
            }
          });
          return changed ? tr : null;
        },
      }),
    ];
  },
});

const hyphen = (name: string) => name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);

function numberAttribute(name: string) {
  return {
    default: null,
    parseHTML: (el: HTMLElement) => {
      const raw = el.getAttribute(`data-nuvra-${hyphen(name)}`);
      const n = raw === null || raw.trim() === '' ? NaN : Number(raw);
      return Number.isFinite(n) ? n : null;
    },
    renderHTML: (attrs: Record<string, unknown>) =>
      typeof attrs[name] === 'number' ? { [`data-nuvra-${hyphen(name)}`]: String(attrs[name]) } : {},
  };
}

function flagAttribute(name: string) {
  return {
    default: false,
    parseHTML: (el: HTMLElement) => el.getAttribute(`data-nuvra-${hyphen(name)}`) === 'true',
    renderHTML: (attrs: Record<string, unknown>) => (attrs[name] === true ? { [`data-nuvra-${hyphen(name)}`]: 'true' } : {}),
  };
}

export const EditorialBlockAttributes = Extension.create({
  name: 'editorialBlockAttributes',
  addGlobalAttributes() {
    return [
      {
        types: EDITOR_BLOCK_TYPES,
        attributes: {
          styleRole: {
            default: null,
            parseHTML: (el: HTMLElement) => el.getAttribute('data-style-role'),
            renderHTML: (attrs: Record<string, unknown>) => (attrs.styleRole ? { 'data-style-role': attrs.styleRole } : {}),
          },
          spacingBefore: numberAttribute('spacingBefore'),
          spacingAfter: numberAttribute('spacingAfter'),
          tocLevel: numberAttribute('tocLevel'),
          tocPageNumber: numberAttribute('tocPageNumber'),
          keepWithNext: flagAttribute('keepWithNext'),
          keepTogether: flagAttribute('keepTogether'),
          pageBreakBefore: flagAttribute('pageBreakBefore'),
          avoidPageBreak: flagAttribute('avoidPageBreak'),
          tocTargetId: {
            default: null,
            parseHTML: (el: HTMLElement) => el.getAttribute('data-nuvra-toc-target-id'),
            renderHTML: (attrs: Record<string, unknown>) => (attrs.tocTargetId ? { 'data-nuvra-toc-target-id': attrs.tocTargetId } : {}),
          },
        },
      },
    ];
  },
});
