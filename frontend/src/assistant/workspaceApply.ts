// Brings the workspace's active open document in step with an accepted
// assistant action: installs a compiled document (replacing or appending it),
// or, without a live editor, writes the content into the native model. Pure:
// the caller stores the returned change.
import { pagedHtml } from '../document/blockHtml';
import { htmlToEditorPages } from '../document/converters';
import { documentToEditor, editorToDocument } from '../document/editorMapping';
import { pageCount, writeTocPageNumbers } from '../document/layoutModel';
import { isEmptyDocument, makeIdsUnique, newDocument, nowIso, rekeyForInsertion, validateDocument } from '../document/nativeDocument';
import type { Block, EditorNode, NativeDocument } from '../document/types';
import { normalizeDocumentComponents } from '../slides/componentDefinitions';
import { cleanAssistantContent } from '../document/contentCleaner';
import { DOCUMENT_OPTIONS, NOTE_OPTIONS, hasCompiledDocument, ok, preflightRefusal, refuse, type ApplyResult, type DocumentAction } from './types';

export type ViewMode = 'document' | 'presentation' | 'split' | 'index';

// The fields of an open-document record this needs; the rest travel along.
export interface ApplicableDocument {
  id: string;
  title: string;
  nativeDocument?: NativeDocument | null;
  contentKind: 'document' | 'note';
  pageCount: number;
  version: number;
}

export interface WorkspaceState<T extends ApplicableDocument = ApplicableDocument> {
  openDocuments: T[];
  activeId: string | null;
  title: string;
  viewMode: ViewMode;
  editorAlive: boolean;
}

export interface WorkspaceChange<T extends ApplicableDocument = ApplicableDocument> {
  document: T;
  html: string;
  pageCount: number;
  documentVersion: number;
  viewMode: ViewMode;
  // Set when a live editor must load the result as an edit of the document.
  editorContent?: EditorNode;
}

export interface WorkspaceOutcome<T extends ApplicableDocument = ApplicableDocument> extends ApplyResult {
  change?: WorkspaceChange<T>;
}

const firstTitle = (...titles: (string | undefined)[]) => titles.map((t) => t?.trim() ?? '').find(Boolean) ?? '';

// Re-keying leaves component fallbacks and the deck's per-block state on the
// old ids; they follow the new ones so nothing dangles after an append.
function rekeyCompiled(compiled: NativeDocument, now: number): NativeDocument {
  const rekeyed = rekeyForInsertion(compiled, now);
  const prefix = `ai-${now.toString(36)}-`;
  const assets = compiled.assets ?? {};
  const assetKey = (key: string) => (Object.hasOwn(assets, key) ? prefix + key : key);
  const fixComponents = (blocks: Block[]): Block[] =>
    blocks.map((block) => {
      let next = block;
      if (block.type === 'component' && block.fallbackAssetId) next = { ...block, fallbackAssetId: assetKey(block.fallbackAssetId) };
      if (next.rows) next = { ...next, rows: next.rows.map((row) => ({ ...row, cells: row.cells.map((cell) => ({ ...cell, blocks: fixComponents(cell.blocks ?? []) })) })) };
      return next;
    });
  const result: NativeDocument = { ...rekeyed, blocks: fixComponents(rekeyed.blocks) };
  const presentation = compiled.extensions?.presentation;
  if (presentation && typeof presentation === 'object' && !Array.isArray(presentation)) {
    const state = { ...(presentation as Record<string, unknown>) };
    const overrides = state.blockOverrides;
    if (overrides && typeof overrides === 'object' && !Array.isArray(overrides)) {
      state.blockOverrides = Object.fromEntries(Object.entries(overrides).map(([id, value]) => [prefix + id, value]));
    }
    const backgrounds = state.slideBackgrounds;
    if (backgrounds && typeof backgrounds === 'object' && !Array.isArray(backgrounds)) {
      state.slideBackgrounds = Object.fromEntries(
        Object.entries(backgrounds as Record<string, { kind?: string; assetId?: string }>).map(([slide, bg]) => [
          slide,
          bg?.kind === 'image' && typeof bg.assetId === 'string' ? { ...bg, assetId: assetKey(bg.assetId) } : bg,
        ]),
      );
    }
    result.extensions = { ...rekeyed.extensions, presentation: state };
  }
  return result;
}

