import { describe, expect, it } from 'vitest';
import { newDocument } from '../../document/nativeDocument';
import type { NativeDocument } from '../../document/types';
import { isDirty, reconcileOpenDocuments } from './openDocuments';
import { readRecentDocuments } from './recentDocuments';
import { testWorkspace } from './testHost';

// A failure as the backend gives it: its text and its code.
const backendError = (message: string, code: string) => Object.assign(new Error(message), { code });

function nativeText(doc: NativeDocument, title = doc.metadata.title) {
  return JSON.stringify({ ...doc, metadata: { ...doc.metadata, title } }, null, 2);
}

async function openNative(ws: ReturnType<typeof testWorkspace>, path: string, title = 'Informe') {
  ws.documents.openAnyNativeDocumentAt.mockResolvedValueOnce({ path, title, document: nativeText(newDocument(title)) });
  await ws.flows.openAtPath(path);
}

describe('cancelled dialogs', () => {
  it.each([
    ['native-as', 'Guardado cancelado'],
    ['docx-as', 'Guardado cancelado'],
    ['pptx-as', 'Guardado cancelado'],
    ['pdf', 'Exportación cancelada'],
    ['markdown-as', 'Guardado cancelado'],
  ] as const)('save %s gives %s and changes nothing', async (format, text) => {
    const ws = testWorkspace({ editorText: 'Hola' });
    ws.flows.create('document');
    const before = ws.state();
    await ws.flows.save(format);
    expect(ws.status()).toBe(text);
    expect(ws.state()).toEqual(before);
  });

  it.each([
    ['openWithDialog', 'Apertura cancelada'],
    ['openPdfWithDialog', 'Apertura cancelada'],
    ['importWord', 'Importación cancelada'],
  ] as const)('%s gives %s and opens nothing', async (flow, text) => {
    const ws = testWorkspace();
    await ws.flows[flow]();
    expect(ws.status()).toBe(text);
    expect(ws.state().documents).toEqual([]);
  });
});

describe('failures become the status line', () => {
  it.each([
    ['with a code', backendError('write /d/informe.nuvradoc: no space left on device', 'disk-full'), 'No queda espacio en el disco. Libera espacio o elige otra carpeta e inténtalo de nuevo.'],
    ['without a message', new Error(''), 'No se pudo guardar el documento'],
  ])('a failed save %s keeps the document dirty and its content', async (_name, error, text) => {
    const ws = testWorkspace({ editorText: 'Texto importante' });
    await openNative(ws, '/d/informe.nuvradoc');
    ws.setState({ ...ws.state(), documents: reconcileOpenDocuments(ws.state().documents, ws.state().documents.map((d) => ({ ...d, revision: 5 }))) });
    const before = ws.state();
    ws.documents.saveNativeDocumentAt.mockRejectedValueOnce(error);
    await ws.flows.save('native');
    expect(ws.status()).toBe(text);
    expect(ws.state()).toEqual(before);
    expect(isDirty(ws.active()!)).toBe(true);
    expect(ws.flows.isSaving()).toBe(false);
  });

  it.each([
    ['openWithDialog', 'openAnyNativeDocument', 'No se pudo abrir el documento'],
    ['openPdfWithDialog', 'openPdf', 'No se pudo abrir el PDF'],
    ['importWord', 'importDocxNative', 'No se pudo importar el DOCX'],
  ] as const)('%s without a message shows the fallback', async (flow, call, text) => {
    const ws = testWorkspace();
    ws.documents[call].mockRejectedValueOnce(new Error(''));
    await ws.flows[flow]();
    expect(ws.status()).toBe(text);
  });

  it('an unreadable native file leaves the open documents as they were', async () => {
    const ws = testWorkspace();
    ws.flows.create('note');
    const before = ws.state();
    ws.documents.openAnyNativeDocument.mockResolvedValueOnce({ path: '/x.nuvradoc', title: '', document: '{"schemaVersion":9}' });
    await ws.flows.openWithDialog();
    expect(ws.status()).toBe('El archivo Nuvra no tiene un documento nativo válido.');
    expect(ws.state()).toEqual(before);
  });

  it('refuses a Word import before the backend is ready', async () => {
    const ws = testWorkspace({ backendReady: false });
    await ws.flows.importWord();
    expect(ws.status()).toBe('El puente para importar documentos todavía no está listo.');
    expect(ws.documents.importDocxNative).not.toHaveBeenCalled();
  });
});

