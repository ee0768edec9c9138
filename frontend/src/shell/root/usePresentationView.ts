// The active document as slides: the deck the presentation views show, the
// ribbons' formatting of its selected block, the default style of new slide
// text, the deck studio and presenting full screen.
import { useMemo, useState } from 'react';
import type { NativeDocument } from '../../document/types';
import { enterPresenterScreen } from '../../slides/canvas/presenterScreen';
import type { CurrentText } from '../../slides/presentationFormatting';
import { usePresentationEditing } from '../../slides/ribbons/usePresentationEditing';
import { slideFormatting } from '../../workspace/header/slideFormatting';
import type { OpenDocument } from '../../workspace/flows/openDocuments';
import type { WorkspaceDocumentKind } from '../../document/documentKinds';
import type { SlideSelection, ViewMode } from './shellState';

export interface PresentationViewOptions {
  active: OpenDocument | undefined;
  kind: WorkspaceDocumentKind | null;
  mode: ViewMode;
  selection: SlideSelection;
  setSelection(selection: SlideSelection): void;
  changePresentation(change: (document: NativeDocument) => NativeDocument): void;
  fonts: string[];
  textDefaults: CurrentText;
  setStatus(text: string): void;
}

export const showsSlides = (mode: ViewMode) => mode === 'presentation' || mode === 'split';

export function usePresentationView({ active, kind, mode, selection, setSelection, changePresentation, fonts, textDefaults, setStatus }: PresentationViewOptions) {
  const [presenting, setPresenting] = useState<number | null>(null);
  // Full screen is asked for while the click or key that presents is handled.
  const present = (index: number) => {
    enterPresenterScreen();
    setPresenting(index);
  };
  // The default style of new slide text: the editor's defaults until the ribbons choose otherwise.
  const [slideTextChoice, setSlideTextChoice] = useState<CurrentText>({});
  const slideTextStyle = useMemo(() => ({ ...textDefaults, ...slideTextChoice }), [textDefaults, slideTextChoice]);
  // The document whose deck studio has been opened, and whether it shows.
  const [deckStudio, setDeckStudio] = useState<{ documentId: string; open: boolean } | null>(null);

  const document = kind === 'presentation' || showsSlides(mode) ? (active?.nativeDocument ?? null) : null;
  // The ribbons format the selected slide block in the presentation views.
  const slideRibbon = useMemo(() => (document ? slideFormatting(document, selection, changePresentation) : null), [document, selection, changePresentation]);
  const editing = usePresentationEditing({
    document: showsSlides(mode) ? document : null,
    selection,
    viewMode: mode,
    fonts,
    textDefaults: slideTextStyle,
    onSelectionChange: setSelection,
    onChange: changePresentation,
    onTextDefaultsChange: (change) => setSlideTextChoice((old) => ({ ...old, ...change })),
    onStatus: setStatus,
  });

  return {
    document,
    slideRibbon,
    editing,
    slideTextStyle,
    presenting,
    present,
    stopPresenting: () => setPresenting(null),
    deckStudio,
    openDeckStudio: (documentId: string) => setDeckStudio({ documentId, open: true }),
    hideDeckStudio: () => setDeckStudio((current) => (current ? { ...current, open: false } : current)),
  };
}

export type PresentationView = ReturnType<typeof usePresentationView>;
