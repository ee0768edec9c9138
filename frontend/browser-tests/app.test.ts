import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type BrowserHarness } from './harness';

let h: BrowserHarness;
beforeAll(async () => {
  h = await openHarness({ kind: 'app' });
});
afterAll(async () => {
  await h?.close();
});

describe('built entry page in Chromium', () => {
  it('renders the app root from relative asset paths', async () => {
    await h.page.waitForSelector('[data-testid="app-root"]', { state: 'attached' });
    expect(await h.page.title()).toBe('Nuvra');
  });
});
