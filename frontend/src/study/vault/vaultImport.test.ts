import { describe, expect, it, vi } from 'vitest';
import * as converter from '../converter';
import { createImportHandler, CONVERTER_START_FAILED } from './importWorkerHandler';
import type { ImportWorkerClient } from './importWorkerClient';
import {
  createVaultImporter,
  NATIVE_WITHOUT_TEXT,
  PDF_WITHOUT_TEXT,
  VAULT_IMPORT_LIMIT_BYTES,
  VAULT_READ_SLICE_BYTES,
  type PdfLoadingTaskLike,
  type VaultImportProgress,
} from './vaultImport';

const encoder = new TextEncoder();

function fakeWorker(answer: (name: string, bytes: ArrayBuffer) => object = () => ({ markdown: '# ok', assetCount: 0 })) {
  const calls: { name: string; size: number }[] = [];
  const worker: ImportWorkerClient = {
    pendingCount: 0,
    async convert(request, options) {
      calls.push({ name: request.name, size: request.bytes.byteLength });
      options.onPosted?.();
      return answer(request.name, request.bytes) as never;
    },
  };
  return { worker, calls };
}

function fakePdf(pages: string[][]) {
  const destroyed = { task: 0, document: 0 };
  const task: PdfLoadingTaskLike = {
    promise: Promise.resolve({
      numPages: pages.length,
      getPage: async (n: number) => ({ getTextContent: async () => ({ items: pages[n - 1].map((str) => ({ str })) }), cleanup() {} }),
      destroy() {
        destroyed.document++;
      },
    }),
    destroy() {
      destroyed.task++;
    },
  };
  return { task, destroyed };
}

function importer(options: { worker?: ImportWorkerClient; browser?: boolean; pdf?: PdfLoadingTaskLike } = {}) {
  return createVaultImporter({
    worker: options.worker ?? fakeWorker().worker,
    readsPdfInPage: () => options.browser ?? false,
    openPdf: async () => options.pdf ?? fakePdf([]).task,
    randomUUID: () => 'req-1',
  });
}

const nativeDoc = (schemaVersion: number, text: string) =>
  new File(
    [JSON.stringify({ schemaVersion, metadata: { title: 'T' }, assets: { a: {}, b: {} }, blocks: text ? [{ id: 'b1', type: 'paragraph', content: [{ text }] }] : [] })],
    'Apuntes.NUVRADOC',
  );

