import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { createBrowserAdapter } from './browserAdapter';
import type { CloudClient } from './cloudApi';
import { readEnvelope } from './envelope';
import { NotAvailableError } from './errors';
import { fileNameFromTitle, type PickedFile } from './files';
import { isDesktopHost } from './index';
import { createLocalStore } from './localStore';
import type { PlatformAdapter } from './types';

const noCloud = {} as CloudClient;

function browser(picked: PickedFile | null = null, saved = { cancelled: false }) {
  const writes: string[] = [];
  const adapter = createBrowserAdapter({
    cloud: noCloud,
    store: createLocalStore(() => new IDBFactory()),
    save: async (_blob, name) => {
      writes.push(name);
      return saved;
    },
    write: async (_handle, _blob, name) => {
      writes.push(name);
    },
    open: async () => picked,
    now: () => Date.UTC(2026, 0, 2),
  });
  return { adapter, writes };
}

const pick = (name: string, text: string): PickedFile => ({ file: new File([text], name) });
const nativeJson = (title: string) => JSON.stringify({ schemaVersion: 2, kind: 'document', metadata: { title }, blocks: [] });

describe('choosing the form', () => {
  it.each([
    ['macOS-style message handler', { webkit: { messageHandlers: { external: { postMessage: () => {} } } } }, true],
    ['Windows web view', { chrome: { webview: { postMessage: () => {} } } }, true],
    ['the shell runtime', { nuvraRuntime: { call: () => {} } }, true],
    ['a handler without postMessage', { webkit: { messageHandlers: { external: {} } } }, false],
    ['a plain browser', {}, false],
    [
      'a host that throws while looked at',
      Object.defineProperty({}, 'webkit', {
        get() {
          throw new Error('denied');
        },
      }),
      false,
    ],
  ])('%s', (_name, host, desktop) => {
    expect(isDesktopHost(host)).toBe(desktop);
  });
});

describe('browser form refusals and defaults', () => {
  it.each([
    ['openPdf', (a: PlatformAdapter) => a.documents.openPdf(), 'El lector de PDF'],
    ['openMarkdown', (a: PlatformAdapter) => a.documents.openMarkdown(), 'Abrir Markdown'],
    ['importDocxNativeAt', (a: PlatformAdapter) => a.documents.importDocxNativeAt('/x.docx'), 'Importar DOCX'],
    ['exportNativeDocumentPptxAt', (a: PlatformAdapter) => a.exports.exportNativeDocumentPptxAt('/x', '{}'), 'Exportar a PPTX en una ruta'],
    ['buildPresentationFromDocument', (a: PlatformAdapter) => a.exports.buildPresentationFromDocument('{}'), 'Generar presentaciones'],
    ['installModel', (a: PlatformAdapter) => a.ai.installModel('m'), 'La IA local'],
    ['generateDeck', (a: PlatformAdapter) => a.ai.generateDeck('{}'), 'El estudio de decks con IA'],
    ['restartToApplyUpdate', (a: PlatformAdapter) => a.system.restartToApplyUpdate(), 'Las actualizaciones automáticas'],
  ])('%s is refused', async (_name, run, feature) => {
    const error = await run(browser().adapter).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(NotAvailableError);
    expect((error as NotAvailableError).name).toBe('NotAvailableError');
    expect((error as NotAvailableError).feature).toBe(feature);
    expect((error as Error).message).toBe(`${feature} solo está disponible en la aplicación de escritorio.`);
  });

  it('answers harmless defaults', async () => {
    const { adapter } = browser();
    expect(Object.values(adapter.capabilities).every((v) => v === false)).toBe(true);
    expect(await adapter.ai.cancelModelInstall('m')).toBe(false);
    expect(await adapter.documents.startFileOpenHandling()).toEqual([]);
    expect(await adapter.system.listInstalledFonts()).toEqual(['Arial', 'Georgia', 'Times New Roman', 'Courier New', 'Verdana', 'Trebuchet MS']);
    expect(await adapter.system.checkForUpdates()).toEqual({ configured: false, currentVersion: '0.1.0', channel: '', state: 'unconfigured', available: false });
    expect(() => adapter.on('nuvra:open-file', () => {})()).not.toThrow();
  });
});

