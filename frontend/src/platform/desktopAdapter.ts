// Desktop form of the platform adapter: bound backend methods called by id
// through the shell's page runtime, backend events through its subscriptions.
import { METHOD_IDS, type MethodName } from './methodIds';
import { runtimeId } from './ids';
import type { PageRuntime } from './pageRuntime';
import type {
  ChatChunk,
  ChatResult,
  JsonObject,
  ModelCatalog,
  PlatformAdapter,
  Session,
  StreamHandle,
  StreamOutcome,
  UpdateStatus,
} from './types';
import { userFailure } from './userErrors';

// What the shell's page runtime (pageRuntime.ts) installs as window.nuvraRuntime.
export type { PageRuntime };

declare global {
  interface Window {
    nuvraRuntime?: PageRuntime;
  }
}

export interface DesktopOptions {
  runtime?: () => PageRuntime | undefined;
  now?: () => number;
  random?: () => number;
  readinessPollMs?: number;
  readinessTimeoutMs?: number;
}

const AI_READY: MethodName[] = ['ListLocalAIModels', 'RunLocalAIChat'];
const FONTS_READY: MethodName[] = ['ListInstalledFonts'];

const head = (text: string) => text.slice(0, 200);

function parseChatResult(text: unknown): ChatResult {
  if (typeof text !== 'string' || text === '') throw userFailure('La IA local no devolvió contenido.');
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error(`La IA local devolvió contenido inválido: ${head(text)}`);
  }
  if (!value || typeof value !== 'object' || Array.isArray(value) || typeof (value as JsonObject).content !== 'string') {
    throw new Error(`La IA local devolvió una respuesta sin contenido: ${head(JSON.stringify(value) ?? String(value))}`);
  }
  return value as ChatResult;
}

function finishStream(text: unknown, durationMs: number): StreamOutcome {
  if (typeof text !== 'string' || text === '') throw userFailure('Stream completo sin respuesta del backend.');
  let response: unknown;
  try {
    response = JSON.parse(text);
  } catch {
    throw new Error(`Stream completo pero la respuesta no es JSON: ${head(text)}`);
  }
  return { response: response as ChatResult, durationMs };
}

function record(value: unknown): JsonObject {
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as JsonObject) : {};
}