describe('native save', () => {
  it('a document imported from Word opens the save dialog, then is clean under the file name', async () => {
    const ws = testWorkspace({ editorText: 'Hola' });
    ws.documents.importDocxNative.mockResolvedValueOnce({ path: '/d/carta.docx', title: 'Carta', document: nativeText(newDocument('Carta')) });
    await ws.flows.importWord();
    expect(ws.status()).toBe('DOCX importado: Carta');
    const echo = nativeText(newDocument('Mi carta'));
    ws.documents.saveNativeDocument.mockResolvedValueOnce({ path: '/d/Mi carta.nuvradoc', title: 'Mi carta', document: echo });
    await ws.flows.save('native');
    // The file name differs from the document title: still one write, the
    // backend titling it after the name.
    expect(ws.documents.saveNativeDocument).toHaveBeenCalledTimes(1);
    expect(JSON.parse(ws.documents.saveNativeDocument.mock.calls[0][0]).metadata.title).toBe('Carta');
    expect(ws.documents.saveNativeDocumentAt).not.toHaveBeenCalled();
    expect(ws.active()!.nativeDocument!.metadata.title).toBe('Mi carta');
    const record = ws.active()!;
    expect(record).toMatchObject({ path: '/d/Mi carta.nuvradoc', title: 'Mi carta', lastSavedNativeJson: echo });
    expect(isDirty(record)).toBe(false);
    expect(ws.state()).toMatchObject({ title: 'Mi carta', path: '/d/Mi carta.nuvradoc' });
    expect(ws.status()).toBe('Documento Nuvra guardado');
    expect(readRecentDocuments(ws.storage)[0]).toMatchObject({ path: '/d/Mi carta.nuvradoc', kind: 'document' });
  });

  it('saves a native file in place with the editor content', async () => {
    const ws = testWorkspace({ editorText: 'Nuevo texto' });
    await openNative(ws, '/d/informe.nuvradoc');
    await ws.flows.save('native');
    expect(ws.documents.saveNativeDocument).not.toHaveBeenCalled();
    const [, json] = ws.documents.saveNativeDocumentAt.mock.calls[0];
    expect(json).toContain('Nuevo texto');
    expect(json).toBe(JSON.stringify(JSON.parse(json), null, 2));
  });

  it('switching away from a clean tab keeps it clean, a dirty one stays dirty', async () => {
    const ws = testWorkspace({ editorText: 'Texto' });
    await openNative(ws, '/d/a.nuvradoc', 'A');
    await openNative(ws, '/d/b.nuvradoc', 'B');
    const [a, b] = ws.state().documents;
    expect([isDirty(a), isDirty(b)]).toEqual([false, false]);
    ws.setState({ ...ws.state(), documents: reconcileOpenDocuments(ws.state().documents, ws.state().documents.map((d) => (d.id === b.id ? { ...d, revision: 9 } : d))) });
    ws.flows.persistCurrent();
    ws.flows.activate(a);
    expect(ws.state().documents.map(isDirty)).toEqual([false, true]);
  });

  it('ignores a save while one is running', async () => {
    const ws = testWorkspace({ editorText: 'a' });
    await openNative(ws, '/d/a.nuvradoc');
    let release!: () => void;
    ws.documents.saveNativeDocumentAt.mockImplementationOnce(
      (path: string) => new Promise((resolve) => (release = () => resolve({ path, title: 'Informe', document: '' }))),
    );
    const first = ws.flows.save('native');
    await ws.flows.save('native');
    await Promise.resolve();
    release();
    await first;
    expect(ws.documents.saveNativeDocumentAt).toHaveBeenCalledTimes(1);
  });
});

