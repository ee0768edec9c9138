// Still images of animated slide components, embedded before a PowerPoint
// export so the deck shows each component where it cannot play.
import type { Asset, Block, NativeDocument } from '../document/types';

interface ExtraBlock {
  id?: string;
  slideIndex?: number;
  block?: Block;
  [key: string]: unknown;
}

export interface FallbackTools {
  // Draws the component's static fallback into the element; false when the
  // registry does not know the component.
  renderFallback(componentId: string, props: Record<string, unknown>, assets: Record<string, Asset>, element: HTMLElement): boolean | Promise<boolean>;
  // The element as a PNG data address.
  toPng(element: HTMLElement, options: { pixelRatio: number; cacheBust: boolean }): Promise<string>;
  nextFrame?: () => Promise<void>;
  now?: () => Date;
}

const frame = () => new Promise<void>((resolve) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => resolve()) : setTimeout(resolve, 16)));

function offscreenHost(): HTMLElement {
  const el = document.createElement('div');
  el.style.cssText = 'position:fixed;left:-10000px;top:0;width:640px;height:400px;background:transparent;';
  document.body.appendChild(el);
  return el;
}

function assetFromDataUrl(dataUrl: string): Asset {
  const comma = dataUrl.indexOf(',');
  const mime = /^data:([^;,]+)/.exec(dataUrl)?.[1] || 'image/png';
  return { mime, storage: 'embedded', data: comma >= 0 ? dataUrl.slice(comma + 1) : '' };
}

export async function withComponentFallbacks(document: NativeDocument, tools: FallbackTools): Promise<NativeDocument> {
  const state = document.extensions?.presentation as { extraBlocks?: ExtraBlock[] } | undefined;
  const extras = Array.isArray(state?.extraBlocks) ? state!.extraBlocks : [];
  if (!extras.some((e) => e?.block?.type === 'component')) return document;

  const added: Record<string, Asset> = {};
  const next = extras.map((entry) => ({ ...entry }));
  for (const entry of next) {
    const block = entry.block;
    if (block?.type !== 'component' || !block.componentId) continue;
    let host: HTMLElement | undefined;
    try {
      host = offscreenHost();
      if (!(await tools.renderFallback(block.componentId, block.props ?? {}, document.assets ?? {}, host))) continue;
      await (tools.nextFrame ?? frame)();
      const png = await tools.toPng(host, { pixelRatio: 2, cacheBust: true });
      const assetId = `component-fallback-${block.id}`;
      added[assetId] = assetFromDataUrl(png);
      entry.block = { ...block, fallbackAssetId: assetId };
    } catch {
      // A component that cannot be captured keeps no fallback.
    } finally {
      host?.remove();
    }
  }
  if (!Object.keys(added).length) return document;
  return {
    ...document,
    assets: { ...document.assets, ...added },
    metadata: { ...document.metadata, updatedAt: (tools.now ?? (() => new Date()))().toISOString() },
    extensions: { ...document.extensions, presentation: { ...state, extraBlocks: next } },
  };
}
