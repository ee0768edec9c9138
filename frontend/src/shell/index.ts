export * from './account';
export { Button, type ButtonProps } from './Button';
export { TopBar, WorkspaceFrame, type Theme, type TopBarProps, type WorkspaceFrameProps } from './TopBar';
