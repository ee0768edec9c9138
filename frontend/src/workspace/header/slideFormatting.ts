// The ribbon's formatting of the selected text block of a slide, written as
// the presentation state's block overrides.
import type { Block, BlockAttrs, NativeDocument, TextRun } from '../../document/types';
import { deriveSlides, setBlockAttrs, setBlockContent } from '../../slides/slideModel';
import type { SlideFormatting } from './formatCommands';

export interface SlideSelectionRef {
  slide: number;
  blockIds: readonly string[];
}

const TEXT_BLOCKS = ['paragraph', 'heading', 'listItem'];

export function selectedTextBlock(document: NativeDocument, selection: SlideSelectionRef): Block | null {
  const id = selection.blockIds[selection.blockIds.length - 1];
  if (!id) return null;
  const slide = deriveSlides(document)[selection.slide];
  const block = slide?.entries.find((entry) => entry.id === id)?.block;
  return block && TEXT_BLOCKS.includes(block.type) ? block : null;
}

// Any run with the mark: it goes from all; else every run gets it.
export function toggleRunMark(runs: readonly TextRun[], mark: string): TextRun[] {
  const list = runs.length ? runs : [{ text: '' }];
  const has = list.some((run) => run.marks?.some((m) => m.type === mark));
  return list.map((run) => {
    const others = (run.marks ?? []).filter((m) => m.type !== mark);
    const marks = has ? others : [...others, { type: mark }];
    const { marks: _old, ...rest } = run;
    return marks.length ? { ...rest, marks } : rest;
  });
}

const capitalizeWords = (text: string) => text.toLocaleLowerCase().replace(/(^|\s)(\p{L})/gu, (_m, lead: string, letter: string) => lead + letter.toLocaleUpperCase());
const sentenceCase = (text: string) => text.toLocaleLowerCase().replace(/(^\s*|[.!?]\s+)(\p{L})/gu, (_m, lead: string, letter: string) => lead + letter.toLocaleUpperCase());

// Case of a slide block's text; image runs keep their place untouched.
export function changeRunsCase(runs: readonly TextRun[], mode: string): TextRun[] {
  const whole = runs.map((run) => (run.image ? '' : (run.text ?? ''))).join('');
  const transform = (text: string): string => {
    if (mode === 'upper') return text.toLocaleUpperCase();
    if (mode === 'lower') return text.toLocaleLowerCase();
    if (mode === 'capitalize') return capitalizeWords(text);
    if (mode === 'sentence') return sentenceCase(text);
    return whole === whole.toLocaleUpperCase() ? text.toLocaleLowerCase() : text.toLocaleUpperCase();
  };
  // Word and sentence starts depend on the text before a run, so the whole text is changed once and cut back.
  const changed = transform(whole);
  if (changed.length !== whole.length) return runs.map((run) => (run.image ? run : { ...run, text: transform(run.text ?? '') }));
  let at = 0;
  return runs.map((run) => {
    if (run.image) return run;
    const length = (run.text ?? '').length;
    const text = changed.slice(at, at + length);
    at += length;
    return { ...run, text };
  });
}

// Formatting of the selected slide text block; `apply` receives each change.
export function slideFormatting(document: NativeDocument | null, selection: SlideSelectionRef, apply: (change: (document: NativeDocument) => NativeDocument) => void): SlideFormatting {
  const block = () => (document ? selectedTextBlock(document, selection) : null);
  const attrs = (values: Partial<Record<keyof BlockAttrs, unknown>>) => {
    const target = block();
    if (!target) return false;
    apply((doc) => setBlockAttrs(doc, target.id, values));
    return true;
  };
  const runs = (change: (runs: readonly TextRun[]) => TextRun[]) => {
    const target = block();
    if (!target) return false;
    apply((doc) => setBlockContent(doc, target.id, change(target.content ?? [])));
    return true;
  };
  return {
    toggleMark: (mark) => runs((list) => toggleRunMark(list, mark)),
    setTextCase: (mode) => runs((list) => changeRunsCase(list.length ? list : [{ text: '' }], mode)),
    setAlignment: (textAlign) => attrs({ textAlign }),
    setLineHeight: (lineHeight) => attrs({ lineHeight: lineHeight || undefined }),
    setFontFamily: (fontFamily) => attrs({ fontFamily }),
    setFontSize: (fontSize) => attrs({ fontSize }),
    setColor: (color) => attrs({ color }),
    selectedFontSize: () => block()?.attrs?.fontSize ?? null,
  };
}
