// Method ids of the bound backend methods the page calls: 32-bit FNV-1a of
// "Nuvra/internal/bridge.<Service>.<Method>", as in internal/bridge/method_table.json.
export const METHOD_IDS = {
  SaveNativeDocument: 3432067694, // DocumentService
  SaveNativeDocumentAt: 64308395, // DocumentService
  OpenAnyNativeDocument: 1460702787, // DocumentService
  OpenAnyNativeDocumentAt: 763066390, // DocumentService
  OpenMarkdown: 2175061840, // DocumentService
  OpenMarkdownAt: 3479762197, // DocumentService
  SaveMarkdown: 2959752961, // DocumentService
  SaveMarkdownAt: 4030226012, // DocumentService
  SaveCalendar: 2003586086, // DocumentService
  ImportDocxNative: 3567345769, // DocumentService
  ImportDocxNativeAt: 1649596004, // DocumentService
  OpenPdfDocument: 988590352, // DocumentService
  OpenPdfDocumentAt: 3560442581, // DocumentService
  SavePdfAnnotations: 1388007780, // DocumentService
  RenameDocument: 2321251454, // DocumentService
  GetFileInfo: 3414463577, // DocumentService
  StartFileOpenHandling: 1515433988, // DocumentService
  SaveDocumentPdf: 2511122465, // DocumentService
  ExportNativeDocumentDocx: 3559557683, // DocumentService
  ExportNativeDocumentDocxAt: 3629147686, // DocumentService
  ExportNativeDocumentPptx: 3876195869, // DocumentService
  ExportNativeDocumentPptxAt: 514812384, // DocumentService
  ExportNativeDocumentXlsx: 2413327662, // DocumentService
  ExportNativeDocumentCSV: 2246357579, // DocumentService
  ExportDiagramFile: 3602072558, // DocumentService
  BuildPresentationFromDocument: 169682626, // DocumentService
  ListLocalAIModels: 4250470482, // ModelService
  RunLocalAIChat: 4070129142, // AIService
  StreamLocalAIChat: 1150834693, // AIService
  CancelLocalAIStream: 1558734261, // AIService
  WarmupLocalAIModel: 3961497736, // AIService
  BuildLocalAISystemPrompt: 2331049648, // AIService
  HasAIProviderAPIKey: 2048575469, // ModelService
  SetAIProviderAPIKey: 2827115765, // ModelService
  DeleteAIProviderAPIKey: 3690464576, // ModelService
  InstallLocalAIModel: 1672797008, // ModelService
  CancelLocalAIModelInstall: 4002023538, // ModelService
  RemoveLocalAIModel: 732455193, // ModelService
  GenerateDeckOutline: 1025807790, // AIService
  GenerateDeck: 2230050312, // AIService
  EditDeck: 203975575, // AIService
  LoginPlatformAccount: 2392804272, // AccountService
  RegisterPlatformAccount: 1341602230, // AccountService
  GetPlatformSession: 295144316, // AccountService
  SyncPlatformSession: 1674643387, // AccountService
  RequestPlatformEmailVerification: 2592208748, // AccountService
  RequestPlatformPasswordReset: 3718758139, // AccountService
  GenerateWriter: 1193872581, // AccountService
  LogoutPlatformAccount: 1680142323, // AccountService
  GetPlatformServiceAddress: 2401834801, // AccountService
  ListInstalledFonts: 3674878165, // SystemService
  GetUpdateStatus: 4097465276, // SystemService
  CheckForUpdates: 1820624020, // SystemService
  InstallAvailableUpdate: 3939216710, // SystemService
  RestartToApplyUpdate: 2175099126, // SystemService
} as const;

export type MethodName = keyof typeof METHOD_IDS;
