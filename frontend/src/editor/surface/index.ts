export { PagedEditor, type EditorStatistics, type PagedEditorProps } from './PagedEditor';
export { createPageFlowEngine, DRAWING_LAYOUT_EVENT, type FlowResult, type PageFlowEngine } from './flowEngine';
export { computeBoundaries, type FlowBlock, type FlowLine } from './flowBoundaries';
export { slashMenuEntries, runSlashCommand, opensSlashMenu, type SlashEntry, type SlashCommandId } from './slashMenu';
export { menuContext, menuEntries, runMenuEntry, runWriterAction, exitTable, WRITER_ACTIONS, type WriterRequest, type WriterResult, type WriterKind } from './contextMenu';
export { surfaceProps, pageChrome, chromeTextChange, isLargeDocument, type ChromeTarget, type ContentKind, type ViewMode } from './surfaceModel';
export { textCounts, cursorLineColumn, currentPage } from './editorStats';
