/// <reference types="vite/client" />
// Test entry: mounts the spreadsheet editor on a blank workbook with the real calculation worker.
import { createRoot } from 'react-dom/client';
import { SpreadsheetEditor } from '../src/spreadsheet/SpreadsheetEditor';
import { createBlankSpreadsheetDocument, setCellsBatch, updateSheet, getActiveSheet, readSpreadsheetWorkbook, writeSpreadsheetWorkbook } from '../src/spreadsheet';
import type { NativeDocument } from '../src/document/types';
import appBarCss from '../src/ui/appBar.css?inline';
import toolbarCss from '../src/ui/toolbar.css?inline';
import sheetCss from '../src/spreadsheet/spreadsheetEditor.css?inline';

// A library build does not link its style sheet; add it to the page.
const style = window.document.createElement('style');
style.textContent = appBarCss + toolbarCss + sheetCss;
window.document.head.appendChild(style);

const changes: NativeDocument[] = [];

function mount(cellCount: number) {
  let document = createBlankSpreadsheetDocument('Prueba');
  if (cellCount > 0) {
    const workbook = readSpreadsheetWorkbook(document);
    const sheet = getActiveSheet(workbook);
    const filled = setCellsBatch(
      sheet,
      Array.from({ length: cellCount }, (_, i) => ({ point: { row: 10 + Math.floor(i / 20), column: i % 20 }, cell: { value: String(i) } })),
    );
    document = writeSpreadsheetWorkbook(document, updateSheet(workbook, sheet.id, () => filled));
  }
  const host = window.document.createElement('div');
  host.style.height = '640px';
  window.document.body.appendChild(host);
  const root = createRoot(host);
  root.render(
    <SpreadsheetEditor document={document} title="Prueba" theme="light" dirty={false} saveLabel="Guardar" onDocumentChange={(d) => changes.push(d)} />,
  );
  return () => {
    root.unmount();
    host.remove();
  };
}

(window as unknown as { nuvraTest: unknown }).nuvraTest = { mount, changes };
