// Browser form of the platform adapter: documents in IndexedDB and on disk
// through the file pickers, exports, AI and account through the cloud web
// API; desktop-only features refuse with NotAvailableError.
import { createCloudClient, type CloudClient } from './cloudApi';
import { readEnvelope } from './envelope';
import { ApiError, NotAvailableError } from './errors';
import { fileNameFromTitle, openFile, saveFile, writeToHandle, type FileType, type SaveOutcome } from './files';
import { runtimeId } from './ids';
import { createLocalStore, idFromPath, newRecordId, recordPath, type LocalStore, type StoredRecord } from './localStore';
import type { ChatChunk, ChatResult, ExportResult, JsonObject, ModelCatalog, NativeDocumentResult, PlatformAdapter, Registration, Session, StreamOutcome, UpdateStatus } from './types';
import { userFailure } from './userErrors';

export interface BrowserOptions {
  cloud?: CloudClient;
  store?: LocalStore;
  save?: typeof saveFile;
  write?: typeof writeToHandle;
  open?: typeof openFile;
  now?: () => number;
  userAgent?: string;
}

const NATIVE_TYPE: FileType = { description: 'Documento Nuvra', mime: 'application/vnd.nuvra.document+json', extensions: ['.nuvradoc'] };
const MARKDOWN_TYPE: FileType = { description: 'Apunte Markdown', mime: 'text/markdown', extensions: ['.md'] };
const CALENDAR_TYPE: FileType = { description: 'Calendario iCalendar', mime: 'text/calendar', extensions: ['.ics'] };
const DIAGRAM_TYPES: Record<string, FileType> = {
  excalidraw: { description: 'Diagrama Excalidraw', mime: 'application/json', extensions: ['.excalidraw'] },
  png: { description: 'Imagen PNG', mime: 'image/png', extensions: ['.png'] },
  svg: { description: 'Imagen SVG', mime: 'image/svg+xml', extensions: ['.svg'] },
};
const NOT_FOUND = 'No se encontró ese documento guardado.';
const EMPTY_RESULT: NativeDocumentResult = { path: '', title: '', document: '' };
const FONTS = ['Arial', 'Georgia', 'Times New Roman', 'Courier New', 'Verdana', 'Trebuchet MS'];
const UNCONFIGURED: UpdateStatus = { configured: false, currentVersion: '0.1.0', channel: '', state: 'unconfigured', available: false };
const NO_KEY = 'Configura tu API key para activar este proveedor.';
const WRITER_MODEL = 'nuvra-writer-v1';

interface CloudModel {
  id: string;
  name: string;
  description: string;
  contextWindow: number;
  supports: string[];
}

const model = (id: string, name: string, description: string, contextWindow: number, also: string[] = []): CloudModel => ({
  id,
  name,
  description,
  contextWindow,
  supports: ['chat', 'documents', ...also],
});

export const CLOUD_PROVIDERS: { id: string; name: string; models: CloudModel[] }[] = [
  {
    id: 'openai',
    name: 'OpenAI',
    models: [
      model('gpt-5-mini', 'GPT-5 mini', 'Rápido y eficiente para edición, resúmenes y tareas cotidianas.', 128000),
      model('gpt-5', 'GPT-5', 'Mayor capacidad para documentos complejos y presentaciones.', 128000, ['presentations']),
    ],
  },
  {
    id: 'deepseek',
    name: 'DeepSeek',
    models: [
      model('deepseek-chat', 'DeepSeek Chat', 'Modelo general para redacción, análisis y edición.', 64000),
      model('deepseek-reasoner', 'DeepSeek Reasoner', 'Razonamiento profundo para tareas y documentos complejos.', 64000, ['reasoning']),
    ],
  },
  {
    id: 'opencode-go',
    name: 'OpenCode Go',
    models: [
      model('deepseek-v4-flash', 'DeepSeek V4 Flash', 'Muy rápido para estudiar, resumir y trabajar con el Vault.', 64000),
      model('deepseek-v4-pro', 'DeepSeek V4 Pro', 'Mayor profundidad para análisis y explicaciones complejas.', 64000, ['presentations', 'reasoning']),
      model('glm-5.1', 'GLM 5.1', 'Modelo general de alta capacidad para trabajo académico.', 128000, ['presentations']),
      model('kimi-k2.6', 'Kimi K2.6', 'Alternativa equilibrada para explicaciones y código.', 128000),
      model('mimo-v2.5', 'MiMo V2.5', 'Opción económica para conversaciones y práctica cotidiana.', 128000),
    ],
  },
];

