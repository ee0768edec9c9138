import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { render } from '../platform/testHarness';
import { gridLayout, visibleRange } from './gridGeometry';
import { SpreadsheetGrid } from './SpreadsheetGrid';
import { createBlankSpreadsheetSheet } from './workbookModel';

afterEach(() => {
  vi.restoreAllMocks();
  delete (document as { fonts?: unknown }).fonts;
});

describe('SpreadsheetGrid on a canvas', () => {
  it('paints again when a face of the typeface finishes loading', async () => {
    const fonts = new EventTarget();
    Object.defineProperty(document, 'fonts', { value: fonts, configurable: true });
    const drawn: string[] = [];
    const ctx = new Proxy({} as Record<string | symbol, unknown>, {
      get: (target, name) => (name in target ? target[name] : name === 'fillText' ? (text: string) => drawn.push(text) : () => undefined),
      set: (target, name, value) => ((target[name] = value), true),
    });
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(ctx as unknown as CanvasRenderingContext2D);
    const layout = gridLayout(createBlankSpreadsheetSheet(), 1);
    const view = { scrollTop: 0, scrollLeft: 0, width: 300, height: 100 };
    const grid = await render(
      <SpreadsheetGrid
        layout={layout}
        view={view}
        range={visibleRange(layout, view)}
        renderer="canvas"
        theme="light"
        selection={{ anchor: { row: 0, column: 0 }, focus: { row: 0, column: 0 } }}
        references={[]}
        editing={false}
        cellView={(p) => ({ text: p.row === 0 && p.column === 0 ? 'Año' : '', style: {}, borders: {} })}
        onSelectColumn={() => {}}
        onSelectRow={() => {}}
        onSelectAll={() => {}}
      />,
    );
    const before = drawn.filter((t) => t === 'Año').length;
    expect(before).toBeGreaterThan(0);
    await act(async () => fonts.dispatchEvent(new Event('loadingdone')));
    expect(drawn.filter((t) => t === 'Año').length).toBeGreaterThan(before);
    await grid.unmount();
    // Once the grid is gone nothing listens any more.
    const after = drawn.length;
    await act(async () => fonts.dispatchEvent(new Event('loadingdone')));
    expect(drawn.length).toBe(after);
  });
});
