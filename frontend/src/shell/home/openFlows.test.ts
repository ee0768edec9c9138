import { describe, expect, it, vi } from 'vitest';
import { documentJson, newDocument } from '../../document/nativeDocument';
import type { PlatformAdapter } from '../../platform/types';
import { openPdfWithDialog, openRecent, openWithDialog } from './openFlows';

type Documents = PlatformAdapter['documents'];
const documents = (overrides: Partial<Documents>) => overrides as Documents;
const native = (title: string) => documentJson(newDocument(title));

describe('opening files', () => {
  it.each([
    ['a native file keeps its title', { path: '/d/Plan.nuvradoc', title: '', document: native('Plan anual') }, 'Documento Nuvra abierto: Plan anual', 'native'],
    ['a placeholder title gives the file name', { path: '/d/Informe.nuvradoc', title: '', document: native('Documento sin título') }, 'Documento Nuvra abierto: Informe', 'native'],
    ['a Markdown file opens as a note', { path: '/d/ideas.MD', title: '', document: '# Hola' }, 'Apunte Markdown abierto: ideas', 'note'],
  ])('%s', async (_label, result, status, type) => {
    const outcome = await openWithDialog(documents({ openAnyNativeDocument: async () => result }));
    expect(outcome.status).toBe(status);
    expect(outcome.opened?.type).toBe(type);
    expect(outcome.recent?.path).toBe(result.path);
  });

  it('a PDF path from the dialog is read as a PDF', async () => {
    const openPdfAt = vi.fn(async (path: string) => ({ path, title: '', data: 'JVBERi0=', annotations: '' }));
    const outcome = await openWithDialog(documents({ openAnyNativeDocument: async () => ({ path: '/d/libro.pdf', title: '', document: '' }), openPdfAt }));
    expect(openPdfAt).toHaveBeenCalledWith('/d/libro.pdf');
    expect(outcome).toMatchObject({ status: 'PDF abierto: libro', recent: { path: '/d/libro.pdf', title: 'libro', kind: 'pdf' } });
  });

  it.each([
    ['cancelled', async () => ({ path: '', title: '', document: '' }), 'Apertura cancelada'],
    ['failing', async () => Promise.reject(new Error('permiso denegado')), 'permiso denegado'],
    ['failing without a message', async () => Promise.reject(new Error('')), 'No se pudo abrir el documento'],
    ['not a native document', async () => ({ path: '/d/x.nuvradoc', title: '', document: '{"a":1}' }), 'El archivo Nuvra no tiene un documento nativo válido.'],
  ])('a %s dialog only reports', async (_label, openAnyNativeDocument, status) => {
    expect(await openWithDialog(documents({ openAnyNativeDocument }))).toEqual({ status });
  });

  it('PDF dialog: cancelled and opened', async () => {
    expect(await openPdfWithDialog(documents({ openPdf: async () => ({ path: '', title: '', data: '', annotations: '' }) }))).toEqual({ status: 'Apertura cancelada' });
    const opened = await openPdfWithDialog(documents({ openPdf: async () => ({ path: '/p/a.pdf', title: 'Artículo', data: 'x', annotations: '{}' }) }));
    expect(opened.status).toBe('PDF abierto: Artículo');
  });

  it('a recent entry whose file is gone is removed instead of opened', async () => {
    const openAnyNativeDocumentAt = vi.fn();
    const outcome = await openRecent(documents({ getFileInfo: async (path) => ({ path, exists: false, size: 0, modifiedAt: '' }), openAnyNativeDocumentAt }), '/d/old.nuvradoc');
    expect(outcome).toEqual({ status: 'Ese documento reciente ya no existe y fue removido.', removeRecentPath: '/d/old.nuvradoc' });
    expect(openAnyNativeDocumentAt).not.toHaveBeenCalled();
  });

  it('a present recent entry opens by its path', async () => {
    const docs = documents({
      getFileInfo: async (path) => ({ path, exists: true, size: 10, modifiedAt: '' }),
      openAnyNativeDocumentAt: async (path) => ({ path, title: 'Tesis', document: native('Tesis') }),
    });
    expect((await openRecent(docs, '/d/tesis.nuvradoc')).status).toBe('Documento Nuvra abierto: Tesis');
    const empty = documents({ getFileInfo: docs.getFileInfo, openAnyNativeDocumentAt: async () => ({ path: '', title: '', document: '' }) });
    expect((await openRecent(empty, '/d/x.nuvradoc')).status).toBe('No se pudo abrir el documento reciente.');
  });
});
