import { describe, expect, it } from 'vitest';
import { newDocument } from '../../document/nativeDocument';
import type { Block } from '../../document/types';
import { editorHeadingPages, indexEntries } from './indexView';

const doc = (blocks: Block[], layout = {}) => {
  const base = newDocument('x', new Date(Date.UTC(2025, 0, 1)));
  return { ...base, layout: { ...base.layout, ...layout }, blocks };
};

describe('index view', () => {
  it('lists headings with their level, text and page from the layout', () => {
    const blocks: Block[] = [
      { id: 'h1', type: 'heading', level: 1, content: [{ text: 'Intro' }, { text: 'ducción' }] },
      { id: 'p', type: 'paragraph', content: [{ text: 'texto' }] },
      { id: 'br', type: 'pageBreak' },
      { id: 'h2', type: 'heading', level: 2, content: [] },
    ];
    expect(indexEntries(doc(blocks))).toEqual([
      { id: 'h1', level: 1, text: 'Introducción', page: '1' },
      { id: 'h2', level: 2, text: 'Encabezado sin texto', page: '2' },
    ]);
    expect(indexEntries(doc([{ id: 'p', type: 'paragraph' }]))).toEqual([]);
  });

  it('takes the editor pages when they match, in the layout format', () => {
    const blocks: Block[] = [{ id: 'h', type: 'heading', level: 1, content: [{ text: 'A' }] }];
    expect(indexEntries(doc(blocks, { pageNumberStart: 1, pageNumberFormat: 'lowerRoman' }), editorHeadingPages([1200], 100, 1056))[0].page).toBe('ii');
    expect(indexEntries(doc(blocks), [3, 4])[0].page).toBe('1');
  });
});