describe('notes', () => {
  it('typing makes a note dirty and saving it in place clears that', async () => {
    const ws = testWorkspace();
    ws.documents.openAnyNativeDocument.mockResolvedValueOnce({ path: '/n/ideas.md', title: 'ideas', document: '# Ideas' });
    await ws.flows.openWithDialog();
    expect(ws.status()).toBe('Apunte Markdown abierto: ideas');
    expect(isDirty(ws.active()!)).toBe(false);
    const typed = ws.state().documents.map((d) => ({ ...d, markdown: '# Ideas\n\nmás' }));
    ws.setState({ ...ws.state(), documents: reconcileOpenDocuments(ws.state().documents, typed) });
    expect(isDirty(ws.active()!)).toBe(true);
    await ws.flows.save('native');
    expect(ws.documents.saveMarkdownAt).toHaveBeenCalledWith('/n/ideas.md', '# Ideas\n\nmás', 'ideas');
    expect(ws.status()).toBe('Apunte Markdown guardado');
    expect(isDirty(ws.active()!)).toBe(false);
  });
});

describe('opening', () => {
  it('the same path twice replaces the tab, clean', async () => {
    const ws = testWorkspace();
    await openNative(ws, '/d/a.nuvradoc');
    await openNative(ws, '/d/a.nuvradoc', 'Otro');
    expect(ws.state().documents).toHaveLength(1);
    expect(ws.active()!.title).toBe('Otro');
    expect(isDirty(ws.active()!)).toBe(false);
  });

  it('a placeholder title is replaced by the file name; new tabs raise the version', async () => {
    const ws = testWorkspace();
    ws.documents.openAnyNativeDocumentAt.mockResolvedValueOnce({ path: '/d/plan.nuvradoc', title: '', document: nativeText(newDocument('Documento sin título')) });
    await ws.flows.openAtPath('/d/plan.nuvradoc');
    expect(ws.statuses).toEqual(['Abriendo plan…', 'Documento Nuvra abierto: plan']);
    expect(ws.state().version).toBe(1);
  });

  it('a PDF path opens in the reader with its annotations as saved state', async () => {
    const ws = testWorkspace();
    ws.documents.openAnyNativeDocumentAt.mockResolvedValueOnce({ path: '/p/guia.PDF', title: 'guia', document: '' });
    ws.documents.openPdfAt.mockResolvedValueOnce({ path: '/p/guia.PDF', title: '', data: 'JVBER', annotations: '{"version":2,"highlights":[{"id":"h","pageIndex":0,"rect":{"x":0.1,"y":0.2,"width":0.3,"height":0.05},"color":"#ffe066"}]}' });
    await ws.flows.openAtPath('/p/guia.PDF');
    const record = ws.active()!;
    expect(record.pdf).toMatchObject({ path: '/p/guia.PDF', title: 'guia', data: 'JVBER' });
    expect(JSON.parse(record.lastSavedPdfJson!)).toEqual({
      version: 2,
      highlights: [{ id: 'h', pageIndex: 0, rect: { x: 0.1, y: 0.2, width: 0.3, height: 0.05 }, color: '#ffe066' }],
      notes: [],
    });
    expect(isDirty(record)).toBe(false);
    expect(ws.status()).toBe('PDF abierto: guia');
  });

  it('a recent entry whose file is gone is removed', async () => {
    const ws = testWorkspace();
    await openNative(ws, '/d/a.nuvradoc');
    ws.documents.getFileInfo.mockResolvedValueOnce({ path: '/d/a.nuvradoc', exists: false, size: 0, modifiedAt: '' });
    await ws.flows.openRecent('/d/a.nuvradoc');
    expect(ws.status()).toBe('Ese documento reciente ya no existe y fue removido.');
    expect(readRecentDocuments(ws.storage)).toEqual([]);
  });
});