export function createDesktopAdapter(options: DesktopOptions = {}): PlatformAdapter {
  const runtime = options.runtime ?? (() => (typeof window === 'undefined' ? undefined : window.nuvraRuntime));
  const now = options.now ?? Date.now;
  const pollMs = options.readinessPollMs ?? 50;
  const timeoutMs = options.readinessTimeoutMs ?? 5000;

  // One call function per bound method, its id fixed in it; a method has
  // one only while the runtime can carry calls and the method has an id.
  function callFunction(name: MethodName): ((...args: unknown[]) => Promise<unknown>) | undefined {
    const rt = runtime();
    const id = METHOD_IDS[name];
    if (typeof rt?.call !== 'function' || !Number.isInteger(id)) return undefined;
    return (...args) => rt.call(id, ...args);
  }
  const callable = (names: MethodName[]) => names.every((name) => typeof callFunction(name) === 'function');

  function waitFor(names: MethodName[], message: string): Promise<void> {
    if (callable(names)) return Promise.resolve();
    return new Promise((resolve, reject) => {
      let waited = 0;
      const timer = setInterval(() => {
        waited += pollMs;
        if (callable(names)) {
          clearInterval(timer);
          resolve();
        } else if (waited >= timeoutMs) {
          clearInterval(timer);
          reject(new Error(message));
        }
      }, pollMs);
    });
  }
  const aiReady = () => waitFor(AI_READY, 'Los métodos de IA local no están disponibles en el backend de escritorio.');
  const fontsReady = () => waitFor(FONTS_READY, 'El método ListInstalledFonts no está disponible en el backend de escritorio.');

  function call<T = unknown>(name: MethodName, ...args: unknown[]): Promise<T> {
    const fn = callFunction(name);
    if (!fn) return Promise.reject(userFailure(`El método ${name} no está disponible en el backend de escritorio.`));
    return fn(...args) as Promise<T>;
  }
  const bound =
    <T>(name: MethodName) =>
    (...args: unknown[]) =>
      call<T>(name, ...args);

  function on(name: string, callback: (data: unknown) => void): () => void {
    const rt = runtime();
    if (!rt) return () => {};
    let off: (() => void) | undefined;
    try {
      off = rt.on(name, callback);
    } catch {
      return () => {};
    }
    return () => {
      try {
        off?.();
      } catch {
        // Ending a subscription never fails the caller.
      }
    };
  }

  function cancelStream(streamId: string): void {
    call('CancelLocalAIStream', streamId).catch(() => {});
  }

  function stream(request: JsonObject, onChunk: (chunk: ChatChunk) => void): StreamHandle {
    const streamId = runtimeId('stream', now(), options.random);
    const result = (async (): Promise<StreamOutcome> => {
      await aiReady();
      const started = now();
      return new Promise<StreamOutcome>((resolve, reject) => {
        let settled = false;
        const subscriptions: (() => void)[] = [];
        const settle = (outcome: () => StreamOutcome) => {
          if (settled) return;
          settled = true;
          subscriptions.forEach((off) => off());
          try {
            resolve(outcome());
          } catch (err) {
            reject(err);
          }
        };
        const fail = (message: string) =>
          settle(() => {
            throw new Error(message);
          });
        const event = (kind: string) => `ai:stream:${streamId}:${kind}`;
        subscriptions.push(
          on(event('chunk'), (data) => {
            const chunk = record(data);
            if (typeof chunk.content !== 'string' || chunk.content === '') return;
            try {
              onChunk(chunk as unknown as ChatChunk);
            } catch {
              // A failing consumer must not end the turn.
            }
          }),
          on(event('done'), (data) => {
            const done = record(data);
            settle(() => finishStream(done.response, typeof done.durationMs === 'number' ? done.durationMs : 0));
          }),
          on(event('error'), (data) => {
            const error = record(data);
            const text = typeof error.error === 'string' && error.error !== '' ? error.error : 'Error desconocido del stream.';
            const seconds = (typeof error.durationMs === 'number' ? error.durationMs : 0) / 1000;
            fail(`${text} (después de ${seconds.toFixed(1)}s)`);
          }),
          on(event('cancelled'), () => fail('Solicitud cancelada.')),
        );
        call<string>('StreamLocalAIChat', streamId, JSON.stringify(request)).then(
          (text) => settle(() => finishStream(text, now() - started)),
          (err: unknown) =>
            settle(() => {
              throw err instanceof Error ? err : new Error(String(err));
            }),
        );
      });
    })();
    return { streamId, cancel: () => cancelStream(streamId), result };
  }

  // The backend takes the call id first, as it does a stream's.
  const deckCall = (name: MethodName) => (requestJson: string, callId = '') => call<string>(name, callId, requestJson);

  const afterAi =
    <T>(name: MethodName) =>
    async (...args: unknown[]) => {
      await aiReady();
      return call<T>(name, ...args);
    };

  return {
    capabilities: {
      isDesktop: true,
      nativeFileDialogs: true,
      fileSystemPaths: true,
      localModels: true,
      deckStudio: true,
      systemFonts: true,
      selfUpdate: true,
      nativeEvents: true,
      pdfReader: true,
    },
    documents: {
      saveNativeDocument: bound('SaveNativeDocument'),
      saveNativeDocumentAt: bound('SaveNativeDocumentAt'),
      openAnyNativeDocument: bound('OpenAnyNativeDocument'),
      openAnyNativeDocumentAt: bound('OpenAnyNativeDocumentAt'),
      openMarkdown: bound('OpenMarkdown'),
      openMarkdownAt: bound('OpenMarkdownAt'),
      saveMarkdown: bound('SaveMarkdown'),
      saveMarkdownAt: bound('SaveMarkdownAt'),
      saveCalendar: bound('SaveCalendar'),
      importDocxNative: bound('ImportDocxNative'),
      importDocxNativeAt: bound('ImportDocxNativeAt'),
      openPdf: bound('OpenPdfDocument'),
      openPdfAt: bound('OpenPdfDocumentAt'),
      savePdfAnnotations: bound('SavePdfAnnotations'),
      renameDocument: bound('RenameDocument'),
      getFileInfo: bound('GetFileInfo'),
      startFileOpenHandling: async () => {
        const paths = await call<string[] | null | undefined>('StartFileOpenHandling');
        return Array.isArray(paths) ? paths : [];
      },
    },
    exports: {
      saveDocumentPdf: bound('SaveDocumentPdf'),
      exportNativeDocumentDocx: bound('ExportNativeDocumentDocx'),
      exportNativeDocumentDocxAt: bound('ExportNativeDocumentDocxAt'),
      exportNativeDocumentPptx: bound('ExportNativeDocumentPptx'),
      exportNativeDocumentPptxAt: bound('ExportNativeDocumentPptxAt'),
      exportNativeDocumentXlsx: bound('ExportNativeDocumentXlsx'),
      exportNativeDocumentCSV: bound('ExportNativeDocumentCSV'),
      exportDiagramFile: bound('ExportDiagramFile'),
      buildPresentationFromDocument: (documentJson: string, themeJson = '') =>
        call<string>('BuildPresentationFromDocument', documentJson, themeJson ?? ''),
    },
    ai: {
      listModels: async () => {
        await aiReady();
        const text = await call<string>('ListLocalAIModels');
        if (typeof text !== 'string' || text === '') return { status: 'unavailable', providers: [], models: [] };
        return JSON.parse(text) as ModelCatalog;
      },
      chat: async (request: JsonObject) => {
        await aiReady();
        return parseChatResult(await call('RunLocalAIChat', JSON.stringify(request)));
      },
      stream,
      cancelStream,
      warmup: async (provider: string, model: string) => {
        try {
          await aiReady();
          await call('WarmupLocalAIModel', JSON.stringify({ provider, model }));
        } catch {
          // Warming up is a best-effort hint.
        }
      },
      buildSystemPrompt: async (contextJson: string) => {
        await aiReady();
        const prompt = await call<string>('BuildLocalAISystemPrompt', contextJson);
        return typeof prompt === 'string' ? prompt : '';
      },
      hasProviderKey: afterAi('HasAIProviderAPIKey'),
      setProviderKey: afterAi('SetAIProviderAPIKey'),
      deleteProviderKey: afterAi('DeleteAIProviderAPIKey'),
      installModel: afterAi('InstallLocalAIModel'),
      cancelModelInstall: afterAi('CancelLocalAIModelInstall'),
      removeModel: afterAi('RemoveLocalAIModel'),
      generateDeckOutline: deckCall('GenerateDeckOutline'),
      generateDeck: deckCall('GenerateDeck'),
      editDeck: deckCall('EditDeck'),
    },
    account: {
      login: bound<Session>('LoginPlatformAccount'),
      register: bound('RegisterPlatformAccount'),
      restoreSession: bound('GetPlatformSession'),
      syncSession: bound('SyncPlatformSession'),
      requestEmailVerification: bound('RequestPlatformEmailVerification'),
      requestPasswordReset: bound('RequestPlatformPasswordReset'),
      generateWriter: bound('GenerateWriter'),
      logout: async () => {
        await call('LogoutPlatformAccount');
      },
      serviceAddress: bound<string>('GetPlatformServiceAddress'),
    },
    system: {
      listInstalledFonts: async () => {
        await fontsReady();
        const fonts = await call<string[] | null | undefined>('ListInstalledFonts');
        return Array.isArray(fonts) ? fonts : [];
      },
      getUpdateStatus: bound<UpdateStatus>('GetUpdateStatus'),
      checkForUpdates: bound<UpdateStatus>('CheckForUpdates'),
      installAvailableUpdate: bound<UpdateStatus>('InstallAvailableUpdate'),
      restartToApplyUpdate: async () => {
        await call('RestartToApplyUpdate');
      },
    },
    on,
  };
}
