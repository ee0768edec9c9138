export * from '../../document/documentKinds';
export * from './openDocument';
export * from './tabClosing';
export { tabIndexForKey } from './tabNavigation';
export { useTabClosing, type TabClosing, type TabClosingOptions } from './useTabClosing';
export { WorkspaceAppBar, type WorkspaceAppBarProps } from '../../ui/WorkspaceAppBar';
export { DocumentTabStrip, documentWorkspacePanelId, type DocumentTabItem, type DocumentTabStripProps } from './DocumentTabStrip';
export * from '../../ui/toolbarControls';
