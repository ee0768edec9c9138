import { describe, expect, it } from 'vitest';
import { newDocument } from '../document/nativeDocument';
import type { Block, NativeDocument } from '../document/types';
import { withComponentFallbacks, type FallbackTools } from './componentFallbacks';

function deck(blocks: Block[]): NativeDocument {
  const doc = newDocument('Deck', new Date(0));
  doc.kind = 'presentation';
  doc.extensions = { presentation: { autoSplit: 'none', extraBlocks: blocks.map((block, i) => ({ id: block.id, slideIndex: i, block })) } };
  return doc;
}

const component = (id: string, componentId: string): Block => ({ id, type: 'component', componentId, props: { title: id } });

function tools(known: string[], failing: string[] = []): FallbackTools & { rendered: string[] } {
  const rendered: string[] = [];
  return {
    rendered,
    renderFallback: (componentId, props, _assets, element) => {
      if (!known.includes(componentId)) return false;
      element.textContent = String(props.title);
      rendered.push(componentId);
      return true;
    },
    toPng: async (element) => {
      expect(element.isConnected).toBe(true);
      expect(element.style.left).toBe('-10000px');
      if (failing.includes(element.textContent ?? '')) throw new Error('canvas tainted');
      return `data:image/png;base64,${btoa(element.textContent ?? '')}`;
    },
    nextFrame: async () => {},
    now: () => new Date(Date.UTC(2026, 4, 1)),
  };
}

describe('component fallback images', () => {
  it('passes a deck without component blocks through as the same object', async () => {
    const doc = deck([{ id: 'p1', type: 'paragraph', content: [{ text: 'x' }] }]);
    expect(await withComponentFallbacks(doc, tools(['chart']))).toBe(doc);
  });

  it('embeds one image per captured component, skipping unknown and failing ones', async () => {
    const doc = deck([component('c1', 'chart'), component('c2', 'mystery'), component('c3', 'chart'), { id: 'p1', type: 'paragraph' }]);
    const t = tools(['chart'], ['c3']);
    const attached = document.body.children.length;
    const out = await withComponentFallbacks(doc, t);
    expect(out).not.toBe(doc);
    expect(out.assets).toEqual({ 'component-fallback-c1': { mime: 'image/png', storage: 'embedded', data: btoa('c1') } });
    const extras = (out.extensions!.presentation as { extraBlocks: { block: Block }[]; autoSplit: string }).extraBlocks;
    expect(extras.map((e) => e.block.fallbackAssetId)).toEqual(['component-fallback-c1', undefined, undefined, undefined]);
    expect((out.extensions!.presentation as { autoSplit: string }).autoSplit).toBe('none');
    expect(out.metadata.updatedAt).toBe('2026-05-01T00:00:00.000Z');
    expect((doc.extensions!.presentation as { extraBlocks: { block: Block }[] }).extraBlocks[0].block.fallbackAssetId).toBeUndefined();
    // Every off-screen capture element is gone again.
    expect(document.body.children).toHaveLength(attached);
  });

  it('returns the document unchanged when nothing could be captured', async () => {
    const doc = deck([component('c1', 'mystery')]);
    expect(await withComponentFallbacks(doc, tools([]))).toBe(doc);
  });
});
