import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { editorExtensions } from '../schema';
import { exclusionDecoration, flowDecorations, pageFlowKey, pageFlowSetAfter } from './pageFlow';

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

const spacers = (e: Editor) =>
  pageFlowKey
    .getState(e.state)!
    .find()
    .map((d) => d.from)
    .sort((a, b) => a - b);

// An editor over these paragraphs, with where each one starts.
function paragraphs(html: string): { e: Editor; starts: number[] } {
  editor = new Editor({ element: document.createElement('div'), extensions: editorExtensions(), content: html });
  const starts: number[] = [];
  editor.state.doc.forEach((_n, offset) => starts.push(offset));
  return { e: editor, starts };
}

describe('page-flow plugin', () => {
  it('sits between the image nodes and the find highlight in the schema', () => {
    const names = editorExtensions().map((x) => x.name);
    expect(names.slice(names.indexOf('inlineImage'), names.indexOf('inlineImage') + 3)).toEqual(['inlineImage', 'pageFlow', 'findHighlight']);
  });

  it('replaces, splices from a position, and maps its spacers', () => {
    const { e, starts } = paragraphs('<p>uno</p><p>dos</p><p>tres</p>');
    const [, second, third] = starts;
    e.view.dispatch(
      e.state.tr.setMeta(pageFlowKey, flowDecorations([
        { pos: second, height: 40, pageIndex: 1 },
        { pos: third, height: 30, pageIndex: 2 },
      ])),
    );
    expect(spacers(e)).toEqual([second, third]);
    const el = e.view.dom.querySelector('[data-page-flow-spacer="true"]') as HTMLElement;
    expect(el.dataset.pageIndex).toBe('1');
    expect(el.style.height).toBe('40px');

    e.view.dispatch(e.state.tr.setMeta(pageFlowKey, { replaceFrom: third, decorations: flowDecorations([{ pos: third, height: 12, pageIndex: 2 }]) }));
    expect(spacers(e)).toEqual([second, third]);
    expect((e.view.dom.querySelectorAll('[data-page-flow-spacer]')[1] as HTMLElement).style.height).toBe('12px');

    e.view.dispatch(e.state.tr.insertText('XY', 1));
    expect(spacers(e)).toEqual([second + 2, third + 2]);

    e.view.dispatch(e.state.tr.setMeta(pageFlowKey, []));
    expect(spacers(e)).toEqual([]);
  });

  it('splices a bounded range and keeps wrap proxies apart from the flow widgets', () => {
    const { e, starts } = paragraphs('<p>uno</p><p>dos</p><p>tres</p><p>cuatro</p>');
    const [first, second, third, fourth] = starts;
    e.view.dispatch(
      e.state.tr.setMeta(pageFlowKey, [
        ...flowDecorations([second, third, fourth].map((pos, i) => ({ pos, height: 10, pageIndex: i + 1 }))),
        exclusionDecoration(first + 1, 'pic', ['float: left', 'width: 40px']),
      ]),
    );
    // Only the flow widgets of [second, third] go; the proxy and the fourth stay.
    e.view.dispatch(e.state.tr.setMeta(pageFlowKey, { replaceFrom: second, replaceTo: third, decorations: flowDecorations([{ pos: third, height: 7, pageIndex: 1 }]) }));
    expect(spacers(e)).toEqual([first + 1, third, fourth]);
    const proxy = e.view.dom.querySelector('.nuvra-image-wrap-proxy') as HTMLElement;
    expect(proxy.parentElement!.tagName).toBe('P');
    expect(proxy.style.float).toBe('left');
    // A full splice leaves the proxy; an exclusions update swaps only proxies.
    e.view.dispatch(e.state.tr.setMeta(pageFlowKey, { replaceFrom: 0, decorations: [] }));
    expect(spacers(e)).toEqual([first + 1]);
    e.view.dispatch(e.state.tr.setMeta(pageFlowKey, { exclusions: [exclusionDecoration(second + 1, 'pic', ['float: right'])] }));
    expect(spacers(e)).toEqual([second + 1]);
  });

  it('works out the set a swap gives before it is dispatched: the same one when nothing changes, the one its apply keeps otherwise', () => {
    const { e, starts } = paragraphs('<p>uno</p><p>dos</p><p>tres</p>');
    const [, second, third] = starts;
    e.view.dispatch(e.state.tr.setMeta(pageFlowKey, flowDecorations([{ pos: second, height: 40, pageIndex: 1 }])));
    const swaps: [string, unknown, boolean][] = [
      ['the same spacer again', { replaceFrom: second, decorations: flowDecorations([{ pos: second, height: 40, pageIndex: 1 }]) }, false],
      ['nothing where there is nothing', { replaceFrom: third, decorations: [] }, false],
      ['a new height', { replaceFrom: second, decorations: flowDecorations([{ pos: second, height: 41, pageIndex: 1 }]) }, true],
      ['another place', { replaceFrom: second, decorations: flowDecorations([{ pos: third, height: 40, pageIndex: 1 }]) }, true],
    ];
    for (const [name, meta, changes] of swaps) {
      const set = pageFlowKey.getState(e.state)!;
      const tr = e.state.tr.setMeta(pageFlowKey, meta);
      const after = pageFlowSetAfter(tr, set);
      expect(after !== set, name).toBe(changes);
      e.view.dispatch(tr);
      expect(pageFlowKey.getState(e.state), name).toBe(after);
    }
    expect(spacers(e)).toEqual([third]);
  });

  it('writes a table break as a gap row plus copies of the header rows', () => {
    const header = document.createElement('tr');
    header.innerHTML = '<th contenteditable="true">Encabezado</th>';
    const decorations = flowDecorations(
      [{ pos: 50, height: 100, pageIndex: 3, tableBreak: { tablePos: 10, rowPos: 50, rowIndex: 4, columnCount: 2, headerRowPositions: [11], headerHeight: 30 } }],
      undefined,
      (pos) => (pos === 11 ? header : null),
    );
    expect(decorations.map((d) => d.spec.key)).toEqual(['table-row-gap-10-4-3-100', 'table-header-10-11-3']);
    const render = (d: (typeof decorations)[number]) => (d as unknown as { type: { toDOM: () => HTMLElement } }).type.toDOM();
    const gap = render(decorations[0]);
    expect(gap.className).toBe('nuvra-table-page-break-row');
    expect((gap.firstChild as HTMLTableCellElement).colSpan).toBe(2);
    expect((gap.firstChild as HTMLElement).style.height).toBe('70px');
    const copy = render(decorations[1]);
    expect(copy.dataset.pageFlowTableHeaderClone).toBe('true');
    expect(copy.querySelector('th')!.getAttribute('contenteditable')).toBe('false');
    expect(header.querySelector('th')!.getAttribute('contenteditable')).toBe('true');
  });
});