describe('PDF tabs and exports', () => {
  it('saves a PDF tab by writing its annotations', async () => {
    const ws = testWorkspace();
    ws.documents.openPdf.mockResolvedValueOnce({ path: '/p/a.pdf', title: 'a', data: '', annotations: '' });
    await ws.flows.openPdfWithDialog();
    const changed = ws.state().documents.map((d) => ({ ...d, pdf: { ...d.pdf!, annotations: { version: 2, highlights: [], notes: [{ id: 'n' }] } } }));
    ws.setState({ ...ws.state(), documents: reconcileOpenDocuments(ws.state().documents, changed) });
    expect(isDirty(ws.active()!)).toBe(true);
    await ws.flows.save('docx-as');
    expect(ws.documents.savePdfAnnotations).toHaveBeenCalledWith('/p/a.pdf', '{"version":2,"highlights":[],"notes":[{"id":"n"}]}');
    expect(ws.status()).toBe('Resaltados guardados');
    expect(isDirty(ws.active()!)).toBe(false);
  });

  it('a Word export redraws images Word cannot hold and keeps the others', async () => {
    const ws = testWorkspace();
    const doc: NativeDocument = {
      ...newDocument('Fotos'),
      assets: { a: { mime: 'image/webp', storage: 'embedded', data: 'V0VCUA' }, b: { mime: 'image/png', storage: 'embedded', data: 'UE5H' } },
    };
    ws.documents.openAnyNativeDocumentAt.mockResolvedValueOnce({ path: '/d/f.nuvradoc', title: 'Fotos', document: nativeText(doc) });
    await ws.flows.openAtPath('/d/f.nuvradoc');
    ws.exports.exportNativeDocumentDocx.mockResolvedValueOnce({ path: '/d/f.docx', characters: 0, paragraphs: 0 });
    await ws.flows.save('docx-as');
    const sent = JSON.parse(ws.exports.exportNativeDocumentDocx.mock.calls[0][0]) as NativeDocument;
    expect(sent.assets).toEqual({ a: { mime: 'image/png', storage: 'embedded', data: 'UE5H' }, b: { mime: 'image/png', storage: 'embedded', data: 'UE5H' } });
    expect(ws.status()).toBe('DOCX exportado');
    expect(readRecentDocuments(ws.storage)[0].path).toBe('/d/f.docx');
  });
});

describe('new documents', () => {
  it.each([
    ['note', 'Apunte sin título', 'Nuevo apunte', undefined],
    ['spreadsheet', 'Hoja de cálculo sin título', 'Nueva hoja de cálculo', 'spreadsheet'],
    ['diagram', 'Diagrama sin título', 'Nuevo diagrama', 'diagram'],
    ['presentation', 'Presentación sin título', 'Nueva presentación', 'presentation'],
    ['document', 'Documento sin título', 'Nuevo documento', 'document'],
  ] as const)('%s', (kind, title, status, nativeKind) => {
    const ws = testWorkspace();
    ws.flows.create(kind);
    const record = ws.active()!;
    expect(record.title).toBe(title);
    expect(record.nativeDocument?.kind).toBe(nativeKind);
    expect(record.contentKind).toBe(kind === 'note' ? 'note' : 'document');
    expect(isDirty(record)).toBe(false);
    expect(ws.status()).toBe(status);
    expect(record.version).toBe(1);
  });

  it('switching tabs keeps the editor content of the one left', () => {
    const ws = testWorkspace({ editorText: 'Borrador' });
    ws.flows.create('document');
    const first = ws.state().activeId;
    ws.flows.create('document');
    const left = ws.state().documents.find((d) => d.id === first)!;
    expect(JSON.stringify(left.nativeDocument)).toContain('Borrador');
    expect(ws.state().documents).toHaveLength(2);
  });
});

