import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CorvelProvider, useCorvel } from '../CorvelProvider';
import { createCorvelStore, type CorvelStore } from '../corvelStore';
import type { CorvelNote } from '../corvelTypes';
import { VaultScreen, type VaultOpenedItem } from './VaultScreen';
import { VaultFileTooLargeError, type VaultImportOptions, type VaultImportResult } from './vaultImport';
import { userFailure } from '../../platform/userErrors';

const USER = 'user-1';
let store: CorvelStore;
let root: Root;
let host: HTMLDivElement;
let opened: VaultOpenedItem[];
let importFile: (file: File, options: VaultImportOptions) => Promise<VaultImportResult>;

function Harness() {
  const { userId, data, refresh } = useCorvel();
  return <VaultScreen userId={userId} data={data} refresh={refresh} store={store} importFile={(f, o) => importFile(f, o)} onOpenItem={(item) => opened.push(item)} />;
}

beforeEach(() => {
  store = createCorvelStore({ indexedDB: () => new IDBFactory(), events: new EventTarget() });
  opened = [];
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  root.render(
    <CorvelProvider userId={USER} store={store}>
      <Harness />
    </CorvelProvider>,
  );
});

afterEach(() => {
  root.unmount();
  host.remove();
});

const waitFor = <T,>(check: () => T) => vi.waitFor(check, { timeout: 30_000, interval: 10 });
const button = (name: string) => {
  const found = [...host.querySelectorAll('button')].find((b) => b.textContent?.trim() === name || b.getAttribute('aria-label') === name);
  if (!found) throw new Error(`no button ${name}`);
  return found;
};
const text = () => host.textContent ?? '';

async function chooseAndImport(file: File) {
  await choose(file);
  button('Importar aquí').click();
}

async function choose(file: File) {
  const input = await waitFor(() => {
    const found = host.querySelector<HTMLInputElement>('[data-testid="vault-file-input"]');
    if (!found) throw new Error('no file input yet');
    return found;
  });
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  input.dispatchEvent(new Event('change', { bubbles: true }));
  await waitFor(() => expect(text()).toContain(`“${file.name}” se convertirá e indexará para Dozoziv IA.`));
}

const note = (id: string, title: string, markdown: string, updatedAt: string): CorvelNote => ({
  id, subjectId: '', title, markdown, tags: [], links: [], createdAt: updatedAt, updatedAt,
});

