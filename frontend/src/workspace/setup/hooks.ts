// Hooks over the preference, font and page-tracking logic.
import { useEffect, useState } from 'react';
import type { PlatformAdapter } from '../../platform/types';
import { DEFAULT_FONTS, FONTS_LOADING, loadFontList, type FontListResult } from './preferences';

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