describe('page layout', () => {
  it('applies to the active document with the editor content and raises the version', () => {
    const ws = testWorkspace({ editorText: 'Escrito' });
    ws.flows.create('document');
    const version = ws.state().version;
    expect(ws.flows.updatePageLayout({ pageSize: 'a4', marginPreset: 'wide' })).toBe(true);
    const record = ws.active()!;
    expect(record.nativeDocument!.layout).toMatchObject({ pageSize: 'a4', marginPreset: 'wide' });
    expect(JSON.stringify(record.nativeDocument)).toContain('Escrito');
    expect(record.nativeDocument!.metadata.updatedAt).toBe('2025-03-04T05:06:07.000Z');
    expect(ws.state().version).toBe(version + 1);
    expect(record.version).toBe(version + 1);
  });
});

describe('failures the user sees', () => {
  const word = 'Este archivo no es un documento de Word válido o está dañado.';
  const native = 'Este archivo no es un documento de Nuvra válido o está dañado.';
  it.each([
    ['random bytes named .docx', '/d/roto.docx', 'open docx: zip: not a valid zip file', 'invalid-word', word],
    ['a zip of junk named .docx', '/d/basura.docx', 'word/document.xml not found in docx', 'invalid-word', word],
    ['an empty .nuvradoc', '/d/vacio.nuvradoc', 'decode native document: unexpected end of JSON input', 'invalid-native', native],
    ['a truncated .nuvradoc', '/d/corto.nuvradoc', 'decode native document: blocks: unexpected end of JSON input', 'invalid-native', native],
  ])('%s is told in Spanish, with the cause behind Detalles, and lists nothing', async (_name, path, raw, code, message) => {
    const ws = testWorkspace();
    ws.storage.setItem('nuvra-recent-documents', '[]');
    ws.documents.openAnyNativeDocumentAt.mockRejectedValueOnce(backendError(raw, code));
    await ws.flows.openRecent(path);
    expect(ws.status()).toBe(message);
    expect(ws.notice()).toEqual({ message, detail: raw });
    expect(ws.state().documents).toEqual([]);
    expect(readRecentDocuments(ws.storage).map((r) => r.path)).not.toContain(path);
  });

  it('a file type that does not open is named, from the system and from the dialog', async () => {
    const ws = testWorkspace();
    await ws.flows.openAtPath('/d/cuentas.xlsx');
    expect(ws.status()).toMatch(/^Nuvra no puede abrir hojas de cálculo de Excel \(\.xlsx\)\./);
    expect(ws.documents.openAnyNativeDocumentAt).not.toHaveBeenCalled();
    ws.documents.openAnyNativeDocument.mockRejectedValueOnce(backendError('unsupported file type ".xlsx"', 'unsupported-type'));
    await ws.flows.openWithDialog();
    expect(ws.status()).toMatch(/^Nuvra no puede abrir hojas de cálculo de Excel/);
    expect(ws.state().documents).toEqual([]);
  });

  it('a PDF that fails in the reader leaves the recent list, and the next action clears the notice', async () => {
    const ws = testWorkspace();
    ws.documents.openAnyNativeDocumentAt.mockResolvedValueOnce({ path: '/p/corrupto.pdf', title: 'corrupto', document: '' });
    await ws.flows.openAtPath('/p/corrupto.pdf');
    expect(readRecentDocuments(ws.storage).map((r) => r.path)).toContain('/p/corrupto.pdf');
    ws.flows.openFailed('/p/corrupto.pdf', 'Invalid PDF structure.');
    expect(readRecentDocuments(ws.storage).map((r) => r.path)).not.toContain('/p/corrupto.pdf');
    expect(ws.notice()).toEqual({ message: 'Este archivo no es un PDF válido o está dañado.', detail: 'Invalid PDF structure.' });
    await ws.flows.openWithDialog();
    expect(ws.notice()).toBeNull();
  });
});
