import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { documentToEditor } from '../document/editorMapping';
import { newDocument } from '../document/nativeDocument';
import type { PrintEnvironment } from '../document/printHtml';
import type { NativeDocument } from '../document/types';
import type { ExportResult } from '../platform/types';
import { exportPdf } from './pdfExport';
import { editorExtensions } from './schema';

const env: PrintEnvironment = { fontsReady: async () => undefined, styleSheets: () => [], baseUrl: () => 'http://127.0.0.1/' };
let editor: Editor | undefined;
afterEach(() => editor?.destroy());

function threeParagraphs(): NativeDocument {
  const doc = newDocument('Informe', new Date(0));
  doc.blocks = ['uno', 'dos', 'tres'].map((text, i) => ({ id: `b${i}`, type: 'paragraph', content: [{ text }] }));
  return doc;
}

function saver(path: string) {
  const sent: { html: string; title: string }[] = [];
  return {
    sent,
    exports: {
      saveDocumentPdf: async (html: string, title: string): Promise<ExportResult> => {
        sent.push({ html, title });
        return { path, characters: 0, paragraphs: 0 };
      },
    },
  };
}

describe('PDF export from the editor', () => {
  it('writes the editor’s page boundaries as page breaks and reports the export', async () => {
    const native = threeParagraphs();
    editor = new Editor({ extensions: editorExtensions(), content: documentToEditor(native) as never });
    const starts: number[] = [];
    editor.state.doc.forEach((_n, offset) => starts.push(offset));
    const out = saver('/tmp/Informe.pdf');
    const status = await exportPdf({
      title: 'Informe',
      nativeDocument: () => native,
      editor: { doc: editor.state.doc, boundaries: [starts[2]] },
      exports: out.exports,
      settle: async () => {},
      printEnvironment: env,
    });
    expect(status).toBe('PDF exportado');
    expect(out.sent[0].title).toBe('Informe');
    const html = out.sent[0].html;
    expect(html.indexOf('dos')).toBeLessThan(html.indexOf('<div data-page-break'));
    expect(html.indexOf('<div data-page-break')).toBeLessThan(html.indexOf('tres'));
    expect(html.match(/<div data-page-break/g)).toHaveLength(1);
  });

  it('prints the native document as it is without editor pages, and reports a cancelled dialog', async () => {
    const out = saver('');
    const status = await exportPdf({ title: 'Informe', nativeDocument: threeParagraphs, exports: out.exports, settle: async () => {}, printEnvironment: env });
    expect(status).toBe('Exportación cancelada');
    expect(out.sent[0].html).not.toContain('<div data-page-break');
    expect(out.sent[0].html).toContain('<article class="nuvra-print-content">');
  });

  it('uses one box per page when the editor placed drawings', async () => {
    const native = threeParagraphs();
    editor = new Editor({ extensions: editorExtensions(), content: documentToEditor(native) as never });
    const starts: number[] = [];
    editor.state.doc.forEach((_n, offset) => starts.push(offset));
    const margins = { top: 96, right: 96, bottom: 96, left: 96 };
    const pages = [0, 1].map((index) => ({ index, top: index * 1098, width: 816, height: 1056, margins }));
    const out = saver('/tmp/x.pdf');
    await exportPdf({
      title: 'Informe',
      nativeDocument: () => native,
      editor: { doc: editor.state.doc, boundaries: [starts[1]], drawings: { drawings: {}, pages } },
      exports: out.exports,
      settle: async () => {},
      printEnvironment: env,
    });
    expect(out.sent[0].html.match(/<section class="nuvra-print-page"/g)).toHaveLength(2);
  });

  it('ends with the export call’s error', async () => {
    const failing = { saveDocumentPdf: async (): Promise<ExportResult> => Promise.reject(new Error('no se pudo iniciar el navegador')) };
    await expect(
      exportPdf({ title: 'x', nativeDocument: threeParagraphs, exports: failing, settle: async () => {}, printEnvironment: env }),
    ).rejects.toThrow('no se pudo iniciar el navegador');
  });
});

