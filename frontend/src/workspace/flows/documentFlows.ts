// Save, open, import, export and new-document flows of the workspace. Every
// backend call goes through the platform adapter; every outcome, cancelled
// dialogs and failures included, ends as the status line text.
import type { EditorPagination } from '../../editor/pdfExport';
import { blankDiagramDocument } from '../../diagram/blankDiagram';
import { NEW_DOCUMENTS, blankPresentationDocument, blankSpreadsheetDocument, type NewDocumentKind } from './newDocuments';
import { EMPTY_PDF_ANNOTATIONS, parsePdfAnnotations } from '../../pdf/annotations';
import type { PrintEnvironment } from '../../document/printHtml';
import { updateDocumentLayout, type LayoutUpdate } from '../setup/pageSetup';
import type { NativeDocumentResult, PlatformAdapter, ReaderResult } from '../../platform/types';
import { withComponentFallbacks, type FallbackTools } from '../../slides/componentFallbacks';
import { pageCount as countPages } from '../../document/layoutModel';
import { isPlaceholderTitle, newDocument, readNativeJson } from '../../document/nativeDocument';
import type { EditorNode, NativeDocument } from '../../document/types';
import { buildNativeDocument, isSelfDrawn, redrawAsPng, withWordImages, type PngConverter } from './buildNativeDocument';
import type { Serialize } from './jsonSerialization';
import {
  currentRevision,
  fileNameOf,
  isMarkdownPath,
  isNativePath,
  markSaved,
  nextDocumentId,
  reconcileOpenDocuments,
  upsertOpenDocument,
  type ContentKind,
  type OpenDocument,
} from './openDocuments';
import { readRecentDocuments, refreshRecentDocuments, withRecentDocument, writeRecentDocuments, type RecentDocument } from './recentDocuments';
import { describeError, unsupportedType, userFailure, type UserAction, type UserError } from '../../platform/userErrors';
import { fileKindOf, opensAs, type FileOpens } from '../../document/documentKinds';
import { extensionOf } from '../../platform/paths';
import { markOpen } from '../../document/openMarks';

export type SaveFormat = 'native' | 'native-as' | 'markdown' | 'markdown-as' | 'docx-as' | 'pptx-as' | 'pdf';
export type { NewDocumentKind } from './newDocuments';

// What the workspace shows for its active document.
export interface WorkspaceState {
  documents: OpenDocument[];
  activeId: string | null;
  title: string;
  path: string;
  pageCount: number;
  version: number;
  contentKind: ContentKind;
}

export interface ActiveEditor {
  getJSON(): EditorNode;
  pagination?(): EditorPagination | undefined;
}

type RecentStorage = Pick<Storage, 'getItem' | 'setItem'>;

export interface FlowHost {
  adapter: Pick<PlatformAdapter, 'documents' | 'exports'>;
  getWorkspace(): WorkspaceState;
  setWorkspace(next: WorkspaceState): void;
  // The shell's own work when a record becomes the active one; `opened`
  // when it was just created or opened rather than switched to.
  onActivate?(record: OpenDocument, opened?: boolean): void;
  setStatus(text: string): void;
  // A failure the user caused, for the notice they see; null when a new action starts.
  reportError?(error: UserError | null): void;
  setSaving?(saving: boolean): void;
  editor(): ActiveEditor | null;
  serialize: Serialize;
  onRecentsChange?(list: RecentDocument[]): void;
  recentStorage?: RecentStorage;
  backendReady?(): boolean;
  settle?(): Promise<void>;
  now?(): Date;
  convertToPng?: PngConverter;
  fallbackTools?: FallbackTools;
  printEnvironment?: PrintEnvironment;
  newDiagramDocument?(title: string): NativeDocument;
}

export const SAVE_CANCELLED = 'Guardado cancelado';
export const OPEN_CANCELLED = 'Apertura cancelada';
export const IMPORT_CANCELLED = 'Importación cancelada';

const START_TEXTS: Record<'markdown' | 'pdf' | 'docx' | 'pptx' | 'native', string> = {
  markdown: 'Guardando apunte Markdown...',
  pdf: 'Exportando PDF...',
  docx: 'Exportando DOCX...',
  pptx: 'Exportando PPTX...',
  native: 'Guardando documento Nuvra...',
};


