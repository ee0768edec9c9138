import { describe, expect, it } from 'vitest';
import { newDocument } from '../../document/nativeDocument';
import type { Block, NativeDocument } from '../../document/types';
import { readPresentationState, writePresentationState } from '../presentationState';
import { deriveSlides, moveSlide, setBlockContent, setBlockFrame } from '../slideModel';
import { drawsThumbnail, dropPosition, selectionAfterDelete, selectionAfterMove, slideLabel, visibleRange } from './navigatorModel';
import { PresentationHistory } from './presentationHistory';
import { presenterMoveForKey, stepSlide, transitionPoses } from './presenterModel';
import { copiedStatus, copyPayload, CLIPBOARD_TYPE, parsePayload, pastedStatus, pastePayload, payloadPlainText } from './slideClipboard';
import { createClipboardHandlers } from './clipboardHandlers';
import { insertPictureFile, PICK_FAILURE, pictureAssetId, splitDataUrl } from './slideImages';

const p = (id: string, text = id): Block => ({ id, type: 'paragraph', content: [{ text }] });
const br = (id: string): Block => ({ id, type: 'pageBreak' });
const deck = (blocks: Block[], extraBlocks: unknown[] = [], assets: NativeDocument['assets'] = {}): NativeDocument =>
  writePresentationState({ ...newDocument('Deck', new Date(0)), kind: 'presentation', blocks, assets }, { extraBlocks: extraBlocks as never });

describe('navigator', () => {
  it.each([
    ['onto the lower half of the next item', 0, 1, true, 1],
    ['onto the upper half of the next item', 0, 1, false, undefined],
    ['onto the upper half of a later item', 0, 3, false, 2],
    ['onto the lower half of an earlier item', 3, 0, true, 1],
    ['onto the upper half of the first item', 3, 0, false, 0],
    ['onto the lower half of the previous item', 3, 2, true, undefined],
    ['onto itself', 2, 2, true, undefined],
  ])('dropping %s', (_name, from, over, lower, to) => {
    expect(dropPosition(from, over, lower)).toBe(to);
  });

  it('moves slide content where the drop says', () => {
    const document = deck([p('a'), br('k1'), p('b'), br('k2'), p('c')]);
    const to = dropPosition(0, 2, true)!;
    const titles = deriveSlides(moveSlide(document, 1, to + 1)).map((s) => s.entries.map((e) => e.id).join());
    expect(titles).toEqual(['b', 'c', 'a']);
  });

  it.each([
    ['the moved slide stays selected', 1, 1, 4, 4],
    ['a slide passed over forward shifts back', 2, 1, 4, 1],
    ['a slide passed over backward shifts on', 2, 4, 0, 3],
    ['a slide not passed stays', 0, 2, 4, 0],
  ])('after a move: %s', (_name, selected, from, to, expected) => {
    expect(selectionAfterMove(selected, from, to)).toBe(expected);
  });

  it('after deleting selects the slide now at that position, or the last', () => {
    expect(selectionAfterDelete(1, 4)).toBe(1);
    expect(selectionAfterDelete(3, 4)).toBe(2);
  });

  it('virtualises with three extra items and draws thumbnails near the view', () => {
    expect(visibleRange(0, 420, 50)).toEqual({ start: 0, end: 6 });
    expect(visibleRange(1400, 420, 50)).toEqual({ start: 7, end: 16 });
    expect(visibleRange(1400, 420, 12)).toEqual({ start: 7, end: 12 });
    expect(drawsThumbnail(12, 0, 1400, 420)).toBe(true); // 1680 < 1400 + 420 + 320
    expect(drawsThumbnail(17, 0, 1400, 420)).toBe(false);
    expect(drawsThumbnail(40, 40, 0, 420)).toBe(true);
    expect(slideLabel('  Hola \n mundo ', 2)).toBe('Hola mundo');
    expect(slideLabel(' ', 2)).toBe('Diapositiva 3');
  });
});

describe('presenter', () => {
  it.each([
    ['ArrowRight', 'next'],
    ['PageDown', 'next'],
    [' ', 'next'],
    ['ArrowLeft', 'previous'],
    ['PageUp', 'previous'],
    ['Home', 'first'],
    ['End', 'last'],
    ['Escape', 'exit'],
    ['a', undefined],
  ])('%j means %s', (key, move) => {
    expect(presenterMoveForKey(key)).toBe(move);
  });

  it.each([
    [0, 'next', 1],
    [4, 'next', 4],
    [0, 'previous', 0],
    [3, 'previous', 2],
    [3, 'first', 0],
    [1, 'last', 4],
  ] as const)('from %d %s goes to %d of 5', (index, move, expected) => {
    expect(stepSlide(index, move, 5)).toBe(expected);
  });

  it('plays transitions in the direction of travel', () => {
    expect(transitionPoses('slideLeft', 1)!.enter.transform).toBe('translateX(60px)');
    expect(transitionPoses('slideLeft', -1)!.enter.transform).toBe('translateX(-60px)');
    expect(transitionPoses('slideUp', -1)!.leave.transform).toBe('translateY(48px)');
    expect(transitionPoses('zoom', 1)).toEqual({ enter: { transform: 'scale(0.92)', opacity: 0 }, leave: { transform: 'scale(1.05)', opacity: 0 } });
    expect(transitionPoses('none', 1)).toBeUndefined();
  });
});