describe('browser documents', () => {
  it('saves without a picker, then reopens, describes and renames the stored record', async () => {
    const { adapter, writes } = browser();
    const saved = await adapter.documents.saveNativeDocument(nativeJson('  Plan: Q1/Q2?  '));
    expect(writes).toEqual(['Plan Q1 Q2.nuvradoc']);
    expect(saved.path).toMatch(/^idb:\/\/[0-9a-f-]+\.nuvradoc$/);
    expect(saved.title).toBe('Plan: Q1/Q2?');

    const reopened = await adapter.documents.openAnyNativeDocumentAt(saved.path);
    expect(JSON.parse(reopened.document).metadata.title).toBe('  Plan: Q1/Q2?  ');
    const info = await adapter.documents.getFileInfo(saved.path);
    expect(info).toEqual({ path: saved.path, exists: true, size: reopened.document.length, modifiedAt: '2026-01-02T00:00:00.000Z' });

    expect(await adapter.documents.renameDocument(saved.path, 'Nuevo')).toEqual({ path: saved.path, title: 'Nuevo' });
    expect(JSON.parse((await adapter.documents.openAnyNativeDocumentAt(saved.path)).document).metadata.title).toBe('Nuevo');

    const again = await adapter.documents.saveNativeDocumentAt(saved.path, nativeJson(''));
    expect(again.path).toBe(saved.path);
    expect(again.title).toBe('Nuevo');
  });

  it('answers for paths it does not hold', async () => {
    const { adapter } = browser();
    expect(await adapter.documents.getFileInfo('/home/u/a.nuvradoc')).toEqual({ path: '/home/u/a.nuvradoc', exists: false, size: 0, modifiedAt: '' });
    await expect(adapter.documents.openAnyNativeDocumentAt('idb://missing.nuvradoc')).rejects.toThrow('No se encontró ese documento guardado.');
  });

  it('gives the empty result when the save picker is cancelled', async () => {
    const { adapter } = browser(null, { cancelled: true });
    expect(await adapter.documents.saveNativeDocument(nativeJson('x'))).toEqual({ path: '', title: '', document: '' });
    expect(await adapter.documents.saveMarkdown('# x', '')).toEqual({ path: '', title: '', document: '' });
  });

  it.each([
    ['notes.txt', 'hola', 'Selecciona un archivo .nuvradoc o .md.'],
    ['a.nuvradoc', '{nope', 'El archivo .nuvradoc no contiene JSON válido.'],
    ['a.NUVRADOC', '{"kind":"document"}', 'El archivo no contiene un documento Nuvra válido.'],
  ])('opening %s fails', async (name, text, message) => {
    await expect(browser(pick(name, text)).adapter.documents.openAnyNativeDocument()).rejects.toThrow(message);
  });

  it('opens a Markdown file as a stored note and nothing when nothing is picked', async () => {
    const note = await browser(pick('Ideas.MD', '# Ideas')).adapter.documents.openAnyNativeDocument();
    expect(note).toMatchObject({ title: 'Ideas', document: '# Ideas' });
    expect(note.path).toMatch(/^idb:\/\/.+\.md$/);
    expect(await browser(null).adapter.documents.openAnyNativeDocument()).toEqual({ path: '', title: '', document: '' });
  });

  it.each([
    ['a<b>c:d"e/f\\g|h?i*j', 'a b c d e f g h i j'],
    ['Informe final...  ', 'Informe final'],
    ['tab\there\u0001', 'tab here'],
    ['???', 'Documento sin título'],
  ])('file name of %j', (title, name) => {
    expect(fileNameFromTitle(title)).toBe(name);
  });
});

describe('browser envelope reader', () => {
  it.each([
    ['plain text', 'Hola', { content: 'Hola', parsed: false }],
    [
      'fenced action with content and plan',
      '```xml\n<nuvra-action mode="replaceDocument"><nuvra-plan>{"profile":"report"}</nuvra-plan><nuvra-content> <p>x</p> </nuvra-content></NUVRA-ACTION>\n```',
      { content: '<p>x</p>', parsed: true, action: { mode: 'replaceDocument', content: '<p>x</p>', plan: { profile: 'report' } } },
    ],
    ['single-quoted mode, whole body', "<nuvra-action mode='answer'> Sí </nuvra-action>", { content: 'Sí', parsed: true, action: { mode: 'answer', content: 'Sí' } }],
    ['delete ignores content', '<nuvra-action mode="deleteSelection">x</nuvra-action>', { content: '', parsed: true, action: { mode: 'deleteSelection', content: '' } }],
    ['unknown mode', '<nuvra-action mode="explode">x</nuvra-action>', { parsed: false }],
    ['no closing tag', '<nuvra-action mode="answer">x', { parsed: false }],
  ])('%s', (_name, text, expected) => {
    expect(readEnvelope(text, 'openai', 'gpt-5', 5)).toMatchObject({ provider: 'openai', model: 'gpt-5', durationMs: 5, ...expected });
  });
});