export function documentFlows(host: FlowHost) {
  const now = () => host.now?.() ?? new Date();
  const docs = host.adapter.documents;
  let saving = false;

  // The failure in the user's words, on the status line and in the notice.
  const fail = (error: unknown, action: UserAction, whenSilent?: string) => {
    const described = describeError(error, action, whenSilent);
    if (described.detail) console.warn(`[workspace] ${action}: ${described.detail}`);
    host.setStatus(described.message);
    host.reportError?.(described);
  };
  const failWith = (message: string) => fail(userFailure(message), 'open');

  const commit = (next: WorkspaceState) => {
    const previous = host.getWorkspace();
    host.setWorkspace({ ...next, documents: reconcileOpenDocuments(previous.documents, next.documents) });
  };

  const addRecent = (path: string, title: string, kind: string) => {
    const list = writeRecentDocuments(withRecentDocument(readRecentDocuments(host.recentStorage), { path, title, kind }, now()), host.recentStorage);
    host.onRecentsChange?.(list);
  };

  function activeRecord(): OpenDocument | undefined {
    const ws = host.getWorkspace();
    return ws.documents.find((record) => record.id === ws.activeId);
  }

  function currentOpenDocument(overrides: Partial<OpenDocument> = {}): OpenDocument {
    const ws = host.getWorkspace();
    const active = activeRecord();
    return {
      lastSavedNativeJson: '',
      ...active,
      contentKind: active?.contentKind ?? ws.contentKind,
      id: ws.activeId ?? nextDocumentId(),
      title: ws.title,
      path: ws.path,
      pageCount: ws.pageCount,
      version: ws.version,
      ...overrides,
    };
  }

  function nativeOf(record: OpenDocument): NativeDocument {
    const isActive = record.id === host.getWorkspace().activeId;
    const editor = isActive ? host.editor() : null;
    return buildNativeDocument(record, { active: isActive, editorJson: editor?.getJSON() ?? null, now: now() });
  }

  // The active record with the editor's content, written into the list.
  function persistCurrent(overrides: Partial<OpenDocument> = {}): OpenDocument | undefined {
    const ws = host.getWorkspace();
    if (!ws.activeId) return undefined;
    let record = currentOpenDocument(overrides);
    if (host.editor() && !record.pdf && record.contentKind !== 'note' && !isSelfDrawn(record.nativeDocument)) {
      record = { ...record, nativeDocument: nativeOf(record) };
    }
    const previous = ws.documents.find((other) => other.id === record.id);
    // Copying the editor's content into the record is no change of its own:
    // the editor's change notice is what marks a document dirty.
    if (previous) record = { ...record, revision: currentRevision(previous), savedRevision: previous.savedRevision ?? 0 };
    const { list } = upsertOpenDocument(ws.documents, record);
    if (previous) host.setWorkspace({ ...ws, documents: list, activeId: record.id });
    else commit({ ...ws, documents: list, activeId: record.id });
    return record;
  }

  function activate(record: OpenDocument, opened = false) {
    const ws = host.getWorkspace();
    commit({
      ...ws,
      activeId: record.id,
      title: record.title,
      path: record.path,
      pageCount: record.pageCount,
      version: record.version,
      contentKind: record.contentKind,
    });
    host.onActivate?.(record, opened);
  }

  function upsertAndActivate(record: OpenDocument): OpenDocument {
    persistCurrent();
    const ws = host.getWorkspace();
    const placed = upsertOpenDocument(ws.documents, record);
    // A file read again from disk replaces its tab clean.
    const replaced = ws.documents.find((other) => other.id === placed.record.id);
    if (replaced && record.revision === undefined) {
      const revision = currentRevision(replaced) + 1;
      placed.record = { ...placed.record, revision, savedRevision: revision };
      placed.list = placed.list.map((other) => (other.id === placed.record.id ? placed.record : other));
    }
    host.setWorkspace({ ...ws, documents: reconcileOpenDocuments(ws.documents, placed.list) });
    activate(placed.record, true);
    return placed.record;
  }

  // Writes the record saved at `path` into the list and the workspace.
  function storeSaved(record: OpenDocument) {
    const ws = host.getWorkspace();
    const { list, record: placed } = upsertOpenDocument(ws.documents, record);
    commit({ ...ws, documents: list, activeId: placed.id, title: placed.title, path: placed.path, contentKind: placed.contentKind });
  }

  async function savePdfTab(record: OpenDocument): Promise<string> {
    const pdf = record.pdf!;
    const path = pdf.path || record.path;
    if (!path) return 'Este PDF no tiene una ruta de guardado.';
    const json = JSON.stringify(pdf.annotations ?? EMPTY_PDF_ANNOTATIONS);
    const written = await docs.savePdfAnnotations(path, json);
    if (!written) return SAVE_CANCELLED;
    storeSaved(markSaved(record, { lastSavedPdfJson: json }));
    addRecent(path, record.title, 'pdf');
    return 'Resaltados guardados';
  }

  async function saveNote(record: OpenDocument, format: SaveFormat): Promise<string> {
    const text = record.markdown ?? '';
    const inPlace = (format === 'native' || format === 'markdown') && isMarkdownPath(record.path);
    const result = inPlace ? await docs.saveMarkdownAt(record.path, text, record.title) : await docs.saveMarkdown(text, record.title);
    if (!result?.path) return SAVE_CANCELLED;
    const title = (inPlace && result.title) || fileNameOf(result.path);
    storeSaved(
      markSaved(record, { path: result.path, title, contentKind: 'note', markdown: text, lastSavedMarkdown: text, lastSavedNativeJson: '' }),
    );
    addRecent(result.path, title, 'note');
    return 'Apunte Markdown guardado';
  }

  // Written once: saved in place it keeps its title; saved through the
  // dialog, the backend titles it after the chosen file before writing it.
  async function saveNative(record: OpenDocument, format: SaveFormat): Promise<string> {
    const built = nativeOf(record);
    const json = await host.serialize(built, 2);
    const inPlace = format === 'native' && isNativePath(record.path);
    const result = inPlace ? await docs.saveNativeDocumentAt(record.path, json) : await docs.saveNativeDocument(json);
    if (!result?.path) return SAVE_CANCELLED;
    const title = (inPlace && result.title) || fileNameOf(result.path);
    const saved = built.metadata.title === title ? built : { ...built, metadata: { ...built.metadata, title } };
    // What was written, as the backend echoes it.
    const written = result.document || json;
    storeSaved(markSaved(record, { path: result.path, title, nativeDocument: saved, lastSavedNativeJson: written }));
    addRecent(result.path, title, saved.kind);
    return 'Documento Nuvra guardado';
  }

  async function exportOffice(record: OpenDocument, kind: 'docx' | 'pptx'): Promise<string> {
    await (host.settle ?? defaultSettle)();
    let built = nativeOf(record);
    if (kind === 'docx') built = await withWordImages(built, host.convertToPng ?? redrawAsPng);
    else if (host.fallbackTools) built = await withComponentFallbacks(built, host.fallbackTools);
    const json = await host.serialize(built, 2);
    const result = kind === 'docx' ? await host.adapter.exports.exportNativeDocumentDocx(json) : await host.adapter.exports.exportNativeDocumentPptx(json);
    if (!result?.path) return SAVE_CANCELLED;
    addRecent(result.path, record.title, built.kind);
    return kind === 'docx' ? 'DOCX exportado' : 'PPTX exportado';
  }

  async function save(format: SaveFormat = 'native'): Promise<void> {
    if (saving) return;
    saving = true;
    host.setSaving?.(true);
    try {
      const record = currentOpenDocument();
      const markdownMode = format === 'markdown' || format === 'markdown-as' || (format === 'native' && record.contentKind === 'note');
      const start = record.pdf
        ? START_TEXTS.native
        : markdownMode
          ? START_TEXTS.markdown
          : format === 'pdf'
            ? START_TEXTS.pdf
            : format === 'docx-as'
              ? START_TEXTS.docx
              : format === 'pptx-as'
                ? START_TEXTS.pptx
                : START_TEXTS.native;
      host.reportError?.(null);
      host.setStatus(start);
      let outcome: string;
      if (record.pdf) outcome = await savePdfTab(record);
      else if (markdownMode) outcome = await saveNote(record, format);
      else if (format === 'pdf') {
        const editor = record.id === host.getWorkspace().activeId ? host.editor() : null;
        const pagination = editor?.pagination?.();
        // The print path brings the editor engine; it loads with the first export.
        const { exportPdf } = await import('../../editor/pdfExport');
        outcome = await exportPdf({
          title: record.title,
          nativeDocument: () => nativeOf(record),
          editor: pagination,
          exports: host.adapter.exports,
          settle: host.settle,
          printEnvironment: host.printEnvironment,
        });
      } else if (format === 'docx-as') outcome = await exportOffice(record, 'docx');
      else if (format === 'pptx-as') outcome = await exportOffice(record, 'pptx');
      else outcome = await saveNative(record, format);
      host.setStatus(outcome);
    } catch (error) {
      fail(error, format === 'pdf' || format === 'docx-as' || format === 'pptx-as' ? 'export' : 'save', 'No se pudo guardar el documento');
    } finally {
      saving = false;
      host.setSaving?.(false);
    }
  }

  function newTab(fields: Omit<OpenDocument, 'id' | 'version'>): OpenDocument {
    return { id: '', version: host.getWorkspace().version + 1, ...fields };
  }

  async function openPdfAt(path: string): Promise<void> {
    host.setStatus('Abriendo PDF…');
    try {
      openPdfResult(await docs.openPdfAt(path));
    } catch (error) {
      fail(error, 'open-pdf', 'No se pudo abrir el PDF solicitado.');
    }
  }

  function openPdfResult(result: ReaderResult) {
    if (!result?.path) {
      failWith('No se pudo cargar ese PDF.');
      return;
    }
    const annotations = parsePdfAnnotations(result.annotations);
    const title = result.title || fileNameOf(result.path);
    upsertAndActivate(
      newTab({
        title,
        path: result.path,
        nativeDocument: null,
        lastSavedNativeJson: '',
        contentKind: 'document',
        pdf: { path: result.path, title, data: result.data, annotations },
        lastSavedPdfJson: JSON.stringify(annotations),
        pageCount: 1,
      }),
    );
    addRecent(result.path, title, 'pdf');
    host.setStatus(`PDF abierto: ${title}`);
  }

  // Opens what an open or import call returned, as the kind decided for it;
  // resolves to the status text.
  async function openResult(result: NativeDocumentResult, opens: FileOpens, openedPrefix = 'Documento Nuvra abierto: '): Promise<void> {
    if (opens === 'reader') return openPdfAt(result.path);
    if (opens === 'note') {
      const title = result.title || fileNameOf(result.path);
      upsertAndActivate(
        newTab({
          title,
          path: result.path,
          nativeDocument: null,
          lastSavedNativeJson: '',
          contentKind: 'note',
          markdown: result.document,
          lastSavedMarkdown: result.document,
          pageCount: 1,
        }),
      );
      addRecent(result.path, title, 'note');
      host.setStatus(`Apunte Markdown abierto: ${title}`);
      return;
    }
    markOpen('answer');
    const document = readNativeJson(result.document);
    markOpen('parsed');
    let title = result.title || document.metadata.title;
    if (isPlaceholderTitle(title)) title = fileNameOf(result.path);
    upsertAndActivate(
      newTab({
        title,
        path: result.path,
        nativeDocument: document,
        // The text it was read from: the same saved state, without writing a
        // long document out once more.
        lastSavedNativeJson: result.document,
        contentKind: 'document',
        pageCount: countPages(document),
      }),
    );
    markOpen('tab');
    addRecent(result.path, title, document.kind);
    host.setStatus(`${openedPrefix}${title}`);
  }

  // `opens` is the kind decided before the call; a dialog's answer is
  // looked up once, from the path the user chose.
  async function run(
    first: string,
    call: () => Promise<NativeDocumentResult>,
    noPath: string,
    action: UserAction,
    whenSilent: string,
    opens?: FileOpens,
    prefix?: string,
  ) {
    host.reportError?.(null);
    host.setStatus(first);
    try {
      markOpen('call');
      const result = await call();
      if (!result?.path) {
        host.setStatus(noPath);
        return;
      }
      await openResult(result, opens ?? opensAs(result.path), prefix);
    } catch (error) {
      fail(error, action, whenSilent);
    }
  }

  const openWithDialog = () => run('Abriendo selector de documentos...', () => docs.openAnyNativeDocument(), OPEN_CANCELLED, 'open', 'No se pudo abrir el documento');

  async function openPdfWithDialog() {
    host.reportError?.(null);
    host.setStatus('Abriendo selector de PDF...');
    try {
      const result = await docs.openPdf();
      if (!result?.path) host.setStatus(OPEN_CANCELLED);
      else openPdfResult(result);
    } catch (error) {
      fail(error, 'open-pdf', 'No se pudo abrir el PDF');
    }
  }

  async function importWord() {
    if (host.backendReady && !host.backendReady()) {
      host.setStatus('El puente para importar documentos todavía no está listo.');
      return;
    }
    await run('Importando DOCX a Nuvra...', () => docs.importDocxNative(), IMPORT_CANCELLED, 'open-word', 'No se pudo importar el DOCX', 'document', 'DOCX importado: ');
  }

  const openAtPath = (path: string) => {
    const opens = opensAs(path);
    if (!opens) {
      failWith(unsupportedType(extensionOf(path)));
      return Promise.resolve();
    }
    return run(
      `Abriendo ${fileNameOf(path)}…`,
      () => docs.openAnyNativeDocumentAt(path),
      'El sistema no entregó un documento compatible.',
      actionFor(path),
      'No se pudo abrir el documento solicitado por el sistema.',
      opens,
    );
  };

  function setRecents(list: RecentDocument[]) {
    const stored = writeRecentDocuments(list, host.recentStorage);
    host.onRecentsChange?.(stored);
  }

  async function openRecent(path: string) {
    host.reportError?.(null);
    host.setStatus('Abriendo documento reciente...');
    try {
      const info = await docs.getFileInfo(path);
      if (!info?.exists) {
        setRecents(readRecentDocuments(host.recentStorage).filter((entry) => entry.path !== path));
        host.setStatus('Ese documento reciente ya no existe y fue removido.');
        return;
      }
      const result = await docs.openAnyNativeDocumentAt(path);
      if (!result?.path) {
        failWith('No se pudo abrir el documento reciente.');
        return;
      }
      await openResult(result, opensAs(path));
    } catch (error) {
      fail(error, actionFor(path), 'No se pudo abrir el documento reciente');
    }
  }

  // A file that turned out unreadable after its tab opened leaves no trace in the recent list.
  function openFailed(path: string, detail: string) {
    setRecents(readRecentDocuments(host.recentStorage).filter((entry) => entry.path !== path));
    fail(new Error(detail), actionFor(path));
  }

  function clearRecents() {
    setRecents([]);
    host.setStatus('Documentos recientes limpiados');
  }

  function removeRecent(path: string) {
    setRecents(readRecentDocuments(host.recentStorage).filter((entry) => entry.path !== path));
    host.setStatus('Documento removido de recientes');
  }

  // Once at start, while the backend can open files.
  async function refreshRecents(getFileInfo = docs.getFileInfo.bind(docs)) {
    setRecents(await refreshRecentDocuments(readRecentDocuments(host.recentStorage), getFileInfo));
  }

  function create(kind: NewDocumentKind = 'document'): OpenDocument {
    const { title, status } = NEW_DOCUMENTS[kind] ?? NEW_DOCUMENTS.document;
    const clean = { revision: 0, savedRevision: 0 };
    let record: OpenDocument;
    if (kind === 'note') {
      record = newTab({ title, path: '', nativeDocument: null, lastSavedNativeJson: '', contentKind: 'note', markdown: '', pageCount: 1, ...clean });
    } else if (kind === 'spreadsheet' || kind === 'diagram') {
      const document = kind === 'spreadsheet' ? blankSpreadsheetDocument(title, now()) : (host.newDiagramDocument?.(title) ?? blankDiagramDocument(title, now()));
      record = newTab({ title, path: '', nativeDocument: document, lastSavedNativeJson: JSON.stringify(document, null, 2), contentKind: 'document', pageCount: 1, ...clean });
    } else {
      const document: NativeDocument = kind === 'presentation' ? blankPresentationDocument(title, now()) : newDocument(title, now());
      record = newTab({ title, path: '', nativeDocument: document, lastSavedNativeJson: '', contentKind: 'document', pageCount: 1, ...clean });
    }
    const placed = upsertAndActivate(record);
    host.setStatus(status);
    return placed;
  }

  // Applies a layout change to the active document; the version bump
  // rebuilds the editor from it.
  function updatePageLayout(update: LayoutUpdate): boolean {
    const record = persistCurrent();
    const document = record?.nativeDocument;
    if (!record || !document) return false;
    const ws = host.getWorkspace();
    const next = { ...record, nativeDocument: updateDocumentLayout(document, update, now()), version: ws.version + 1 };
    commit({ ...ws, documents: ws.documents.map((d) => (d.id === next.id ? next : d)), version: next.version });
    host.onActivate?.(next);
    return true;
  }

  return {
    save,
    updatePageLayout,
    isSaving: () => saving,
    openWithDialog,
    openPdfWithDialog,
    importWord,
    openAtPath,
    openRecent,
    openFailed,
    clearRecents,
    removeRecent,
    refreshRecents,
    create,
    currentOpenDocument,
    persistCurrent,
    activate,
    upsertAndActivate,
    buildNativeDocument: nativeOf,
  };
}

function actionFor(path: string): UserAction {
  const kind = fileKindOf(path)?.kind;
  return kind === 'word' ? 'open-word' : kind === 'pdf' ? 'open-pdf' : 'open';
}

function defaultSettle(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestIdleCallback === 'function') requestIdleCallback(() => resolve(), { timeout: 100 });
    else if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => resolve());
    else setTimeout(resolve, 0);
  });
}
