// Markdown a note holds that the editor has no rich form for (raw HTML,
// reference definitions, footnotes): shown as written, kept as written, and
// removed only as a whole.
import { Node } from '@tiptap/core';
import { SOURCE_BLOCK, SOURCE_INLINE } from '../../document/markdownNote';

const source = {
  source: {
    default: '',
    parseHTML: (el: HTMLElement) => el.textContent ?? '',
    renderHTML: () => ({}),
  },
};

export const MarkdownSourceBlock = Node.create({
  name: SOURCE_BLOCK,
  group: 'block',
  atom: true,
  selectable: true,
  addAttributes: () => source,
  parseHTML: () => [{ tag: 'pre[data-markdown-source]', priority: 60 }],
  renderHTML: ({ node }) => ['pre', { 'data-markdown-source': '', class: 'nuvra-markdown-source', contenteditable: 'false' }, String(node.attrs.source)],
});

export const MarkdownSourceInline = Node.create({
  name: SOURCE_INLINE,
  group: 'inline',
  inline: true,
  atom: true,
  selectable: true,
  addAttributes: () => source,
  parseHTML: () => [{ tag: 'code[data-markdown-source]', priority: 60 }],
  renderHTML: ({ node }) => ['code', { 'data-markdown-source': '', class: 'nuvra-markdown-source', contenteditable: 'false' }, String(node.attrs.source)],
});
