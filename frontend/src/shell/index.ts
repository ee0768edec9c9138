export * from './account';
export { Button, type ButtonProps } from '../ui/Button';
export { TopBar, WorkspaceFrame, type TopBarProps, type WorkspaceFrameProps } from './TopBar';
export type { Theme } from '../ui/theme';