function install<T extends ApplicableDocument>(state: WorkspaceState<T>, record: T, document: NativeDocument, withEditor: boolean): WorkspaceChange<T> {
  const pages = pageCount(document);
  const version = record.version + 1;
  let viewMode = state.viewMode;
  if (document.kind === 'presentation' && viewMode !== 'presentation' && viewMode !== 'split') viewMode = 'presentation';
  return {
    document: { ...record, nativeDocument: document, pageCount: pages, version },
    html: pagedHtml(document),
    pageCount: pages,
    documentVersion: version,
    viewMode,
    ...(withEditor ? { editorContent: documentToEditor(document) } : {}),
  };
}

function applyCompiled<T extends ApplicableDocument>(state: WorkspaceState<T>, record: T, action: DocumentAction, now: Date): WorkspaceOutcome<T> {
  const compiled = normalizeDocumentComponents(action.compiledDocument!);
  const errors = validateDocument(compiled);
  if (errors.length) return refuse(`documento editorial inválido: ${errors[0]}`);
  const base = record.nativeDocument ?? newDocument(firstTitle(record.title, state.title), now);
  const stamp = nowIso(now);
  let result: NativeDocument;
  if (action.mode === 'replaceDocument' || isEmptyDocument(base)) {
    result = { ...compiled, metadata: { ...compiled.metadata, title: firstTitle(record.title, compiled.metadata.title), updatedAt: stamp } };
  } else {
    const addition = rekeyCompiled(compiled, now.getTime());
    const extensions = { ...(base.extensions ?? {}), ...(addition.extensions ?? {}) };
    result = {
      ...base,
      metadata: { ...base.metadata, updatedAt: stamp },
      blocks: makeIdsUnique([...base.blocks, ...addition.blocks]),
      assets: { ...(base.assets ?? {}), ...(addition.assets ?? {}) },
    };
    if (Object.keys(extensions).length) result.extensions = extensions;
  }
  result = writeTocPageNumbers(result);
  const change = install(state, record, result, state.editorAlive);
  return { ...ok(result.kind === 'presentation' ? 'presentación compilada y aplicada' : 'documento editorial compilado y aplicado'), change };
}

function applyWithoutEditor<T extends ApplicableDocument>(state: WorkspaceState<T>, record: T, action: DocumentAction, now: Date): WorkspaceOutcome<T> {
  const title = firstTitle(record.title, state.title);
  const options = record.contentKind === 'note' ? NOTE_OPTIONS : DOCUMENT_OPTIONS;
  // The content is model HTML (or Markdown in a note): it goes through the
  // cleaner like an editor insertion, so its markup never lands as text.
  const html = action.mode === 'deleteSelection' ? '' : cleanAssistantContent(action.content ?? '', options);
  const added = html ? editorToDocument(htmlToEditorPages(html), { title, now }).blocks.map((block, i) => ({ ...block, id: `ai-${now.getTime().toString(36)}-${i + 1}` })) : [];
  if (action.mode !== 'replaceDocument' && action.mode !== 'deleteSelection' && added.length === 0) {
    return refuse('no se generaron bloques para insertar');
  }
  const base = record.nativeDocument ?? newDocument(title, now);
  let blocks: Block[];
  if (action.mode === 'deleteSelection') blocks = base.blocks;
  else if (action.mode === 'replaceDocument' || isEmptyDocument(base)) blocks = added;
  else blocks = [...base.blocks, ...added];
  if (!blocks.length) blocks = [{ id: `ai-${now.getTime().toString(36)}-1`, type: 'paragraph' }];
  const result: NativeDocument = { ...base, blocks: makeIdsUnique(blocks), metadata: { ...base.metadata, title, updatedAt: nowIso(now) } };
  return { ...ok('modelo nativo sincronizado (fallback)'), change: install(state, record, result, false) };
}

export function applyActionToWorkspace<T extends ApplicableDocument>(state: WorkspaceState<T>, action: DocumentAction, now: Date = new Date()): WorkspaceOutcome<T> {
  const blocked = preflightRefusal(action);
  if (blocked) return blocked;
  if (!(action.content ?? '').trim() && !action.compiledDocument && action.mode !== 'deleteSelection') return refuse('contenido vacio');
  if (action.mode === 'answer') return ok('respuesta conversacional');
  if (!state.activeId) return refuse('no hay documento activo');
  const record = state.openDocuments.find((d) => d.id === state.activeId);
  if (!record) return refuse(`no encontre la sesion activa ${state.activeId}`);
  if (hasCompiledDocument(action)) return applyCompiled(state, record, action, now);
  if (state.editorAlive) {
    return ok(record.contentKind === 'note' ? 'apunte sincronizado por el editor activo' : 'documento sincronizado por el editor activo');
  }
  return applyWithoutEditor(state, record, action, now);
}
