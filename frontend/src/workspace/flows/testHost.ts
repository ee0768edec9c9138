// A workspace host over a fake adapter, for the flow tests.
import { vi } from 'vitest';
import { MemoryStorage } from '../../platform/testHarness';
import type { PlatformAdapter } from '../../platform/types';
import type { EditorNode } from '../../document/types';
import type { UserError } from '../../platform/userErrors';
import { documentFlows, type ActiveEditor, type FlowHost, type WorkspaceState } from './documentFlows';
import { handleSerializationRequest } from './jsonSerialization';

const empty = { path: '', title: '', document: '' };
const emptyExport = { path: '', characters: 0, paragraphs: 0 };

export function fakeAdapter() {
  const documents = {
    saveNativeDocument: vi.fn(async (_json: string) => empty),
    saveNativeDocumentAt: vi.fn(async (path: string, json: string) => ({ path, title: '', document: json })),
    openAnyNativeDocument: vi.fn(async () => empty),
    openAnyNativeDocumentAt: vi.fn(async (_path: string) => empty),
    saveMarkdown: vi.fn(async (_text: string, _title: string) => empty),
    saveMarkdownAt: vi.fn(async (path: string, text: string, title: string) => ({ path, title, document: text })),
    importDocxNative: vi.fn(async () => empty),
    openPdf: vi.fn(async () => ({ path: '', title: '', data: '', annotations: '' })),
    openPdfAt: vi.fn(async (path: string) => ({ path, title: '', data: 'JVBER', annotations: '' })),
    savePdfAnnotations: vi.fn(async (path: string, _json: string) => path),
    getFileInfo: vi.fn(async (path: string) => ({ path, exists: true, size: 10, modifiedAt: '2024-01-01T00:00:00Z' })),
  };
  const exports = {
    saveDocumentPdf: vi.fn(async (_html: string, _title: string) => emptyExport),
    exportNativeDocumentDocx: vi.fn(async (_json: string) => emptyExport),
    exportNativeDocumentPptx: vi.fn(async (_json: string) => emptyExport),
  };
  return { documents, exports, adapter: { documents, exports } as unknown as Pick<PlatformAdapter, 'documents' | 'exports'> };
}

export function paragraphDoc(text: string): EditorNode {
  return { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] };
}

export function testWorkspace(options: { editorText?: string; backendReady?: boolean } = {}) {
  const fake = fakeAdapter();
  const storage = new MemoryStorage();
  const statuses: string[] = [];
  const notices: (UserError | null)[] = [];
  let state: WorkspaceState = { documents: [], activeId: null, title: 'Documento sin título', path: '', pageCount: 1, version: 0, contentKind: 'document' };
  let editorText = options.editorText;
  const editor = (): ActiveEditor | null => (editorText === undefined ? null : { getJSON: () => paragraphDoc(editorText!) });
  const host: FlowHost = {
    adapter: fake.adapter,
    getWorkspace: () => state,
    setWorkspace: (next) => void (state = next),
    setStatus: (text) => void statuses.push(text),
    reportError: (notice) => void notices.push(notice),
    editor,
    serialize: async (value, indentation) => {
      const reply = handleSerializationRequest({ id: 1, value, indentation });
      if ('error' in reply) throw new Error(reply.error);
      return reply.value;
    },
    recentStorage: storage,
    backendReady: () => options.backendReady ?? true,
    settle: async () => {},
    now: () => new Date('2025-03-04T05:06:07Z'),
    convertToPng: async (asset) => ({ ...asset, mime: 'image/png', data: 'UE5H' }),
  };
  const flows = documentFlows(host);
  return {
    ...fake,
    flows,
    storage,
    statuses,
    notice: () => notices[notices.length - 1] ?? null,
    host,
    state: () => state,
    setState: (next: WorkspaceState) => void (state = next),
    setEditorText: (text: string | undefined) => void (editorText = text),
    status: () => statuses[statuses.length - 1],
    active: () => state.documents.find((d) => d.id === state.activeId),
  };
}
