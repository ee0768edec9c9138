// Hooks over the preference, font and page-tracking logic.
import { useEffect, useRef, useState } from 'react';
import type { PlatformAdapter } from '../../platform/types';
import { followCurrentPage } from './pageTracking';
import { CONTENT_WRITE_DELAY_MS, DEFAULT_FONTS, FONTS_LOADING, loadFontList, writeContent, type FontListResult } from './preferences';

let fontList: Promise<FontListResult> | null = null;

// Installed fonts, asked for once per page when the platform offers them
// and the caller is `ready` for them (listing them keeps the backend busy
// for a while, so the shell asks once its first screen is up).
export function useSystemFonts(adapter: Pick<PlatformAdapter, 'capabilities' | 'system'>, ready = true) {
  const [state, setState] = useState<{ fonts: string[]; loading: boolean; status: string }>({ fonts: DEFAULT_FONTS, loading: false, status: '' });
  useEffect(() => {
    if (!adapter.capabilities.systemFonts || !ready) return;
    let live = true;
    if (!fontList) {
      setState((s) => ({ ...s, loading: true, status: FONTS_LOADING }));
      fontList = loadFontList(adapter.system);
    }
    void fontList.then((result) => live && setState({ fonts: result.fonts, loading: false, status: result.status }));
    return () => {
      live = false;
    };
  }, [adapter, ready]);
  return state;
}

// Writes the content text 1.5 s after its last change; true until written.
export function useStoredContent(content: string, write: (text: string) => void = writeContent): boolean {
  const [pending, setPending] = useState(false);
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    setPending(true);
    const timer = setTimeout(() => {
      write(content);
      setPending(false);
    }, CONTENT_WRITE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [content, write]);
  return pending;
}

export function useCurrentPage(editorElement: HTMLElement | null): number {
  const [page, setPage] = useState(1);
  useEffect(() => (editorElement ? followCurrentPage(editorElement, setPage) : undefined), [editorElement]);
  return page;
}
