// Line icons of the workspace chrome, drawn in the current text colour. Each
// takes the icon set's props; without any it keeps the chrome's size and stroke.
import { FilePlus, FolderOpen, House, Redo2, Save, Undo2, X, type LucideIcon, type LucideProps } from 'lucide-react';

export type WorkspaceIconProps = LucideProps;

function chromeIcon(Glyph: LucideIcon, name: string) {
  const Icon = (props: WorkspaceIconProps) => <Glyph size={18} strokeWidth={1.8} focusable="false" {...props} />;
  Icon.displayName = name;
  return Icon;
}

export const HomeIcon = chromeIcon(House, 'HomeIcon');
export const UndoIcon = chromeIcon(Undo2, 'UndoIcon');
export const RedoIcon = chromeIcon(Redo2, 'RedoIcon');
export const NewDocumentIcon = chromeIcon(FilePlus, 'NewDocumentIcon');
export const FolderIcon = chromeIcon(FolderOpen, 'FolderIcon');
export const SaveIcon = chromeIcon(Save, 'SaveIcon');
export const CloseIcon = chromeIcon(X, 'CloseIcon');
