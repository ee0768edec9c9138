export { cleanAssistantContent, cleanAssistantInlineContent, isSafeColor } from '../document/contentCleaner';
export { applyActionToEditor, resolveRange, type EditorRange } from './editorChange';
export * from './types';
export { runWorkspaceApply, useAssistantApply, type AssistantApplyHost } from './useAssistantApply';
export * from './workspaceApply';