describe('slide clipboard', () => {
  const picture = { mime: 'image/png', storage: 'embedded', data: 'iVBOR' };
  const source = deck(
    [p('a')],
    [
      { id: 'img', slideIndex: 1, block: { id: 'img', type: 'image', image: { assetId: 'pimg-1' } }, frame: { x: 10, y: 20, width: 30, height: 20, zIndex: 4 } },
      {
        id: 't',
        slideIndex: 1,
        block: { id: 't', type: 'table', rows: [{ cells: [{ blocks: [p('t-cell-1')] }, { blocks: [p('t-cell-2')] }] }] },
        frame: { x: 50, y: 50, width: 30, height: 20 },
      },
    ],
    { 'pimg-1': picture },
  );
  const slide = deriveSlides(source)[0];

  it('copies only selected blocks that have frames, with their pictures', () => {
    const payload = copyPayload(slide, ['a', 'img', 't'])!;
    expect(payload.blocks.map((b) => b.block.id)).toEqual(['t', 'img']);
    expect(payload.assets).toEqual({ 'pimg-1': picture });
    expect(payloadPlainText(payload)).toBe('t, img');
    expect(copyPayload(slide, ['a'])).toBeUndefined();
    expect([copiedStatus(1), copiedStatus(2), pastedStatus(1), pastedStatus(3)]).toEqual(['1 bloque copiado.', '2 bloques copiados.', '1 bloque pegado.', '3 bloques pegados.']);
  });

  it('pasting twice gives unique ids, offset frames and renamed table cells', () => {
    const payload = parsePayload(JSON.stringify(copyPayload(slide, ['img', 't'])))!;
    const once = pastePayload(source, 1, payload, () => 'unused');
    const twice = pastePayload(once.document, 1, payload, () => 'unused');
    const all = [...once.ids, ...twice.ids];
    expect(new Set(all).size).toBe(4);
    const extras = readPresentationState(twice.document).extraBlocks!;
    const ids = extras.flatMap((e) => [e.id, ...(e.block.rows ?? []).flatMap((r) => r.cells.flatMap((c) => (c.blocks ?? []).map((b) => b.id)))]);
    expect(new Set(ids).size).toBe(ids.length);
    for (const id of all) {
      const extra = extras.find((e) => e.id === id)!;
      const copied = payload.blocks.find((b) => b.block.type === extra.block.type)!;
      expect([extra.frame!.x, extra.frame!.y]).toEqual([copied.frame.x + 3, copied.frame.y + 3]);
    }
    const table = extras.find((e) => e.id === once.ids[0])!;
    expect(table.block.rows![0].cells[1].blocks[0].id).toBe(`${once.ids[0]}-r1c2b1`);
    expect(table.frame!.zIndex).toBe(1);
    expect(extras.find((e) => e.id === once.ids[1])!.frame!.zIndex).toBe(6);
  });

  it('carries pictures into another document, renaming one whose id is taken', () => {
    const payload = copyPayload(slide, ['img'])!;
    const plain = pastePayload(deck([p('x')]), 1, payload, () => 'fresh');
    expect(plain.document.assets).toEqual({ 'pimg-1': picture });
    const clash = deck([p('x')], [], { 'pimg-1': { mime: 'image/jpeg', storage: 'embedded', data: '/9j/' } });
    const renamed = pastePayload(clash, 1, payload, () => 'pimg-new');
    expect(renamed.document.assets!['pimg-1'].mime).toBe('image/jpeg');
    expect(renamed.document.assets!['pimg-new']).toEqual(picture);
    const pasted = readPresentationState(renamed.document).extraBlocks!.find((e) => e.id === renamed.ids[0])!;
    expect(pasted.block.image!.assetId).toBe('pimg-new');
  });

  it.each([
    ['not JSON', '{oops'],
    ['another kind', JSON.stringify({ kind: 'other', blocks: [] })],
    ['a block without a frame', JSON.stringify({ kind: 'nuvra-presentation-blocks', blocks: [{ block: { id: 'a', type: 'paragraph' } }] })],
    ['no blocks', JSON.stringify({ kind: 'nuvra-presentation-blocks', blocks: [] })],
  ])('ignores a malformed payload: %s', (_name, text) => {
    expect(parsePayload(text)).toBeUndefined();
  });

  it('handlers copy to the clipboard and paste from memory when it holds nothing of ours', () => {
    let document = source;
    const statuses: string[] = [];
    const handlers = createClipboardHandlers({
      document: () => document,
      selectedSlide: () => 0,
      selectedBlockIds: () => ['img'],
      insertFrame: () => ({ x: 20, y: 20, width: 40, height: 30 }),
      apply: (next) => (document = next),
      status: (text) => statuses.push(text),
    });
    const store = new Map<string, string>();
    const clipboardData = { setData: (t: string, v: string) => store.set(t, v), getData: (t: string) => store.get(t) ?? '', files: [] };
    handlers.onCopy({ target: null, clipboardData, preventDefault() {} } as unknown as ClipboardEvent);
    expect(store.get('text/plain')).toBe('img');
    expect(parsePayload(store.get(CLIPBOARD_TYPE))?.blocks).toHaveLength(1);
    const empty = { getData: () => '', files: [] };
    handlers.onPaste({ target: null, clipboardData: empty, preventDefault() {} } as unknown as ClipboardEvent);
    expect(readPresentationState(document).extraBlocks).toHaveLength(3);
    expect(statuses).toEqual(['1 bloque copiado.', '1 bloque pegado.']);
  });
});

