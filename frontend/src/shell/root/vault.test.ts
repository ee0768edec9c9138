import { describe, expect, it, vi } from 'vitest';
import { newDocument } from '../../document/nativeDocument';
import type { OpenDocument } from '../../workspace/flows/openDocuments';
import { addToVault, addToVaultAndReport, vaultItemRecord, VaultRefusal, type AddToVaultDeps } from './vault';

const now = new Date(Date.UTC(2025, 0, 1));
const record = (fields: Partial<OpenDocument>): OpenDocument => ({ id: 'doc-1', title: 'Plan', path: '', lastSavedNativeJson: '', contentKind: 'document', pageCount: 1, version: 1, ...fields });

function deps(userId = 'u1') {
  const store = { addWorkspaceDocumentToVault: vi.fn(async () => ({}) as never), saveImportedAttachment: vi.fn(async () => {}) };
  const value: AddToVaultDeps = { userId, store, nativeOf: (doc) => doc.nativeDocument!, now: () => now, newId: (p) => `${p}-1` };
  return { value, store };
}

describe('addToVault', () => {
  it.each([
    ['nobody signed in', record({}), deps(''), 'Inicia sesión para agregar contenido al Vault.'],
    ['no document', undefined, deps(), 'Abre un documento antes de agregarlo al Vault.'],
    ['neither native nor note', record({ nativeDocument: null }), deps(), 'Este archivo debe importarse directamente desde el Vault.'],
  ])('refuses with %s', async (_name, doc, { value, store }, text) => {
    await expect(addToVault(doc, 's1', value)).rejects.toEqual(new VaultRefusal(text));
    expect(store.addWorkspaceDocumentToVault).not.toHaveBeenCalled();
  });

  it('stores nothing for a PDF that came from the Vault', async () => {
    const { value, store } = deps();
    expect(await addToVault(record({ pdf: { path: 'vault://a/x.pdf', title: 'x', data: '', annotations: {} } }), 's1', value)).toBe('Este PDF ya está guardado en tu Vault.');
    expect(store.saveImportedAttachment).not.toHaveBeenCalled();
  });

  it('stores a note with its Markdown, and a blank document with a stand-in text', async () => {
    const { value, store } = deps();
    expect(await addToVault(record({ contentKind: 'note', markdown: '# Ideas' }), 's1', value)).toBe('Agregado al Vault: Plan');
    expect(store.addWorkspaceDocumentToVault).toHaveBeenLastCalledWith('u1', expect.objectContaining({ workspaceId: 'doc-1', subjectId: 's1', markdown: '# Ideas', originalName: 'Plan.md', originalMimeType: 'text/markdown' }));
    const blank = { ...newDocument('Plan', now), blocks: [] };
    await addToVault(record({ nativeDocument: blank }), 's1', value);
    expect(store.addWorkspaceDocumentToVault).toHaveBeenLastCalledWith('u1', expect.objectContaining({ markdown: '# Plan\n\nSin contenido todavía.', originalName: 'Plan.nuvradoc', originalMimeType: 'application/x-nuvradoc+json' }));
  });

  it.each([
    ['text comes out', async () => ({ markdown: '## Página 1\n\nVentas', detectedFormat: 'pdf', assetCount: 0 }), 'PDF agregado al Vault: Plan.pdf', 'converted', true],
    ['a scanned PDF', async () => ({ detectedFormat: 'pdf', assetCount: 0, error: 'sin texto' }), 'PDF guardado; no se pudo indexar su texto.', 'unreadable', false],
    ['the converter cannot start', async () => Promise.reject(new Error('sin convertidor')), 'PDF guardado; no se pudo indexar su texto.', 'unreadable', false],
  ])('indexes another PDF through the import pipeline when %s', async (_name, importFile, status, attachmentStatus, withNote) => {
    const { value, store } = deps();
    const text = await addToVault(record({ pdf: { path: '/tmp/a.pdf', title: 'a', data: btoa('%PDF-1.4'), annotations: {} } }), 's1', { ...value, importFile });
    expect(text).toBe(status);
    const [, attachment, note] = store.saveImportedAttachment.mock.calls[0] as unknown as [string, Record<string, unknown>, Record<string, unknown> | undefined];
    expect(attachment).toMatchObject({ id: 'attachment-1', subjectId: 's1', name: 'Plan.pdf', mimeType: 'application/pdf', size: 8, status: attachmentStatus });
    expect((attachment.original as Blob).size).toBe(8);
    if (withNote) expect(note).toMatchObject({ id: 'note-1', title: 'Plan', attachmentId: 'attachment-1', links: [], markdown: '## Página 1\n\nVentas' });
    else expect(note).toBeUndefined();
  });
});

describe('addToVaultAndReport', () => {
  const note = record({ contentKind: 'note', markdown: '# Ideas' });
  const failing = () => {
    const d = deps();
    d.store.addWorkspaceDocumentToVault.mockRejectedValueOnce(new Error('QuotaExceededError'));
    return d;
  };
  it.each([
    ['added', note, deps(), 'Agregado al Vault: Plan', true],
    ['refused for want of a sign-in', note, deps(''), 'Inicia sesión para agregar contenido al Vault.', false],
    ['failed in the store', note, failing(), 'QuotaExceededError', false],
  ])('reports the outcome and rejects unless %s', async (_name, doc, { value }, text, added) => {
    const report = vi.fn();
    const run = addToVaultAndReport(doc, 's1', value, report);
    if (added) await expect(run).resolves.toBeUndefined();
    else await expect(run).rejects.toThrow(text);
    expect(report.mock.calls).toEqual([[text]]);
  });
});

describe('vaultItemRecord', () => {
  it('opens a PDF item under its Vault path with empty annotations', () => {
    const { record: tab, status } = vaultItemRecord({ id: 'n1', title: 'Guía', markdown: '', pdfData: 'AAAA' }, 3);
    expect(tab).toMatchObject({ id: 'vault-n1', path: 'vault://n1/Guía.pdf', pdf: { annotations: { version: 2, highlights: [], notes: [] } } });
    expect(status).toBe('PDF abierto desde Vault: Guía');
  });

  it('opens a valid original as a native document, anything else as a note', () => {
    const native = JSON.stringify(newDocument('Plan', now));
    expect(vaultItemRecord({ id: 'n2', title: 'Plan', markdown: '# Plan', sourceWorkspaceId: 'doc-7', originalText: native }, 1).record).toMatchObject({ id: 'doc-7', contentKind: 'document' });
    const broken = vaultItemRecord({ id: 'n3', title: 'Roto', markdown: '# Roto', originalText: '{nope' }, 1);
    expect(broken.record).toMatchObject({ id: 'vault-n3', contentKind: 'note', markdown: '# Roto' });
    expect(broken.status).toBe('Abierto desde Vault: Roto');
  });
});
