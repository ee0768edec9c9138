// The document header with its ribbons; in the presentation views its
// Inicio, Insertar and Diseño tabs show the slide ribbons. Loaded with the
// first text tab, with the editor.
import { DocumentHeader, type DocumentHeaderProps } from '../../workspace/header/DocumentHeader';
import type { RibbonTab } from '../../workspace/header/ribbonOptions';
import { PresentationRibbon, type PresentationRibbonTab } from '../../slides/ribbons/PresentationRibbons';
import type { PresentationEditing } from '../../slides/ribbons/usePresentationEditing';

export type DocumentHeaderSlotProps = DocumentHeaderProps & { presentation?: PresentationEditing | null };

export function DocumentHeaderSlot({ presentation, ...props }: DocumentHeaderSlotProps) {
  const presentationRibbon = presentation
    ? (tab: RibbonTab) => (tab === 'disposicion' ? null : <PresentationRibbon editing={presentation} tab={tab as PresentationRibbonTab} />)
    : undefined;
  return <DocumentHeader {...props} presentationRibbon={presentationRibbon} />;
}

export default DocumentHeaderSlot;