describe('undo history', () => {
  const base = deck([p('a'), br('k'), p('b')]);

  it('merges quick edits into one step and undoes them together', () => {
    let now = 0;
    const history = new PresentationHistory(() => now);
    history.record(base);
    let document = base;
    for (let i = 1; i <= 11; i++) {
      now += 600;
      document = setBlockContent(document, 'a', [{ text: 'a'.repeat(i) }]);
      history.record(document);
    }
    const undone = history.undo(document)!;
    expect(deriveSlides(undone)[0].entries[0].block.content).toEqual([{ text: 'a' }]);
    expect(history.canUndo).toBe(false);
    const redone = history.redo(undone)!;
    expect(deriveSlides(redone)[0].entries[0].block.content).toEqual([{ text: 'aaaaaaaaaaa' }]);
  });

  it('keeps separate steps apart, records unrecorded changes before undoing, and a new edit clears redo', () => {
    let now = 0;
    const history = new PresentationHistory(() => now);
    history.record(base);
    const first = setBlockFrame(base, 'a', { x: 10, y: 10, width: 20 });
    now = 1000;
    history.record(first);
    now = 2000;
    const second = setBlockFrame(first, 'b', { x: 30, y: 30, width: 20 });
    // Not recorded: undo records it first, then undoes it.
    const back = history.undo(second)!;
    expect(readPresentationState(back).blockOverrides).toEqual(readPresentationState(first).blockOverrides);
    history.record(back);
    expect(history.canRedo).toBe(true);
    now = 3000;
    history.record(setBlockContent(back, 'a', [{ text: 'z' }]));
    expect(history.canRedo).toBe(false);
  });

  it('keeps at most 100 steps', () => {
    let now = 0;
    const history = new PresentationHistory(() => now);
    let document = base;
    history.record(document);
    for (let i = 0; i < 105; i++) {
      now += 1000;
      document = setBlockContent(document, 'a', [{ text: String(i) }]);
      history.record(document);
    }
    let steps = 0;
    for (let undone = history.undo(document); undone && steps < 200; undone = history.undo(document)) {
      document = undone;
      steps++;
    }
    expect(steps).toBe(100);
  });
});


describe('pictures', () => {
  it('places a picked file as an image block sized by its ratio, naming the asset', async () => {
    const file = new File([new Uint8Array([137, 80, 78, 71])], 'foto.png', { type: 'image/png' });
    const insertFrame = { x: 24, y: 20, width: 52, height: 40 };
    const result = await insertPictureFile(deck([p('a')]), file, { kind: 'block', slide: 1, insertFrame, ratio: 1, alt: 'foto.png' }, PICK_FAILURE, async () => 0.5);
    if ('error' in result) throw new Error(result.error);
    const [assetId] = Object.keys(result.document.assets!);
    expect(assetId).toMatch(/^pimg-\d+-[0-9a-z]{6}$/);
    expect(result.document.assets![assetId]).toEqual({ mime: 'image/png', storage: 'embedded', data: 'iVBORw==' });
    const extra = readPresentationState(result.document).extraBlocks![0];
    expect(extra.block.image).toEqual({ assetId, alt: 'foto.png' });
    expect([extra.frame!.width, extra.frame!.height]).toEqual([12.94, 46]);
    expect(splitDataUrl('data:text/plain,hello')).toBeUndefined();
    expect(pictureAssetId(1700000000000, () => 0.5)).toBe('pimg-1700000000000-iiiiii');
  });

});
