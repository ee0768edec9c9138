// The shell's preferences as React state: theme, rulers and background, each
// written to web storage when it changes. The page's root carries the theme.
import { useCallback, useEffect, useState } from 'react';
import type { Theme } from '../../ui/theme';
import { readShowRulers, readTheme, writeShowRulers, writeTheme } from '../../workspace/setup/preferences';
import { adjustBackgroundForTheme, loadBackgroundPreferences, storeBackgroundPreferences, type BackgroundPreferences } from '../backgrounds';

export function useShellPreferences(storage?: Storage) {
  const [theme, setTheme] = useState<Theme>(() => readTheme(storage));
  const [showRulers, setShowRulers] = useState(() => readShowRulers(storage));
  const [background, setBackground] = useState<BackgroundPreferences>(() => loadBackgroundPreferences(storage));

  useEffect(() => {
    document.documentElement.setAttribute('data-theme', theme);
  }, [theme]);

  // A new theme brings the background's colours along with it.
  const toggleTheme = useCallback(() => {
    setTheme((current) => {
      const next: Theme = current === 'dark' ? 'light' : 'dark';
      writeTheme(next, storage);
      setBackground((preferences) => {
        const adjusted = adjustBackgroundForTheme(preferences, next);
        storeBackgroundPreferences(adjusted, storage);
        return adjusted;
      });
      return next;
    });
  }, [storage]);

  const toggleRulers = useCallback(() => {
    setShowRulers((on) => {
      writeShowRulers(!on, storage);
      return !on;
    });
  }, [storage]);

  const changeBackground = useCallback(
    (next: BackgroundPreferences) => {
      setBackground(next);
      storeBackgroundPreferences(next, storage);
    },
    [storage],
  );

  return { theme, showRulers, background, toggleTheme, toggleRulers, changeBackground };
}
