import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { newDocument } from '../src/document/nativeDocument';
import type { NativeDocument } from '../src/document/types';
import { openHarness, type BrowserHarness } from './harness';

declare const window: { nuvraTest: { withFallbacks(document: NativeDocument): Promise<NativeDocument> } };

let h: BrowserHarness;
beforeAll(async () => {
  h = await openHarness({ kind: 'entry', entry: 'browser-tests/componentCaptureEntry.ts' });
});
afterAll(async () => {
  await h?.close();
});

describe('component pictures in Chromium', () => {
  it('photographs a chart off screen at twice its size with its bars', async () => {
    const deck: NativeDocument = {
      ...newDocument('Deck', new Date(0)),
      kind: 'presentation',
      extensions: {
        presentation: {
          extraBlocks: [
            { id: 'g', slideIndex: 0, block: { id: 'g', type: 'component', componentId: 'chart', props: { title: 'Ventas', accent: '#0ea5e9', data: [{ label: 'A', value: 5 }, { label: 'B', value: 9 }] } } },
            { id: 'x', slideIndex: 0, block: { id: 'x', type: 'component', componentId: 'no-existe' } },
          ],
        },
      },
    };
    const out = await h.page.evaluate((d) => window.nuvraTest.withFallbacks(d), deck);
    expect(Object.keys(out.assets ?? {})).toEqual(['component-fallback-g']);
    const asset = out.assets!['component-fallback-g'];
    expect(asset).toMatchObject({ mime: 'image/png', storage: 'embedded' });
    const picture = await h.page.evaluate(async (data) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      [canvas.width, canvas.height] = [image.width, image.height];
      const context = canvas.getContext('2d')!;
      context.drawImage(image, 0, 0);
      const pixels = context.getImageData(0, 0, image.width, image.height).data;
      let accent = 0;
      for (let i = 0; i < pixels.length; i += 4) if (pixels[i + 3] > 200 && Math.abs(pixels[i] - 0x0e) < 24 && Math.abs(pixels[i + 1] - 0xa5) < 24 && Math.abs(pixels[i + 2] - 0xe9) < 24) accent++;
      return { width: image.width, height: image.height, accent };
    }, asset.data!);
    expect(picture).toMatchObject({ width: 1280, height: 800 });
    expect(picture.accent).toBeGreaterThan(10000);
    const blocks = (out.extensions!.presentation as { extraBlocks: { block: { fallbackAssetId?: string } }[] }).extraBlocks;
    expect(blocks.map((b) => b.block.fallbackAssetId)).toEqual(['component-fallback-g', undefined]);
  });
});
