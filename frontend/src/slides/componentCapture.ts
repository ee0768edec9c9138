// The page's own fallback tools: a component's static form drawn by the
// registry and photographed with html-to-image (loaded on first capture).
import type { FallbackTools } from './componentFallbacks';
import { renderComponentFallback } from './componentRegistry';

// The host sits off screen; its copy inside the picture must not, or the
// picture comes out empty.
const IN_PLACE = { position: 'static', left: '0', top: '0' } as const;

export const componentCaptureTools: FallbackTools = {
  renderFallback: (componentId, props, assets, element) => renderComponentFallback(componentId, props, assets, element),
  async toPng(element, options) {
    const { toPng } = await import('html-to-image');
    return toPng(element, { ...options, width: element.offsetWidth || 640, height: element.offsetHeight || 400, style: IN_PLACE });
  },
};
