import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { render, settle } from '../platform/testHarness';
import type { NativeDocument } from '../document/types';
import { createCalculationHandler } from './calculationWorkerHandler';
import { SpreadsheetEditor, spreadsheetFindEvent } from './SpreadsheetEditor';
import { createBlankSpreadsheetDocument, getActiveSheet, readSpreadsheetWorkbook } from './workbookModel';

// Runs the real message handler behind a worker-shaped object, replying asynchronously.
function fakeWorker() {
  const worker = {
    onmessage: null as ((event: MessageEvent) => void) | null,
    postMessage: (message: unknown) => handle(message),
    terminate: vi.fn(),
  };
  const handle = createCalculationHandler((reply) => queueMicrotask(() => worker.onmessage?.({ data: reply } as MessageEvent)));
  return worker;
}

function key(target: Element, name: string, init: KeyboardEventInit = {}) {
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true, ...init }));
  });
}

function setValue(input: HTMLInputElement, value: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
    input.setSelectionRange(value.length, value.length);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('SpreadsheetEditor', () => {
  it('types a formula, shows its value, commits to the workspace, undoes, finds and exports', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const changes: NativeDocument[] = [];
    const exportNativeDocumentXlsx = vi.fn(async () => ({ path: '/tmp/x.xlsx', characters: 0, paragraphs: 0 }));
    const exportNativeDocumentCSV = vi.fn(async () => ({ path: '', characters: 0, paragraphs: 0 }));
    const view = await render(
      <SpreadsheetEditor
        document={createBlankSpreadsheetDocument('Ventas')}
        title="Ventas"
        theme="light"
        dirty={false}
        saveLabel="Guardar"
        onDocumentChange={(d) => changes.push(d)}
        exports={{ exportNativeDocumentXlsx, exportNativeDocumentCSV }}
        createWorker={() => fakeWorker() as unknown as Worker}
      />,
    );
    const host = view.host;
    const grid = host.querySelector<HTMLElement>('[role="region"]')!;
    const cell = (address: string) => host.querySelector(`[data-cell-address="${address}"]`)!;
    expect(grid.getAttribute('aria-label')).toBe('Hoja de cálculo Hoja 1');
    expect(grid.dataset.gridRenderer).toBe('dom');

    for (const [address, text] of [['A1', '2'], ['A2', '=A1*21']] as const) {
      grid.focus();
      key(grid, text[0]);
      const input = host.querySelector<HTMLInputElement>('.nuvra-sheet__cell-input')!;
      expect(host.querySelector('.nuvra-sheet__mode')!.textContent).toBe('Introducir');
      setValue(input, text);
      key(input, 'Enter');
      expect(host.querySelector('.nuvra-sheet__address')!.textContent).toBe(address === 'A1' ? 'A2' : 'A3');
    }
    await settle();
    expect(cell('A2').textContent).toBe('42');
    expect(host.querySelector('[role="status"]')!.textContent).toBe('Cambios pendientes');
    expect(changes).toHaveLength(0);
    act(() => vi.advanceTimersByTime(280));
    expect(changes).toHaveLength(1);
    expect(getActiveSheet(readSpreadsheetWorkbook(changes[0])).cells['0:0']).toEqual({ '0:0': { value: '2' }, '1:0': { value: '=A1*21' } });

    // Undo the formula, then redo it.
    key(grid, 'z', { ctrlKey: true });
    await settle();
    expect(cell('A2').textContent).toBe('');
    key(grid, 'z', { ctrlKey: true, shiftKey: true });
    await settle();
    expect(cell('A2').textContent).toBe('42');

    // Find from the window event.
    act(() => {
      window.dispatchEvent(new Event(spreadsheetFindEvent));
    });
    const find = host.querySelector<HTMLInputElement>('[aria-label="Buscar valores o fórmulas"]')!;
    expect(host.querySelector('.nuvra-sheet__find-count')!.textContent).toBe('Buscar en la hoja');
    setValue(find, '42');
    await settle();
    expect(host.querySelector('.nuvra-sheet__find-count')!.textContent).toBe('1 / 1');
    key(find, 'Enter');
    expect(cell('A2').getAttribute('data-active')).toBe('true');
    setValue(find, 'zzz');
    await settle();
    expect(host.querySelector('.nuvra-sheet__find-count')!.textContent).toBe('Sin resultados');

    await act(async () => (host.querySelector('[aria-label="Exportar a Excel"]') as HTMLElement).click());
    expect(exportNativeDocumentXlsx).toHaveBeenCalledTimes(1);
    expect(host.querySelector('.nuvra-sheet__status')!.textContent).toBe('XLSX exportado');
    await act(async () => (host.querySelector('[aria-label="Exportar hoja activa a CSV"]') as HTMLElement).click());
    expect(host.querySelector('.nuvra-sheet__status')!.textContent).toBe('Exportación cancelada');

    await view.unmount();
    vi.useRealTimers();
  });
});
