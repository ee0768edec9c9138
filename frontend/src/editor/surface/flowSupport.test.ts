import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { editorExtensions } from '../schema';
import { hasAnchoredDrawings, proxyPosition } from './flowDrawings';
import { anchoredScrollTop, anchorIsFresh, visualViewportChanged } from './viewportAnchor';

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

describe('viewport anchor decisions', () => {
  it.each([
    ['lock restores the old scroll position', true, 300, 420, 300],
    ['without lock the view follows the caret down', false, 120, 400, 420],
    ['without lock the view follows the caret up', false, 60, 400, 360],
  ])('%s', (_name, lock, caretNow, scrollNow, expected) => {
    expect(anchoredScrollTop({ lock, scrollTop: 300, caretTop: 100 }, caretNow, scrollNow)).toBe(expected);
  });

  it('gives up on a changed visual viewport and on an old anchor', () => {
    const v = { height: 800, offsetTop: 0, scale: 1 };
    expect(visualViewportChanged(v, { ...v, height: 801.5 })).toBe(false);
    expect(visualViewportChanged(v, { ...v, height: 803 })).toBe(true);
    expect(visualViewportChanged(v, { ...v, offsetTop: 3 })).toBe(true);
    expect(visualViewportChanged(v, { ...v, scale: 1.02 })).toBe(true);
    expect(visualViewportChanged(null, null)).toBe(false);
    const anchor = { time: 1000 } as Parameters<typeof anchorIsFresh>[0];
    expect([2500, 2501].map((now) => anchorIsFresh(anchor, now))).toEqual([true, false]);
  });
});

describe('wrap proxy placement', () => {
  it('goes into the text block holding a picture, or the one after a block picture', () => {
    editor = new Editor({
      element: document.createElement('div'),
      extensions: editorExtensions(),
      content: {
        type: 'doc',
        content: [
          { type: 'image', attrs: { src: 'a.png', wrap: 'square', placementKind: 'anchored' } },
          { type: 'paragraph', content: [{ type: 'text', text: 'Texto' }] },
          { type: 'image', attrs: { src: 'b.png', wrap: 'square', placementKind: 'anchored' } },
          { type: 'image', attrs: { src: 'c.png' } },
        ],
      },
    });
    const doc = editor.state.doc;
    const starts: number[] = [];
    doc.forEach((_n, offset) => starts.push(offset));
    expect(hasAnchoredDrawings(doc)).toBe(true);
    expect(proxyPosition(doc, starts[0])).toBe(starts[1] + 1);
    expect(proxyPosition(doc, starts[1])).toBe(starts[1] + 1);
    // A block picture followed by another picture has no text to wrap.
    expect(proxyPosition(doc, starts[2])).toBeNull();
    expect(proxyPosition(doc, -1)).toBeNull();
    expect(proxyPosition(doc, doc.content.size)).toBeNull();
  });
});