const refuse = (feature: string) => async (): Promise<never> => {
  throw new NotAvailableError(feature);
};

function defaultCloudUrl(): string {
  const env = (import.meta as { env?: Record<string, string | undefined> }).env;
  return env?.VITE_NUVRA_CLOUD_URL || 'http://127.0.0.1:48740';
}

const utf8Blob = (text: string, mime: string) => new Blob([text], { type: `${mime};charset=utf-8` });

function parseNative(json: string): JsonObject {
  const value = JSON.parse(json) as unknown;
  if (!value || typeof value !== 'object' || Array.isArray(value)) throw userFailure('El archivo no contiene un documento Nuvra válido.');
  return value as JsonObject;
}

const nativeTitle = (doc: JsonObject): string => {
  const meta = doc.metadata as { title?: unknown } | undefined;
  return typeof meta?.title === 'string' ? meta.title.trim() : '';
};

function resultOf(record: StoredRecord): NativeDocumentResult {
  return {
    path: recordPath(record),
    title: record.title,
    document: record.kind === 'markdown' ? (record.markdown ?? '') : JSON.stringify(record.document ?? {}),
  };
}

function dataUrlBlob(dataUrl: string, fallbackMime: string): Blob {
  const comma = dataUrl.indexOf(',');
  const header = dataUrl.slice(0, comma);
  const payload = dataUrl.slice(comma + 1);
  const mime = /^data:([^;,]+)/.exec(header)?.[1] ?? fallbackMime;
  if (/;base64/i.test(header)) {
    const bytes = Uint8Array.from(atob(payload), (c) => c.charCodeAt(0));
    return new Blob([bytes], { type: mime });
  }
  return new Blob([decodeURIComponent(payload)], { type: mime });
}

