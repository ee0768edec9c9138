// The window around the page follows the page's theme: the menu bar GTK
// draws above the page takes the theme's colours, light and dark. Read from
// what the X display shows; a picture of the whole window in each theme is
// kept beside the contrast pictures.
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { currentTheme, screenPicture, toggleTheme } from './axe';
import { useCases } from './harness';
import { screenshotFolder } from './paths';
import { waitFor } from './wait';

const openCase = useCases();

// The bar's colour in each theme (window_theme.cpp).
const BAR: Record<string, [number, number, number]> = { light: [255, 255, 255], dark: [22, 26, 36] };

describe('window theme', () => {
  it('paints the menu bar in the theme the page shows, and again after the theme changes', async () => {
    const c = await openCase('window-theme');
    const app = await c.launchSignedIn();
    const first = await currentTheme(app);
    for (const pass of [0, 1]) {
      if (pass === 1) expect(await toggleTheme(app)).not.toBe(first);
      const theme = await currentTheme(app);
      const file = path.join(screenshotFolder, `contrast-window-${theme}.png`);
      // The window sits at the display's top left without a frame; its menu
      // bar's right end holds no item, only the bar.
      const { pixel, width } = await waitFor(`the menu bar in the ${theme} theme`, () => {
        const shot = screenPicture(app, file);
        const pixel = shot.at(1400, 6);
        return pixel.join() === BAR[theme].join() ? { pixel, width: shot.width } : null;
      }).catch(() => {
        const shot = screenPicture(app, file);
        return { pixel: shot.at(1400, 6), width: shot.width };
      });
      expect(width).toBeGreaterThan(1400);
      expect(pixel, `the menu bar in the ${theme} theme`).toEqual(BAR[theme]);
    }
  });
});
