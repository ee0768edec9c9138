export * from './pageSetup';
export * from './pageTracking';
export * from './findReplace';
export * from './preferences';
export { useSystemFonts, useStoredContent, useCurrentPage } from './hooks';
export { Modal } from '../../ui/Modal';
export { PageSetupDialog } from './PageSetupDialog';
export { FindReplaceBar } from './FindReplaceBar';
export { StatusBar, type DocumentStatistics } from './StatusBar';
