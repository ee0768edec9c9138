export * from './openDocuments';
export * from './recentDocuments';
export * from './documentFlows';
export { buildNativeDocument, withWordImages, redrawAsPng } from './buildNativeDocument';
export { serializeJson, createSerializer, handleSerializationRequest, type Serialize } from './jsonSerialization';
export { followSystemFileOpens } from './systemFileOpens';
export { fileToBase64, base64ToFile } from './fileData';
export { useDocumentWorkspace } from './useDocumentWorkspace';
export { UnsavedChangesDialog } from './UnsavedChangesDialog';