describe('Vault screen', () => {
  it('imports a file as a note with its original, and opens it in the workspace', async () => {
    importFile = async (_file, options) => {
      options.onProgress?.({ stage: 'converting' });
      return { markdown: '# Célula\n\nVer [[Mitosis]] y [[ Mitosis ]] y [[ADN]].', detectedFormat: 'docx', assetCount: 0 };
    };
    await waitFor(() => expect(text()).toContain('Tu Vault está listo'));
    await chooseAndImport(new File(['bytes'], 'Biología.celula.docx', { type: 'application/msword' }));
    await waitFor(() => expect(text()).toContain('1 elementos en esta vista'));
    expect(host.querySelector('[data-testid^="vault-note-"]')?.textContent).toContain('Biología.celula');

    const data = await store.loadCorvelData(USER);
    expect(data.notes).toHaveLength(1);
    expect(data.notes[0]).toMatchObject({ title: 'Biología.celula', links: ['Mitosis', 'ADN'], attachmentId: data.attachments[0].id });
    expect(data.attachments[0]).toMatchObject({ status: 'converted', detectedFormat: 'docx', name: 'Biología.celula.docx' });

    // jsdom's Blob does not survive the fake database's clone, so the stored file is stubbed.
    const original = new Blob(['bytes']);
    const lookup = vi.spyOn(store, 'getCorvelOriginal').mockResolvedValue(original);
    host.querySelector<HTMLButtonElement>('.nuvra-vault-card')!.click();
    await waitFor(() => expect(opened).toHaveLength(1));
    expect(lookup).toHaveBeenCalledWith(USER, data.attachments[0].id);
    expect(opened[0]).toMatchObject({ id: data.notes[0].id, title: 'Biología.celula', kind: 'document', original });
  });

  it('keeps a file without text as a card that cannot be opened, and a failed import as unreadable; a cancel or an oversized file stores nothing', async () => {
    importFile = async () => ({ detectedFormat: 'pdf', assetCount: 0, error: 'encrypted' });
    await chooseAndImport(new File(['x'], 'cerrado.pdf'));
    await waitFor(() => expect(text()).toContain('encrypted'));
    await waitFor(() => expect(text()).toContain('1 elementos en esta vista'));
    expect(host.querySelectorAll('[data-testid^="vault-loose-"]')).toHaveLength(1);
    expect(host.querySelector('[data-testid^="vault-loose-"] button.nuvra-vault-card')).toBeNull();

    importFile = async () => {
      throw new Error('');
    };
    await chooseAndImport(new File(['y'], 'roto.docx'));
    await waitFor(() => expect(text()).toContain('No se pudo importar este archivo.'));
    let data = await store.loadCorvelData(USER);
    expect(data.attachments.find((a) => a.name === 'roto.docx')).toMatchObject({ status: 'unreadable', assetCount: 0, error: 'No se pudo inicializar el convertidor.' });

    importFile = async () => {
      throw new VaultFileTooLargeError();
    };
    await chooseAndImport(new File(['w'], 'enorme.pdf'));
    await waitFor(() => expect(text()).toContain('Este archivo supera el límite de 40 MB para importación local.'));

    importFile = (_file, options) =>
      new Promise((_resolve, reject) => {
        options.signal?.addEventListener('abort', () => reject(Object.assign(new Error('Importación cancelada.'), { name: 'AbortError' })));
      });
    await chooseAndImport(new File(['z'], 'largo.pptx'));
    await waitFor(() => expect(button('Cancelar').closest('[role="status"]')).not.toBeNull());
    button('Cancelar').click();
    await waitFor(() => expect(host.querySelector('[role="status"]')).toBeNull());
    data = await store.loadCorvelData(USER);
    expect(data.attachments.map((a) => a.name).sort()).toEqual(['cerrado.pdf', 'roto.docx']);
    expect(data.notes).toEqual([]);
  });

  it('searches by tokens longer than two letters and deletes a note with its file', async () => {
    await store.putCorvelRecord(USER, 'notes', note('note-a', 'Fotosíntesis', 'luz y clorofila', '2024-01-02T00:00:00.000Z'));
    await store.putCorvelRecord(USER, 'notes', note('note-b', 'Respiración', 'mitocondria', '2024-01-03T00:00:00.000Z'));
    root.render(
      <CorvelProvider userId={USER} store={store}>
        <Harness key="again" />
      </CorvelProvider>,
    );
    await waitFor(() => expect(text()).toContain('2 elementos en esta vista'));
    const search = host.querySelector<HTMLInputElement>('input[type="search"]')!;
    const type = (value: string) => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(search, value);
      search.dispatchEvent(new Event('input', { bubbles: true }));
    };
    type('la y de');
    await waitFor(() => expect(text()).toContain('No encontramos ese tema'));
    type('clorofila');
    await waitFor(() => expect(text()).toContain('1 resultados'));
    expect(text()).toContain('Fotosíntesis');

    button('Eliminar del Vault Fotosíntesis').click();
    await waitFor(() => expect(text()).toContain('No encontramos ese tema'));
    expect((await store.loadCorvelData(USER)).notes.map((n) => n.id)).toEqual(['note-b']);
  });

  it('moves a note and its file to another subject, and deleting that subject keeps the material', async () => {
    await store.putCorvelRecord(USER, 'subjects', { id: 'subject-a', name: 'Álgebra', color: '#8167f5', createdAt: '2024-01-01T00:00:00.000Z' });
    await store.putCorvelRecord(USER, 'subjects', { id: 'subject-b', name: 'Biología', color: '#8167f5', createdAt: '2024-01-01T00:00:00.000Z' });
    await store.putCorvelRecord(USER, 'attachments', { id: 'attachment-1', subjectId: 'subject-a', name: 'Tema.docx', mimeType: '', size: 1, assetCount: 0, status: 'converted', createdAt: '2024-01-01T00:00:00.000Z' });
    await store.putCorvelRecord(USER, 'notes', { ...note('note-1', 'Tema', 'texto', '2024-01-01T00:00:00.000Z'), subjectId: 'subject-a', attachmentId: 'attachment-1' });
    root.render(
      <CorvelProvider userId={USER} store={store}>
        <Harness key="again" />
      </CorvelProvider>,
    );
    await waitFor(() => expect(text()).toContain('1 elementos en esta vista'));
    host.querySelector<HTMLButtonElement>('[data-testid="vault-note-note-1"] button:not(.nuvra-vault-card)')!.click();
    const select = await waitFor(() => {
      const found = host.querySelector<HTMLSelectElement>('[aria-label="Cambiar materia"] select');
      if (!found) throw new Error('no dialog yet');
      return found;
    });
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')!.set!.call(select, 'subject-b');
    select.dispatchEvent(new Event('change', { bubbles: true }));
    button('Guardar materia').click();
    await waitFor(async () => {
      const data = await store.loadCorvelData(USER);
      expect([data.notes[0].subjectId, data.attachments[0].subjectId]).toEqual(['subject-b', 'subject-b']);
    });
    await waitFor(() => expect(text()).toContain('Documentos, notas y materiales que guardaste en esta materia.'));

    button('Eliminar materia Biología').click();
    await waitFor(() => expect(text()).toContain('1 apuntes, 1 archivos, 0 materiales y 0 conversaciones quedarán en “Sin materia”.'));
    button('Eliminar materia').click();
    await waitFor(() => expect(text()).toContain('Todos tus apuntes'));
    const data = await store.loadCorvelData(USER);
    expect(data.subjects.map((subject) => subject.id)).toEqual(['subject-a']);
    expect([data.notes[0].subjectId, data.attachments[0].subjectId]).toEqual(['', '']);
  });

  it('reports a failed move or deletion, and Escape closes the open dialog', async () => {
    await store.putCorvelRecord(USER, 'notes', note('note-1', 'Tema', 'texto', '2024-01-01T00:00:00.000Z'));
    root.render(
      <CorvelProvider userId={USER} store={store}>
        <Harness key="again" />
      </CorvelProvider>,
    );
    await waitFor(() => expect(text()).toContain('1 elementos en esta vista'));
    const escape = () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));

    vi.spyOn(store, 'putCorvelRecord').mockRejectedValue(new Error(''));
    host.querySelector<HTMLButtonElement>('[data-testid="vault-note-note-1"] button:not(.nuvra-vault-card)')!.click();
    await waitFor(() => expect(host.querySelector('[aria-label="Cambiar materia"]')).not.toBeNull());
    button('Guardar materia').click();
    await waitFor(() => expect(host.querySelector('[aria-label="Cambiar materia"] [role="alert"]')?.textContent).toBe('No se pudo cambiar la materia de este material.'));
    escape();
    await waitFor(() => expect(host.querySelector('[aria-label="Cambiar materia"]')).toBeNull());

    vi.spyOn(store, 'deleteVaultNote').mockRejectedValue(userFailure('base de datos bloqueada'));
    button('Eliminar del Vault Tema').click();
    await waitFor(() => expect(host.querySelector('[role="alert"]')?.textContent).toContain('base de datos bloqueada'));
    expect(text()).toContain('1 elementos en esta vista');

    await choose(new File(['x'], 'nada.docx'));
    escape();
    await waitFor(() => expect(host.querySelector('[aria-label="¿A qué materia pertenece?"]')).toBeNull());
  });
});
