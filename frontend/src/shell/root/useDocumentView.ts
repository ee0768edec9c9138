// How the active document is shown: its view mode, the selected slide and
// blocks, the find bar, the page set-up dialog, the header or footer being
// edited and the zoom. A tab taking over sets the view it was left in.
import { useCallback, useState } from 'react';
import type { ChromeTarget } from '../../editor/surface';
import type { PageSetupSection } from '../../workspace/setup/pageSetup';
import { FIRST_SLIDE, type SlideSelection, type ViewMode } from './shellState';

export function useDocumentView() {
  const [viewMode, setViewMode] = useState<ViewMode>('document');
  const [selection, setSelection] = useState<SlideSelection>(FIRST_SLIDE);
  const [find, setFind] = useState<{ replacing: boolean } | null>(null);
  const [pageSetup, setPageSetup] = useState<PageSetupSection | null>(null);
  const [chromeTarget, setChromeTarget] = useState<ChromeTarget>(null);
  const [zoom, setZoom] = useState(1);

  const showView = useCallback((view: { viewMode: ViewMode; selection: SlideSelection }) => {
    setViewMode(view.viewMode);
    setSelection(view.selection);
    setFind(null);
  }, []);

  return { viewMode, setViewMode, selection, setSelection, find, setFind, pageSetup, setPageSetup, chromeTarget, setChromeTarget, zoom, setZoom, showView };
}

export type DocumentView = ReturnType<typeof useDocumentView>;