describe('importVaultFile', () => {
  it('refuses a file over the limit before reading anything', async () => {
    const slice = vi.fn();
    const big = { name: 'big.docx', type: '', size: VAULT_IMPORT_LIMIT_BYTES + 1, slice } as unknown as File;
    await expect(importer()(big)).rejects.toThrow('Este archivo supera el límite de 40 MB para importación local.');
    expect(slice).not.toHaveBeenCalled();
  });

  it('reads in slices with progress and hands the whole file to the worker; an empty file reads in no slices', async () => {
    const { worker, calls } = fakeWorker();
    const stages: VaultImportProgress[] = [];
    const size = VAULT_READ_SLICE_BYTES + 100;
    const result = await importer({ worker })(new File([new Uint8Array(size)], 'notes.docx'), { onProgress: (p) => stages.push(p) });
    expect(result).toEqual({ markdown: '# ok', assetCount: 0 });
    expect(stages).toEqual([
      { stage: 'reading', completedBytes: 0, totalBytes: size },
      { stage: 'reading', completedBytes: VAULT_READ_SLICE_BYTES, totalBytes: size },
      { stage: 'reading', completedBytes: size, totalBytes: size },
      { stage: 'converting' },
    ]);
    expect(calls).toEqual([{ name: 'notes.docx', size }]);

    stages.length = 0;
    await importer({ worker })(new File([], 'empty.csv'), { onProgress: (p) => stages.push(p) });
    expect(stages.map((p) => p.stage)).toEqual(['reading', 'converting']);
    expect(calls[1]).toEqual({ name: 'empty.csv', size: 0 });
  });

  it('an abort during reading rejects as a cancel and converts nothing', async () => {
    const { worker, calls } = fakeWorker();
    const controller = new AbortController();
    const file = new File([new Uint8Array(VAULT_READ_SLICE_BYTES * 3)], 'long.pptx');
    const run = importer({ worker })(file, {
      signal: controller.signal,
      onProgress: (p) => {
        if (p.stage === 'reading' && p.completedBytes > 0) controller.abort('user');
      },
    });
    await expect(run).rejects.toMatchObject({ name: 'AbortError', message: 'Importación cancelada.' });
    expect(calls).toEqual([]);
  });

  it.each([
    ['a valid native document', nativeDoc(2, 'Hola mundo'), { markdown: 'Hola mundo', detectedFormat: 'nuvradoc', assetCount: 2 }],
    ['one without text', nativeDoc(1, ''), { detectedFormat: 'nuvradoc', assetCount: 2, error: NATIVE_WITHOUT_TEXT }],
    ['schema version 3', nativeDoc(3, 'x'), { detectedFormat: 'nuvradoc', assetCount: 0, error: 'El archivo Nuvra no tiene un documento nativo válido.' }],
  ])('converts %s in the page', async (_label, file, expected) => {
    const { worker, calls } = fakeWorker();
    expect(await importer({ worker })(file)).toEqual(expected);
    expect(calls).toEqual([]);
  });

  it('reads PDF text in the page in browser mode, and sends it to the worker on the desktop', async () => {
    const pdf = fakePdf([['Uno', ' dos\n'], [], ['Tres']]);
    const stages: string[] = [];
    const result = await importer({ browser: true, pdf: pdf.task })(new File(['%PDF'], 'Libro.PDF'), { onProgress: (p) => stages.push(p.stage) });
    expect(result).toEqual({ markdown: '## Página 1\n\nUno dos\n\n## Página 3\n\nTres', detectedFormat: 'pdf', assetCount: 0 });
    expect(stages).toEqual(['reading', 'reading', 'openingPdf', 'extractingPdf', 'extractingPdf', 'extractingPdf', 'extractingPdf']);
    expect(pdf.destroyed.document).toBe(1);

    const scanned = await importer({ browser: true, pdf: fakePdf([[], ['  ']]).task })(new File(['%PDF'], 'scan.pdf'));
    expect(scanned).toEqual({ detectedFormat: 'pdf', assetCount: 0, error: PDF_WITHOUT_TEXT });

    const { worker, calls } = fakeWorker();
    await importer({ worker, browser: false })(new File(['%PDF'], 'scan.pdf', { type: 'application/pdf' }));
    expect(calls).toHaveLength(1);
  });
});

describe('import worker handler', () => {
  const request = (name: string, text: string) => ({ id: 'r', name, bytes: encoder.encode(text).buffer as ArrayBuffer });

  it('converts by name or content and answers failures with the converter code', async () => {
    const handle = createImportHandler(async () => converter);
    const csv = await handle(request('tabla.csv', 'a,b\n1,2\n'));
    expect(csv).toMatchObject({ id: 'r', detectedFormat: 'csv', assetCount: 0 });
    expect(csv.markdown).toContain('| a | b |');
    expect(await handle(request('roto.docx', 'not a zip'))).toMatchObject({ id: 'r', detectedFormat: 'docx', assetCount: 0, error: expect.any(String) });
    expect((await handle(request('roto.docx', 'not a zip'))).markdown).toBeUndefined();
  });

  it('loads the converter once and answers a start failure', async () => {
    const load = vi.fn(async () => converter);
    const handle = createImportHandler(load);
    await Promise.all([handle(request('a.csv', 'x')), handle(request('b.csv', 'y'))]);
    expect(load).toHaveBeenCalledTimes(1);
    const broken = createImportHandler(() => Promise.reject(new Error('')));
    expect(await broken(request('a.csv', 'x'))).toEqual({ id: 'r', assetCount: 0, error: CONVERTER_START_FAILED });
  });
});
