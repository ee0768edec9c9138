import { Editor } from '@tiptap/core';
import { NodeSelection } from '@tiptap/pm/state';
import { afterEach, describe, expect, it } from 'vitest';
import { layoutConfig } from '../../document/pageGeometry';
import { editorExtensions } from '../schema';
import {
  captionLine,
  clampMoveOffset,
  DEFAULT_OCTAGON,
  fitSize,
  imageMode,
  imgStyle,
  insertVertex,
  keyboardChange,
  loadedSizeAttrs,
  modeStyle,
  moveVertex,
  parseContour,
  removeVertex,
  resetSizeAttrs,
  resizeBox,
  rotationFromPointer,
  sizeFromPoints,
  type Handle,
} from './imageGeometry';
import { applyWrapChange } from './imageCommands';

describe('display mode', () => {
  it.each([
    [{ wrap: 'square', placementKind: 'anchored' }, true, 'inline-floating'],
    [{ wrap: 'tight', placementKind: 'anchored' }, false, 'floated'],
    [{ wrap: 'top-bottom', placementKind: 'anchored' }, true, 'floated'],
    [{ wrap: 'behind', placementKind: 'anchored' }, false, 'translated'],
    [{ wrap: 'in-front' }, false, 'translated'],
    [{ wrap: 'inline' }, true, 'inline'],
    [{ wrap: 'behind', placementKind: 'inline' }, false, 'inline'],
  ])('%o (inline node %s) is %s', (attrs, inlineNode, mode) => {
    expect(imageMode(attrs, inlineNode)).toBe(mode);
  });

  it('places by offsets and distances on the float side', () => {
    const base = { x: 10, y: 6, distanceTopPt: 3, distanceLeftPt: 6, distanceRightPt: 9, distanceBottomPt: 12 };
    expect(modeStyle({ ...base, wrap: 'square' }, 'floated')).toMatchObject({ float: 'left', marginTop: '10px', marginBottom: '16px', marginLeft: '18px', zIndex: 1 });
    expect(modeStyle({ ...base, wrap: 'square', wrapSide: 'left' }, 'floated')).toMatchObject({ float: 'right', marginRight: '2px' });
    expect(modeStyle({ ...base, wrap: 'square', float: 'right' }, 'inline-floating')).toMatchObject({ position: 'absolute', top: '10px', right: '2px' });
    expect(modeStyle({ x: 5, y: -4, wrap: 'in-front' }, 'translated')).toEqual({ zIndex: 12, transform: 'translate(5px, -4px)' });
    expect(modeStyle({ wrap: 'behind' }, 'translated').zIndex).toBe(0);
    expect(modeStyle({ wrap: 'tight', wrapPolygon: JSON.stringify(DEFAULT_OCTAGON) }, 'floated').shapeOutside).toMatch(/^polygon\(8% 0%, 92% 0%/);
  });
});

describe('crop and caption', () => {
  it('scales and shifts the img inside the frame, clamping crops to 49', () => {
    expect(imgStyle({ cropLeft: 10, cropRight: 10, cropTop: 25, cropBottom: 25 }, 160, 100)).toMatchObject({
      left: '-20px',
      top: '-50px',
      width: '200px',
      height: '200px',
    });
    // Crops above 49 count as 49 per side: the scale never reaches zero.
    expect(parseFloat(imgStyle({ cropLeft: 80, cropRight: 80 }, 100, 100).width)).toBeCloseTo(5000, 3);
    expect(imgStyle({ rotationDeg: 90, flipHorizontal: true }, 0, 0)).toEqual({ transform: 'rotate(90deg) scaleX(-1) scaleY(1)', height: 'auto' });
  });

  it.each([
    [{ captionText: 'Mapa' }, 3, 'Figura 3: Mapa'],
    [{ captionText: 'Mapa', captionLabel: 'Tabla', captionNumber: 7 }, 3, 'Tabla 7: Mapa'],
    [{ captionText: 'Mapa' }, 0, 'Figura: Mapa'],
    [{ captionText: '' }, 1, ''],
  ])('caption %o #%d', (attrs, ordinal, text) => {
    expect(captionLine(attrs, ordinal)).toBe(text);
  });
});

describe('sizes', () => {
  const letter = layoutConfig({ pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal' }).content;

  it('fits a 3000 × 2000 image to the letter content width keeping its ratio', () => {
    expect(letter).toEqual({ width: 624, height: 864 });
    expect(loadedSizeAttrs({}, { width: 3000, height: 2000 }, letter)).toEqual({
      width: 624,
      height: 416,
      widthPt: 468,
      heightPt: 312,
      originalWidthPx: 3000,
      originalHeightPx: 2000,
    });
    expect(loadedSizeAttrs({ width: 624, height: 416 }, { width: 3000, height: 2000 }, letter)).toBeNull();
    expect(loadedSizeAttrs({}, null, letter)).toMatchObject({ width: 400, height: 300, originalWidthPx: 400 });
  });

  it.each([
    [{ width: 10, height: 10 }, true, { width: 60, height: 40 }],
    [{ width: 1000, height: 100 }, true, { width: 624, height: 62 }],
    [{ width: 1000, height: 2000 }, false, { width: 624, height: 864 }],
    [{ width: 100.4, height: 80.6 }, true, { width: 100, height: 81 }],
  ])('fitSize %o keep=%s', (size, keep, out) => {
    expect(fitSize(size, letter, keep)).toEqual(out);
  });

  const start = { width: 200, height: 100, x: 50, y: 20 };
  it.each<[Handle, number, number, boolean, boolean, { width: number; height: number; x: number; y: number }]>([
    ['e', 40, 99, true, false, { width: 240, height: 100, x: 50, y: 20 }],
    ['w', 40, 0, true, false, { width: 160, height: 100, x: 90, y: 20 }],
    ['n', 0, -30, true, false, { width: 200, height: 130, x: 50, y: -10 }],
    ['se', 100, 10, true, false, { width: 300, height: 150, x: 50, y: 20 }],
    ['se', 5, 50, true, false, { width: 300, height: 150, x: 50, y: 20 }],
    ['se', 100, 10, false, false, { width: 300, height: 110, x: 50, y: 20 }],
    ['nw', 20, 0, true, false, { width: 180, height: 90, x: 70, y: 30 }],
    ['e', 20, 0, false, true, { width: 240, height: 100, x: 30, y: 20 }],
    ['w', 500, 0, false, false, { width: 60, height: 100, x: 190, y: 20 }],
    ['s', 0, -500, false, false, { width: 200, height: 40, x: 50, y: 20 }],
  ])('resize %s by (%d, %d) keep=%s centre=%s', (handle, dx, dy, keepAspect, fromCentre, out) => {
    expect(resizeBox(start, handle, dx, dy, { keepAspect, fromCentre })).toEqual(out);
  });

  it('resets to the original size, else keeps the current one', () => {
    expect(resetSizeAttrs({ width: 50, height: 50, originalWidthPx: 333, originalHeightPx: 222 })).toEqual({ width: 333, height: 222, widthPt: 249.75, heightPt: 166.5 });
    expect(resetSizeAttrs({ width: 101, height: 77 })).toEqual({ width: 101, height: 77, widthPt: 75.75, heightPt: 57.75 });
  });

  it.each([
    [{ widthPt: 200, heightPt: 100 }, 'width', 300, { widthPt: 300, heightPt: 150, width: 400, height: 200 }],
    [{ widthPt: 200, heightPt: 100 }, 'height', 10, { widthPt: 60, heightPt: 30, width: 80, height: 40 }],
    [{ widthPt: 0, heightPt: 0 }, 'width', 100, { widthPt: 100, heightPt: 75 }],
    [{ widthPt: 200, heightPt: 100, lockAspectRatio: false }, 'width', 10, { widthPt: 45, heightPt: 100 }],
  ] as const)('dialog size %o %s=%d', (attrs, side, value, out) => {
    expect(sizeFromPoints(attrs, side, value)).toMatchObject(out);
  });
});

describe('rotation and keyboard', () => {
  const c = { x: 0, y: 0 };
  it.each([
    [{ x: 0, y: 10 }, 0, false, 90],
    [{ x: 0, y: 10 }, 300, false, 30],
    [{ x: 10, y: 2 }, 0, true, 15],
    [{ x: 10, y: -2 }, 0, true, 345],
    [{ x: -10, y: 0 }, 0, false, 180],
  ])('pointer to %o from 0° start %d snap=%s → %d', (to, startRotation, snap, deg) => {
    expect(rotationFromPointer(c, { x: 10, y: 0 }, to, startRotation, snap)).toBeCloseTo(deg, 0);
  });

  it('maps keys to rotation steps and point moves', () => {
    expect(keyboardChange({ key: 'ArrowLeft', altKey: true })).toEqual({ rotateBy: -15 });
    expect(keyboardChange({ key: 'ArrowDown' })).toEqual({ dxPt: 0, dyPt: 1 });
    expect(keyboardChange({ key: 'ArrowLeft', metaKey: true })).toEqual({ dxPt: -0.25, dyPt: 0 });
    expect(keyboardChange({ key: 'a' })).toBeNull();
  });
});

describe('moving', () => {
  const pages = { pageHeight: 1056, gap: 42, marginTop: 96, marginBottom: 96 };
  it.each([
    [0, 0, { x: 0, y: 0 }],
    [-100, 0, { x: -20, y: 0 }],
    [1000, 0, { x: 404, y: 0 }],
    // Dragged into the gap below page 1: held at the bottom of its content band.
    [0, 800, { x: 0, y: 960 - 100 - 200 }],
    // On page 2 the band starts at 1098 + 96.
    [0, 990, { x: 0, y: 1194 - 200 }],
  ])('offset (%d, %d)', (x, y, out) => {
    expect(clampMoveOffset(x, y, { baseLeft: 20, baseTop: 200, width: 200, height: 100, contentWidth: 624, pages })).toEqual(out);
  });
});

describe('contour', () => {
  it('parses, clamps and falls back to the octagon', () => {
    expect(parseContour('[{"x":-5,"y":50},{"x":120,"y":0},{"x":50,"y":100}]')).toEqual([
      { x: 0, y: 50 },
      { x: 100, y: 0 },
      { x: 50, y: 100 },
    ]);
    expect(parseContour('[{"x":1,"y":1}]')).toEqual(DEFAULT_OCTAGON);
    expect(parseContour('{nope')).toEqual(DEFAULT_OCTAGON);
  });

  it('moves, removes (never below three) and inserts vertices', () => {
    const tri = parseContour('[{"x":0,"y":0},{"x":100,"y":0},{"x":50,"y":100}]');
    expect(removeVertex(tri, 0)).toBe(tri);
    const quad = insertVertex(tri, 0, { x: 50, y: -3 });
    expect(quad[1]).toEqual({ x: 50, y: 0 });
    expect(removeVertex(quad, 1)).toEqual(tri);
    expect(moveVertex(tri, 2, { x: 150, y: 40 })[2]).toEqual({ x: 100, y: 40 });
  });
});

describe('changing the wrap writes the image attributes', () => {
  let editor: Editor | undefined;
  afterEach(() => editor?.destroy());

  const open = (attrs: Record<string, unknown>) => {
    editor = new Editor({
      element: document.createElement('div'),
      extensions: editorExtensions(),
      content: { type: 'doc', content: [{ type: 'paragraph', attrs: { blockId: 'b1' }, content: [{ type: 'inlineImage', attrs: { src: 'x.png', width: 100, height: 80, ...attrs } }] }] },
    });
    editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, 1)));
    return editor;
  };
  const image = (e: Editor) => e.state.doc.nodeAt(e.state.selection.from)!.attrs;

  it.each([
    ['tight', {}, { wrap: 'tight', placementKind: 'anchored', wrapPolygon: JSON.stringify(DEFAULT_OCTAGON), anchorBlockId: 'b1' }],
    ['through', { wrapPolygon: '[{"x":0,"y":0},{"x":1,"y":0},{"x":0,"y":1}]' }, { wrapPolygon: '[{"x":0,"y":0},{"x":1,"y":0},{"x":0,"y":1}]' }],
    ['square', {}, { wrap: 'square', placementKind: 'anchored', wrapPolygon: '' }],
    ['inline', { wrap: 'behind', placementKind: 'anchored', x: 40, y: 9, horizontalOffsetPt: 30 }, { wrap: 'inline', placementKind: 'inline', x: 0, y: 0, horizontalOffsetPt: 0 }],
  ])('to %s from %o', (wrap, attrs, out) => {
    const e = open(attrs);
    expect(applyWrapChange(e, wrap)).toBe(true);
    expect(image(e)).toMatchObject(out);
  });
});
