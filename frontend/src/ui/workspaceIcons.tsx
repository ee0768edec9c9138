// Line icons of the workspace chrome, drawn in the current text colour. Each
// takes the icon set's props; without any it keeps the chrome's size and stroke.
import { FilePlus, FolderOpen, House, Redo2, Save, Undo2, X } from 'lucide-react';
import { fromGlyph } from './icons';

const CHROME_SIZE = 18;

export const HomeIcon = fromGlyph(House, 'HomeIcon', CHROME_SIZE);
export const UndoIcon = fromGlyph(Undo2, 'UndoIcon', CHROME_SIZE);
export const RedoIcon = fromGlyph(Redo2, 'RedoIcon', CHROME_SIZE);
export const NewDocumentIcon = fromGlyph(FilePlus, 'NewDocumentIcon', CHROME_SIZE);
export const FolderIcon = fromGlyph(FolderOpen, 'FolderIcon', CHROME_SIZE);
export const SaveIcon = fromGlyph(Save, 'SaveIcon', CHROME_SIZE);
export const CloseIcon = fromGlyph(X, 'CloseIcon', CHROME_SIZE);
