import { describe, expect, it } from 'vitest';
import { newDocument } from '../../document/nativeDocument';
import type { NativeDocument, TextRun } from '../../document/types';
import { deriveSlides } from '../../slides/slideModel';
import { runRibbonCommand } from './formatCommands';
import { changeRunsCase, slideFormatting, toggleRunMark } from './slideFormatting';

function deck(): NativeDocument {
  return {
    ...newDocument(),
    kind: 'presentation',
    blocks: [
      { id: 't1', type: 'heading', level: 1, content: [{ text: 'Título' }] },
      { id: 'p1', type: 'paragraph', content: [{ text: 'hola ', marks: [{ type: 'bold' }] }, { text: 'mundo. otra frase' }] },
      { id: 'i1', type: 'image', image: { assetId: 'a1', alt: '' } },
    ],
  };
}

// Runs a ribbon command in the presentation view on the block `id` and answers the resulting document.
function onSlide(document: NativeDocument, id: string, command: Parameters<typeof runRibbonCommand>[2]) {
  let next = document;
  let applied = false;
  const slides = slideFormatting(document, { slide: 0, blockIds: [id] }, (change) => {
    applied = true;
    next = change(next);
  });
  runRibbonCommand({ view: 'presentation', editor: null, slides }, { fontFamily: 'Nunito Sans', fontSize: '12px', color: '#1f1f1f' }, command);
  return { next, applied, block: deriveSlides(next)[0].entries.find((entry) => entry.id === id)!.block };
}

describe('slide block formatting', () => {
  it.each<[string, TextRun[], TextRun[]]>([
    ['one run bold: all lose it', [{ text: 'a', marks: [{ type: 'bold' }] }, { text: 'b' }], [{ text: 'a' }, { text: 'b' }]],
    ['none bold: all get it', [{ text: 'a', marks: [{ type: 'italic' }] }, { text: 'b' }], [{ text: 'a', marks: [{ type: 'italic' }, { type: 'bold' }] }, { text: 'b', marks: [{ type: 'bold' }] }]],
    ['no runs: one empty run gets it', [], [{ text: '', marks: [{ type: 'bold' }] }]],
  ])('bold toggle, %s', (_name, runs, expected) => {
    expect(toggleRunMark(runs, 'bold')).toEqual(expected);
  });

  it.each([
    ['upper', 'HOLA MUNDO. OTRA FRASE'],
    ['lower', 'hola mundo. otra frase'],
    ['capitalize', 'Hola Mundo. Otra Frase'],
    ['sentence', 'Hola mundo. Otra frase'],
    ['toggle', 'HOLA MUNDO. OTRA FRASE'],
  ])('case %s across runs', (mode, text) => {
    const runs = changeRunsCase([{ text: 'hola ' }, { image: { assetId: 'x' } as never }, { text: 'mundo. otra frase' }], mode);
    expect(runs.map((run) => run.text ?? '').join('')).toBe(text);
    expect(runs[1].image).toBeDefined();
  });

  it('toggles an upper-case text to lower case with an unknown mode', () => {
    expect(changeRunsCase([{ text: 'GRITO' }], 'toggle')[0].text).toBe('grito');
  });

  it('writes marks, alignment, size and colour of the selected block as its override', () => {
    let document = deck();
    const bold = onSlide(document, 'p1', { type: 'mark', mark: 'bold' });
    expect(bold.block.content?.every((run) => !run.marks?.length)).toBe(true);
    document = bold.next;
    document = onSlide(document, 'p1', { type: 'align', value: 'center' }).next;
    document = onSlide(document, 'p1', { type: 'fontSize', value: '28' }).next;
    const grown = onSlide(document, 'p1', { type: 'grow' });
    expect(grown.block.attrs).toMatchObject({ textAlign: 'center', fontSize: '32px' });
    const coloured = onSlide(grown.next, 'p1', { type: 'color', value: '#123456' });
    expect(coloured.block.attrs?.color).toBe('#123456');
    // The main flow itself is untouched: the change lives in the presentation state.
    expect(coloured.next.blocks[1]).toEqual(deck().blocks[1]);
  });

  it('applies nothing to a picture or without a selection', () => {
    expect(onSlide(deck(), 'i1', { type: 'align', value: 'center' }).applied).toBe(false);
    const slides = slideFormatting(deck(), { slide: 0, blockIds: [] }, () => {
      throw new Error('nothing to apply');
    });
    expect(slides.toggleMark('bold')).toBe(false);
  });
});