export function createBrowserAdapter(options: BrowserOptions = {}): PlatformAdapter {
  const cloud = options.cloud ?? createCloudClient(defaultCloudUrl());
  const store = options.store ?? createLocalStore();
  const save = options.save ?? saveFile;
  const write = options.write ?? writeToHandle;
  const open = options.open ?? openFile;
  const now = options.now ?? Date.now;
  const agent = options.userAgent ?? (typeof navigator !== 'undefined' ? navigator.userAgent : '');
  const deviceName = agent ? `${agent.slice(0, 60)} (web)` : 'Navegador web';
  const iso = () => new Date(now()).toISOString();

  async function recordAt(path: string): Promise<StoredRecord | undefined> {
    const id = idFromPath(path);
    return id ? store.get(id) : undefined;
  }

  async function storeNative(id: string, doc: JsonObject, title: string, outcome?: SaveOutcome): Promise<NativeDocumentResult> {
    const schemaVersion = typeof doc.schemaVersion === 'number' ? doc.schemaVersion : 2;
    const record = await store.put({ id, kind: 'nuvra', title, schemaVersion, updatedAt: iso(), document: doc, fileHandle: outcome?.handle });
    return resultOf(record);
  }

  async function storeNote(id: string, markdown: string, title: string, outcome?: SaveOutcome): Promise<NativeDocumentResult> {
    const record = await store.put({ id, kind: 'markdown', title, schemaVersion: 1, updatedAt: iso(), markdown, fileHandle: outcome?.handle });
    return resultOf(record);
  }

  async function exportThrough(path: string, body: unknown): Promise<ExportResult> {
    const file = await cloud.download(path, body);
    await write(undefined, file.blob, file.name);
    return { path: file.name, characters: 0, paragraphs: 0 };
  }

  // Replaces the editor context by the system prompt the cloud builds from it.
  async function prepare(request: JsonObject): Promise<JsonObject> {
    if (request.buildSystem === undefined) return request;
    const { buildSystem, ...rest } = request;
    const prompt = await cloud.request<{ prompt?: string }>('POST', '/v1/ai/system-prompt', buildSystem);
    return { ...rest, system: prompt?.prompt ?? '' };
  }

  const keyPath = (provider: string) => `/v1/ai/providers/${encodeURIComponent(provider)}/key/`;
  const hasProviderKey = async (provider: string) =>
    !!(await cloud.request<{ configured?: boolean }>('GET', keyPath(provider)))?.configured;

  async function listModels(): Promise<ModelCatalog> {
    const [configured, listed] = await Promise.all([
      Promise.all(CLOUD_PROVIDERS.map((p) => hasProviderKey(p.id).catch(() => false))),
      cloud.request<{ models?: JsonObject[] }>('GET', '/v1/models').catch(() => undefined),
    ]);
    const providers: JsonObject[] = [];
    const models: JsonObject[] = [];
    CLOUD_PROVIDERS.forEach((p, i) => {
      if (configured[i]) {
        providers.push({ id: p.id, name: p.name, state: 'ready', available: true, source: 'api-key' });
        for (const m of p.models) {
          models.push({ ...m, provider: p.id, providerName: p.name, source: 'api-key', state: 'ready', installed: true, ready: true, downloadable: false, availability: 'available' });
        }
      } else {
        providers.push({ id: p.id, name: p.name, state: 'notInstalled', available: false, source: 'cloud', error: NO_KEY });
      }
    });
    const writer = (listed?.models ?? []).find((m) => m.id === WRITER_MODEL && m.available === true && m.status === 'available');
    if (writer) {
      providers.push({ id: 'nuvra-writer', name: 'Nuvra Writer', state: 'ready', available: true, source: 'nuvra-cloud' });
      models.push({
        id: WRITER_MODEL,
        provider: 'nuvra-writer',
        providerName: 'Nuvra Writer',
        source: 'nuvra-cloud',
        name: writer.name,
        description: writer.description,
        size: writer.size,
        parameters: writer.parameters,
        contextWindow: writer.context,
        supports: writer.supports,
        runtime: writer.runtime,
        state: 'ready',
        installed: true,
        ready: true,
        downloadable: false,
        availability: 'available',
      });
    }
    const suggested = models.some((m) => m.id === 'gpt-5-mini') ? 'gpt-5-mini' : ((models[0]?.id as string | undefined) ?? '');
    return { status: models.length ? 'ready' : 'unavailable', providers, models, suggestedModel: suggested };
  }

  async function chat(request: JsonObject): Promise<ChatResult> {
    const started = now();
    const answer = await cloud.request<JsonObject>('POST', '/v1/ai/chat', await prepare(request));
    if (answer && answer.parsed !== undefined) return answer as ChatResult;
    const content = typeof answer?.content === 'string' ? answer.content : '';
    return readEnvelope(content, String(request.provider ?? ''), String(request.model ?? ''), now() - started);
  }

  function stream(request: JsonObject, onChunk: (chunk: ChatChunk) => void) {
    const streamId = runtimeId('web-stream', now());
    const abort = new AbortController();
    const provider = String(request.provider ?? '');
    const modelId = String(request.model ?? '');
    const result = (async (): Promise<StreamOutcome> => {
      const started = now();
      const cancelled = () => new Error('Solicitud cancelada.');
      let response: Response;
      try {
        response = await cloud.open('/v1/ai/chat/stream', await prepare(request), { signal: abort.signal, headers: { Accept: 'text/event-stream' } });
      } catch (err) {
        if (abort.signal.aborted) throw cancelled();
        throw err;
      }
      if (!response.body) throw userFailure('Nuvra Cloud inició el chat sin un stream de respuesta.');
      let text = '';
      let final: JsonObject | undefined;
      const handle = (raw: string) => {
        let name = 'message';
        const data: string[] = [];
        for (const line of raw.split('\n')) {
          if (line.startsWith('event:')) name = line.slice(6).trim();
          else if (line.startsWith('data:')) data.push(line.slice(5).replace(/^ +/, ''));
        }
        if (!data.length) return;
        const payload = data.join('\n');
        if (name === 'error') {
          let message = payload;
          try {
            const parsed = JSON.parse(payload) as { error?: unknown };
            message = typeof parsed?.error === 'string' ? parsed.error.trim() : '';
          } catch {
            // Not JSON: the data is the message.
          }
          throw new Error(message || 'El proveedor de IA interrumpió la respuesta.');
        }
        const value = JSON.parse(payload) as JsonObject;
        if (name === 'result') {
          final = value;
          return;
        }
        const piece = (value?.content ?? value?.Content) as unknown;
        if (typeof piece === 'string' && piece !== '') {
          text += piece;
          try {
            onChunk({ provider, model: modelId, content: piece });
          } catch {
            // A failing consumer must not end the turn.
          }
        }
      };
      const reader = response.body.getReader();
      const decoder = new TextDecoder();
      let pending = '';
      try {
        for (;;) {
          const { done, value } = await reader.read();
          pending += decoder.decode(value, { stream: !done }).replace(/\r\n/g, '\n');
          let cut: number;
          while ((cut = pending.indexOf('\n\n')) >= 0) {
            handle(pending.slice(0, cut));
            pending = pending.slice(cut + 2);
          }
          if (done) break;
        }
        if (pending.trim()) handle(pending);
      } catch (err) {
        if (abort.signal.aborted) throw cancelled();
        throw err;
      }
      const finalResult = final as JsonObject | undefined;
      if (finalResult) {
        const duration = typeof finalResult.durationMs === 'number' ? finalResult.durationMs : now() - started;
        return { response: finalResult as ChatResult, durationMs: duration };
      }
      if (!text.trim()) throw userFailure('El proveedor de IA terminó sin devolver contenido.');
      const elapsed = now() - started;
      return { response: readEnvelope(text, provider, modelId, elapsed), durationMs: elapsed };
    })();
    return { streamId, cancel: () => abort.abort(), result };
  }

  async function session(): Promise<Session | null> {
    try {
      const me = await cloud.request<{ user: Session['user'] }>('GET', '/v1/me');
      return { accessExpiresAt: '', refreshExpiresAt: '', user: me.user, deviceName };
    } catch (err) {
      if (!(err instanceof ApiError) || err.status !== 401) throw err;
      try {
        const refreshed = await cloud.request<Session>('POST', '/v1/auth/refresh', { clientType: 'web', deviceName });
        return refreshed ? { ...refreshed, deviceName } : null;
      } catch {
        return null;
      }
    }
  }

  return {
    capabilities: {
      isDesktop: false,
      nativeFileDialogs: false,
      fileSystemPaths: false,
      localModels: false,
      deckStudio: false,
      systemFonts: false,
      selfUpdate: false,
      nativeEvents: false,
      pdfReader: false,
    },
    documents: {
      async saveNativeDocument(json) {
        const doc = parseNative(json);
        const title = nativeTitle(doc) || 'Documento sin título';
        const outcome = await save(new Blob([json], { type: NATIVE_TYPE.mime }), `${fileNameFromTitle(title)}.nuvradoc`, NATIVE_TYPE);
        if (outcome.cancelled) return EMPTY_RESULT;
        return storeNative(newRecordId(), doc, title, outcome);
      },
      async saveNativeDocumentAt(path, json) {
        const doc = parseNative(json);
        const existing = await recordAt(path);
        const title = nativeTitle(doc) || existing?.title || 'Documento sin título';
        await write(existing?.fileHandle, new Blob([json], { type: NATIVE_TYPE.mime }), `${fileNameFromTitle(title)}.nuvradoc`);
        return storeNative(idFromPath(path) || newRecordId(), doc, title);
      },
      async openAnyNativeDocument() {
        const picked = await open('.nuvradoc,.md');
        if (!picked) return EMPTY_RESULT;
        const name = picked.file.name;
        const text = await picked.file.text();
        if (/\.md$/i.test(name)) {
          const title = name.replace(/\.(nuvradoc|md)$/i, '').trim() || 'Documento sin título';
          return storeNote(newRecordId(), text, title, { cancelled: false, handle: picked.handle });
        }
        if (!/\.nuvradoc$/i.test(name)) throw userFailure('Selecciona un archivo .nuvradoc o .md.');
        let value: unknown;
        try {
          value = JSON.parse(text);
        } catch {
          throw userFailure('El archivo .nuvradoc no contiene JSON válido.');
        }
        if (!value || typeof value !== 'object' || Array.isArray(value) || typeof (value as JsonObject).schemaVersion !== 'number') {
          throw userFailure('El archivo no contiene un documento Nuvra válido.');
        }
        const doc = value as JsonObject;
        return storeNative(newRecordId(), doc, nativeTitle(doc) || 'Documento sin título', { cancelled: false, handle: picked.handle });
      },
      async openAnyNativeDocumentAt(path) {
        const record = await recordAt(path);
        if (!record) throw userFailure(NOT_FOUND);
        return resultOf(record);
      },
      openMarkdown: refuse('Abrir Markdown'),
      openMarkdownAt: refuse('Abrir Markdown'),
      async saveMarkdown(markdown, title) {
        const name = title.trim() || 'Apunte sin título';
        const outcome = await save(utf8Blob(markdown, 'text/markdown'), `${fileNameFromTitle(name)}.md`, MARKDOWN_TYPE);
        if (outcome.cancelled) return EMPTY_RESULT;
        return storeNote(newRecordId(), markdown, name, outcome);
      },
      async saveMarkdownAt(path, markdown, title) {
        const existing = await recordAt(path);
        const name = title.trim() || existing?.title || 'Apunte sin título';
        await write(existing?.fileHandle, utf8Blob(markdown, 'text/markdown'), `${fileNameFromTitle(name)}.md`);
        return storeNote(idFromPath(path) || newRecordId(), markdown, name);
      },
      async saveCalendar(calendar, title) {
        const name = title.trim() || 'Calendario Nuvra';
        const outcome = await save(utf8Blob(calendar, 'text/calendar'), `${fileNameFromTitle(name)}.ics`, CALENDAR_TYPE);
        if (outcome.cancelled) return EMPTY_RESULT;
        return { path: '', title: name, document: calendar };
      },
      importDocxNative: refuse('Importar DOCX'),
      importDocxNativeAt: refuse('Importar DOCX'),
      openPdf: refuse('El lector de PDF'),
      openPdfAt: refuse('El lector de PDF'),
      savePdfAnnotations: refuse('El lector de PDF'),
      async renameDocument(path, title) {
        const record = await recordAt(path);
        if (!record) throw userFailure(NOT_FOUND);
        const next: StoredRecord = { ...record, title, updatedAt: iso() };
        if (record.kind === 'nuvra') next.document = { ...record.document, metadata: { ...(record.document?.metadata as JsonObject | undefined), title } };
        const stored = await store.put(next);
        return { path: recordPath(stored), title };
      },
      async getFileInfo(path) {
        const record = await recordAt(path);
        if (!record) return { path, exists: false, size: 0, modifiedAt: '' };
        return { path, exists: true, size: resultOf(record).document.length, modifiedAt: record.updatedAt };
      },
      startFileOpenHandling: async () => [],
    },
    exports: {
      saveDocumentPdf: (html, title) => exportThrough('/v1/documents/export/pdf', { html, title }),
      exportNativeDocumentDocx: (json) => exportThrough('/v1/documents/export/docx', json),
      exportNativeDocumentDocxAt: refuse('Exportar a DOCX en una ruta'),
      exportNativeDocumentPptx: (json) => exportThrough('/v1/documents/export/pptx', json),
      exportNativeDocumentPptxAt: refuse('Exportar a PPTX en una ruta'),
      exportNativeDocumentXlsx: (json) => exportThrough('/v1/documents/export/xlsx', json),
      exportNativeDocumentCSV: (json) => exportThrough('/v1/documents/export/csv', json),
      async exportDiagramFile(format, content, title) {
        const type = DIAGRAM_TYPES[format];
        if (!type) throw new Error(`formato de diagrama no compatible: ${format}`);
        const blob = format === 'png' ? dataUrlBlob(content, 'image/png') : utf8Blob(content, type.mime);
        const name = `${fileNameFromTitle(title.trim() || 'Diagrama sin título')}${type.extensions[0]}`;
        const outcome = await save(blob, name, type);
        return { path: outcome.cancelled ? '' : name, characters: content.length, paragraphs: 0 };
      },
      buildPresentationFromDocument: refuse('Generar presentaciones'),
    },
    ai: {
      listModels,
      chat,
      stream,
      cancelStream: () => {},
      warmup: async () => {},
      async buildSystemPrompt(contextJson) {
        if (!contextJson.trim()) return '';
        const answer = await cloud.request<{ prompt?: string }>('POST', '/v1/ai/system-prompt', JSON.parse(contextJson));
        return answer?.prompt ?? '';
      },
      hasProviderKey,
      setProviderKey: async (provider, key) => {
        await cloud.request('PUT', keyPath(provider), { apiKey: key });
      },
      deleteProviderKey: async (provider) => {
        await cloud.request('DELETE', keyPath(provider));
      },
      installModel: refuse('La IA local'),
      cancelModelInstall: async () => false,
      removeModel: refuse('La IA local'),
      generateDeckOutline: refuse('El estudio de decks con IA'),
      generateDeck: refuse('El estudio de decks con IA'),
      editDeck: refuse('El estudio de decks con IA'),
    },
    account: {
      async login(email, password) {
        const answer = await cloud.request<Session>('POST', '/v1/auth/login', { email: email.trim(), password, clientType: 'web', deviceName });
        return { accessExpiresAt: answer.accessExpiresAt, refreshExpiresAt: answer.refreshExpiresAt, user: answer.user, deviceName };
      },
      async register(email, password, displayName) {
        const body = { email: email.trim(), password, displayName: displayName.trim(), clientType: 'web', deviceName };
        const answer = await cloud.request<{ registration: Registration; message?: string }>('POST', '/v1/auth/register', body);
        return { ...answer.registration, message: answer.registration?.message || answer.message || '' };
      },
      restoreSession: session,
      syncSession: session,
      requestEmailVerification: async (email) =>
        (await cloud.request<{ message?: string }>('POST', '/v1/auth/email-verification/request', { email: email.trim() }))?.message ?? '',
      requestPasswordReset: async (email) =>
        (await cloud.request<{ message?: string }>('POST', '/v1/auth/password-reset/request', { email: email.trim() }))?.message ?? '',
      generateWriter: (request) => cloud.request<JsonObject>('POST', '/v1/writer/generate', request),
      logout: async () => {
        await cloud.request('POST', '/v1/auth/logout');
      },
      serviceAddress: async () => cloud.baseUrl,
    },
    system: {
      listInstalledFonts: async () => [...FONTS],
      getUpdateStatus: async () => ({ ...UNCONFIGURED }),
      checkForUpdates: async () => ({ ...UNCONFIGURED }),
      installAvailableUpdate: refuse('Las actualizaciones automáticas'),
      restartToApplyUpdate: refuse('Las actualizaciones automáticas'),
    },
    on: () => () => {},
  };
}
