// The shape both forms of the platform adapter share: the page reaches the
// backend (desktop) or the cloud web API (browser) only through it.

export interface Capabilities {
  isDesktop: boolean;
  nativeFileDialogs: boolean;
  fileSystemPaths: boolean;
  localModels: boolean;
  deckStudio: boolean;
  systemFonts: boolean;
  selfUpdate: boolean;
  nativeEvents: boolean;
  pdfReader: boolean;
}

export interface ExportResult {
  path: string;
  characters: number;
  paragraphs: number;
}

export interface NativeDocumentResult {
  path: string;
  title: string;
  document: string;
}

export interface RenameResult {
  path: string;
  title: string;
}

export interface FileInfo {
  path: string;
  exists: boolean;
  size: number;
  modifiedAt: string;
}

export interface ReaderResult {
  path: string;
  title: string;
  data: string;
  annotations: string;
}

export interface User {
  id: string;
  email: string;
  displayName: string;
  role: string;
  status: string;
  emailVerified: boolean;
  createdAt: string;
}

export interface Session {
  accessExpiresAt: string;
  refreshExpiresAt: string;
  user: User;
  deviceName: string;
}

export interface Registration {
  email: string;
  verificationRequired: boolean;
  message: string;
}

export interface UpdateStatus {
  configured: boolean;
  currentVersion: string;
  channel: string;
  state: string;
  available: boolean;
  [field: string]: unknown;
}

export type JsonObject = Record<string, unknown>;

// What a chat turn answers: the chat result of the backend (content, an
// optional document action, provider, model, ...).
export interface ChatResult extends JsonObject {
  content: string;
}

export interface ChatChunk {
  provider: string;
  model: string;
  content: string;
}

export interface StreamOutcome {
  response: ChatResult;
  durationMs: number;
}

export interface StreamHandle {
  streamId: string;
  cancel: () => void;
  result: Promise<StreamOutcome>;
}

export interface ModelCatalog extends JsonObject {
  status: string;
  providers: JsonObject[];
  models: JsonObject[];
}

export type Unsubscribe = () => void;

export interface PlatformAdapter {
  capabilities: Capabilities;
  documents: {
    saveNativeDocument(documentJson: string): Promise<NativeDocumentResult>;
    saveNativeDocumentAt(path: string, documentJson: string): Promise<NativeDocumentResult>;
    openAnyNativeDocument(): Promise<NativeDocumentResult>;
    openAnyNativeDocumentAt(path: string): Promise<NativeDocumentResult>;
    openMarkdown(): Promise<NativeDocumentResult>;
    openMarkdownAt(path: string): Promise<NativeDocumentResult>;
    saveMarkdown(markdown: string, title: string): Promise<NativeDocumentResult>;
    saveMarkdownAt(path: string, markdown: string, title: string): Promise<NativeDocumentResult>;
    saveCalendar(calendar: string, title: string): Promise<NativeDocumentResult>;
    importDocxNative(): Promise<NativeDocumentResult>;
    importDocxNativeAt(path: string): Promise<NativeDocumentResult>;
    openPdf(): Promise<ReaderResult>;
    openPdfAt(path: string): Promise<ReaderResult>;
    savePdfAnnotations(path: string, annotationsJson: string): Promise<string>;
    renameDocument(path: string, title: string): Promise<RenameResult>;
    getFileInfo(path: string): Promise<FileInfo>;
    startFileOpenHandling(): Promise<string[]>;
  };
  exports: {
    saveDocumentPdf(html: string, title: string): Promise<ExportResult>;
    exportNativeDocumentDocx(documentJson: string): Promise<ExportResult>;
    exportNativeDocumentDocxAt(path: string, documentJson: string): Promise<ExportResult>;
    exportNativeDocumentPptx(documentJson: string): Promise<ExportResult>;
    exportNativeDocumentPptxAt(path: string, documentJson: string): Promise<ExportResult>;
    exportNativeDocumentXlsx(documentJson: string): Promise<ExportResult>;
    exportNativeDocumentCSV(documentJson: string): Promise<ExportResult>;
    exportDiagramFile(format: string, content: string, title: string): Promise<ExportResult>;
    buildPresentationFromDocument(documentJson: string, themeJson?: string): Promise<string>;
  };
  ai: {
    listModels(): Promise<ModelCatalog>;
    chat(request: JsonObject): Promise<ChatResult>;
    stream(request: JsonObject, onChunk: (chunk: ChatChunk) => void): StreamHandle;
    cancelStream(streamId: string): void;
    warmup(provider: string, model: string): Promise<void>;
    buildSystemPrompt(contextJson: string): Promise<string>;
    hasProviderKey(provider: string): Promise<boolean>;
    setProviderKey(provider: string, key: string): Promise<void>;
    deleteProviderKey(provider: string): Promise<void>;
    installModel(modelId: string): Promise<void>;
    cancelModelInstall(modelId: string): Promise<boolean>;
    removeModel(modelId: string): Promise<void>;
    // The deck calls run under `callId` (when given), which cancelStream stops.
    generateDeckOutline(requestJson: string, callId?: string): Promise<string>;
    generateDeck(requestJson: string, callId?: string): Promise<string>;
    editDeck(requestJson: string, callId?: string): Promise<string>;
  };
  account: {
    login(email: string, password: string): Promise<Session>;
    register(email: string, password: string, displayName: string): Promise<Registration>;
    restoreSession(): Promise<Session | null>;
    syncSession(): Promise<Session | null>;
    requestEmailVerification(email: string): Promise<string>;
    requestPasswordReset(email: string): Promise<string>;
    generateWriter(request: JsonObject): Promise<JsonObject>;
    logout(): Promise<void>;
    /** The cloud address the backend talks to. */
    serviceAddress(): Promise<string>;
  };
  system: {
    listInstalledFonts(): Promise<string[]>;
    getUpdateStatus(): Promise<UpdateStatus>;
    checkForUpdates(): Promise<UpdateStatus>;
    installAvailableUpdate(): Promise<UpdateStatus>;
    restartToApplyUpdate(): Promise<void>;
  };
  on(name: string, callback: (data: unknown) => void): Unsubscribe;
}
