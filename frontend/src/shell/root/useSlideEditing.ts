// Edits of the active document as slides: each replaces the native document
// and is kept in the tab's own undo history; copy and paste of slide blocks
// while the slides show; a document turned into a deck; a deck from the
// studio. The edits themselves are the slide modules' pure functions.
import { useCallback, useEffect, useRef, type RefObject } from 'react';
import type { NativeDocument } from '../../document/types';
import type { PlatformAdapter } from '../../platform/types';
import { createClipboardHandlers } from '../../slides/canvas/clipboardHandlers';
import { PresentationHistory } from '../../slides/canvas/presentationHistory';
import { normalizeDocumentComponents } from '../../slides/componentDefinitions';
import { deriveSlides } from '../../slides/slideModel';
import { insertFrameFor } from '../../slides/slideSelection';
import { deckReadyStatus, type DeckReport } from '../../slides/studio/deckStudio';
import { serializeJson } from '../../workspace/flows/jsonSerialization';
import type { OpenDocument } from '../../workspace/flows/openDocuments';
import type { useDocumentWorkspace } from '../../workspace/flows/useDocumentWorkspace';
import { presentationFromDocument } from './presentationFromDocument';
import { FIRST_SLIDE, type Screen, type SlideSelection, type ViewMode } from './shellState';

// What the slide edits read of the shell as of its last render.
export interface ShownSlides {
  mode: ViewMode;
  screen: Screen;
  active: OpenDocument | undefined;
  selection: SlideSelection;
  workspace: { activeId: string | null };
}

export interface SlideEditingOptions {
  adapter: PlatformAdapter;
  flows: ReturnType<typeof useDocumentWorkspace>['flows'];
  latest: RefObject<ShownSlides>;
  replaceActive(change: (record: OpenDocument) => OpenDocument, bumpVersion: boolean): void;
  setSelection(selection: SlideSelection): void;
  setViewMode(mode: ViewMode): void;
  setStatus(text: string): void;
}

export function useSlideEditing({ adapter, flows, latest, replaceActive, setSelection, setViewMode, setStatus }: SlideEditingOptions) {
  const history = useRef(new Map<string, PresentationHistory>());

  // Slide edits replace the native document; the text editor is rebuilt from it.
  const changePresentation = useCallback(
    (change: (document: NativeDocument) => NativeDocument) => {
      const record = flows.persistCurrent();
      const document = record?.nativeDocument;
      if (!record || !document) return;
      const next = change(document);
      if (next === document) return;
      let log = history.current.get(record.id);
      if (!log) {
        log = new PresentationHistory();
        log.record(document);
        history.current.set(record.id, log);
      }
      log.record(next);
      // Frames, themes and other presentation state leave the text editor as it is.
      replaceActive((doc) => ({ ...doc, nativeDocument: next }), next.blocks !== document.blocks || next.assets !== document.assets || next.layout !== document.layout);
    },
    [flows, replaceActive],
  );

  const travelSlides = useCallback(
    (direction: 'undo' | 'redo') => {
      const record = latest.current.active;
      const log = record && history.current.get(record.id);
      if (!record?.nativeDocument || !log) return;
      const next = direction === 'undo' ? log.undo(record.nativeDocument) : log.redo(record.nativeDocument);
      if (next) replaceActive((doc) => ({ ...doc, nativeDocument: next }), true);
    },
    [latest, replaceActive],
  );

  const convertToPresentation = useCallback(async () => {
    const record = flows.persistCurrent();
    if (!record?.nativeDocument || record.pdf || record.contentKind === 'note') return;
    const converted = await presentationFromDocument(record.nativeDocument, adapter, serializeJson, setStatus);
    setStatus(converted.status);
    const next = converted.document;
    // The document of the tab the conversion began on; another tab may be active by now.
    if (!next || latest.current.workspace.activeId !== record.id) return;
    replaceActive((doc) => ({ ...doc, nativeDocument: next }), true);
    setSelection(FIRST_SLIDE);
    setViewMode('presentation');
  }, [adapter, flows, latest, replaceActive, setSelection, setViewMode, setStatus]);

  // A deck from the studio replaces the active document and shows as slides.
  const presentationReady = useCallback(
    (document: NativeDocument, report: DeckReport) => {
      flows.persistCurrent();
      const next = normalizeDocumentComponents({ ...document, kind: 'presentation' });
      replaceActive((doc) => ({ ...doc, nativeDocument: next }), true);
      setViewMode('presentation');
      setStatus(deckReadyStatus(report));
    },
    [flows, replaceActive, setViewMode, setStatus],
  );

  // Copy and paste of slide blocks while the slides are shown.
  useEffect(() => {
    const shownDeck = () => {
      const { mode: shownMode, active: record, screen: shown } = latest.current;
      return shown.name === 'editor' && (shownMode === 'presentation' || shownMode === 'split') ? (record?.nativeDocument ?? undefined) : undefined;
    };
    const handlers = createClipboardHandlers({
      document: shownDeck,
      selectedSlide: () => latest.current.selection.slide,
      selectedBlockIds: () => latest.current.selection.blockIds,
      insertFrame: () => {
        const deck = shownDeck();
        return insertFrameFor(deck ? deriveSlides(deck)[latest.current.selection.slide] : undefined);
      },
      apply: (next, expected, ids) => {
        // A late picture read lands only on the deck it was read for.
        if (latest.current.active?.nativeDocument !== expected) return;
        changePresentation(() => next);
        if (ids) setSelection({ slide: latest.current.selection.slide, blockIds: ids });
      },
      status: setStatus,
    });
    window.addEventListener('copy', handlers.onCopy);
    window.addEventListener('paste', handlers.onPaste);
    return () => {
      window.removeEventListener('copy', handlers.onCopy);
      window.removeEventListener('paste', handlers.onPaste);
    };
  }, [latest, changePresentation, setSelection, setStatus]);

  const forgetHistory = useCallback((id: string) => void history.current.delete(id), []);

  return { changePresentation, travelSlides, convertToPresentation, presentationReady, forgetHistory };
}
