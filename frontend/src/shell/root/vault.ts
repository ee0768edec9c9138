// Crossings between the workspace and the study area's Vault: adding the
// active document to a subject, and opening a Vault item as a tab.
import { htmlToMarkdown } from '../../document/converters';
import { serializeBlock } from '../../document/blockHtml';
import { readNativeJson, validateDocument } from '../../document/nativeDocument';
import type { NativeDocument } from '../../document/types';
import type { CorvelStore } from '../../study/corvelStore';
import { importVaultFile, type VaultImportResult } from '../../study/vault/vaultImport';
import { importedRecords } from '../../study/vault/vaultModel';
import { base64ToFile } from '../../workspace/flows/fileData';
import type { OpenDocument } from '../../workspace/flows/openDocuments';
import { EMPTY_PDF_ANNOTATIONS } from '../../pdf/annotations';
import { rawMessage } from '../../platform/userErrors';

export const VAULT_PATH_PREFIX = 'vault://';

export interface AddToVaultDeps {
  userId: string;
  store: Pick<CorvelStore, 'addWorkspaceDocumentToVault' | 'saveImportedAttachment'>;
  // The active document as it stands in the editor.
  nativeOf(record: OpenDocument): NativeDocument;
  now?: () => Date;
  newId?: (prefix: string) => string;
  // The study area's import pipeline; replaced in tests.
  importFile?: (file: File) => Promise<VaultImportResult>;
}

const documentMarkdown = (document: NativeDocument) => htmlToMarkdown(document.blocks.map((block) => serializeBlock(block, document.assets ?? {})).join(''));

// Nothing was stored; the message says why.
export class VaultRefusal extends Error {
  readonly code = 'user-message';
}

// Stores the document in the subject and answers the status line text; a
// document that cannot go to the Vault rejects with a VaultRefusal.
export async function addToVault(record: OpenDocument | undefined, subjectId: string, deps: AddToVaultDeps): Promise<string> {
  if (!deps.userId.trim()) throw new VaultRefusal('Inicia sesión para agregar contenido al Vault.');
  if (!record) throw new VaultRefusal('Abre un documento antes de agregarlo al Vault.');
  if (record.pdf) {
    const path = record.pdf.path || record.path;
    if (path.startsWith(VAULT_PATH_PREFIX)) return 'Este PDF ya está guardado en tu Vault.';
    const name = /\.pdf$/i.test(record.title) ? record.title : `${record.title}.pdf`;
    const file = base64ToFile(record.pdf.data, name, 'application/pdf');
    const startedAt = (deps.now?.() ?? new Date()).toISOString();
    const newId = deps.newId ?? defaultId;
    const importFile = deps.importFile ?? importVaultFile;
    let outcome: Parameters<typeof importedRecords>[3];
    try {
      outcome = { result: await importFile(file) };
    } catch (error) {
      outcome = { failure: rawMessage(error, 'No se pudo inicializar el convertidor.') };
    }
    // Stored as a Vault import stores it; the title drops ".pdf" and no links are read.
    const { attachment, note } = importedRecords(file, subjectId, startedAt, outcome, newId, { title: name.replace(/\.pdf$/i, ''), links: () => [] });
    await deps.store.saveImportedAttachment(deps.userId, attachment, note);
    return note ? `PDF agregado al Vault: ${name}` : 'PDF guardado; no se pudo indexar su texto.';
  }
  const note = record.contentKind === 'note';
  if (!note && !record.nativeDocument) throw new VaultRefusal('Este archivo debe importarse directamente desde el Vault.');
  const native = note ? null : deps.nativeOf(record);
  let markdown = note ? (record.markdown ?? '') : documentMarkdown(native!);
  if (!markdown.trim()) markdown = `# ${record.title}\n\nSin contenido todavía.`;
  const originalText = note ? (record.markdown ?? '') : JSON.stringify(native, null, 2);
  const originalMimeType = note ? 'text/markdown' : 'application/x-nuvradoc+json';
  await deps.store.addWorkspaceDocumentToVault(deps.userId, {
    workspaceId: record.id,
    subjectId,
    title: record.title,
    markdown,
    kind: note ? 'note' : 'nuvradoc',
    original: new Blob([originalText], { type: originalMimeType }),
    originalName: `${record.title}${note ? '.md' : '.nuvradoc'}`,
    originalMimeType,
  });
  return `Agregado al Vault: ${record.title}`;
}

// The Vault control's action: the status line tells what happened either
// way, and a refusal or failure still rejects so the control shows its error.
export async function addToVaultAndReport(
  record: OpenDocument | undefined,
  subjectId: string,
  deps: AddToVaultDeps,
  report: (text: string) => void,
): Promise<void> {
  try {
    report(await addToVault(record, subjectId, deps));
  } catch (error) {
    report(rawMessage(error, 'No se pudo agregar el documento al Vault.'));
    throw error;
  }
}

const defaultId = (prefix: string) => `${prefix}-${crypto.randomUUID()}`;

export interface VaultItem {
  id: string;
  title: string;
  markdown: string;
  sourceWorkspaceId?: string;
  // The stored original: a PDF's bytes in Base64, or a document's text.
  pdfData?: string;
  originalText?: string;
}

export const vaultWorkspaceId = (item: Pick<VaultItem, 'id' | 'sourceWorkspaceId'>) => item.sourceWorkspaceId || `vault-${item.id}`;

// The tab a Vault item opens as, with its status text.
export function vaultItemRecord(item: VaultItem, version: number): { record: OpenDocument; status: string } {
  const id = vaultWorkspaceId(item);
  const base = { id, title: item.title, lastSavedNativeJson: '', pageCount: 1, version, revision: 0, savedRevision: 0 };
  if (item.pdfData !== undefined) {
    const path = `${VAULT_PATH_PREFIX}${item.id}/${item.title}.pdf`;
    const annotations = { ...EMPTY_PDF_ANNOTATIONS, highlights: [], notes: [] };
    return {
      record: { ...base, path, contentKind: 'document', nativeDocument: null, pdf: { path, title: item.title, data: item.pdfData, annotations }, lastSavedPdfJson: JSON.stringify(annotations) },
      status: `PDF abierto desde Vault: ${item.title}`,
    };
  }
  let native: NativeDocument | null = null;
  try {
    native = item.originalText ? readNativeJson(item.originalText) : null;
    if (native && validateDocument(native).length > 0) native = null;
  } catch {
    native = null;
  }
  const record: OpenDocument = native
    ? { ...base, path: '', contentKind: 'document', nativeDocument: native, lastSavedNativeJson: JSON.stringify(native, null, 2) }
    : { ...base, path: '', contentKind: 'note', nativeDocument: null, markdown: item.markdown, lastSavedMarkdown: item.markdown };
  return { record, status: `Abierto desde Vault: ${item.title}` };
}
