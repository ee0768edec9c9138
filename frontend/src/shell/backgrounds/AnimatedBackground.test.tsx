import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { render } from '../../platform/testHarness';
import { AnimatedBackground } from './AnimatedBackground';
import { defaultBackgroundPreferences, type BackgroundPreferences } from './preferences';

function reducedMotion(on: boolean) {
  // jsdom has no canvas; the views must cope with a missing context.
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  vi.stubGlobal('matchMedia', (query: string) => ({ matches: on && query.includes('reduce'), addEventListener() {}, removeEventListener() {} }));
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('AnimatedBackground', () => {
  const gradient: BackgroundPreferences = { ...defaultBackgroundPreferences(), kind: 'gradient' };

  it('with reduced motion draws the gradient once at 125 percent', async () => {
    reducedMotion(true);
    const frames = vi.fn(() => 1);
    vi.stubGlobal('requestAnimationFrame', frames);
    const view = await render(<AnimatedBackground preferences={gradient} theme="dark" />);
    const layer = view.host.querySelector<HTMLElement>('.nuvra-background__gradient')!;
    expect(layer.dataset.breathing).toBe('false');
    expect(layer.style.background).toContain('125% 125%');
    expect(frames).not.toHaveBeenCalled();
    await view.unmount();
  });

  it('is hidden decoration for every kind and stops its frames when removed', async () => {
    reducedMotion(false);
    const cancel = vi.fn();
    vi.stubGlobal('requestAnimationFrame', vi.fn(() => 42));
    vi.stubGlobal('cancelAnimationFrame', cancel);
    for (const kind of ['tunnel', 'gradient', 'waves', 'minimal'] as const) {
      const view = await render(<AnimatedBackground preferences={{ ...gradient, kind }} theme="light" />);
      const root = view.host.querySelector<HTMLElement>('.nuvra-background')!;
      expect(root.getAttribute('aria-hidden')).toBe('true');
      expect(root.dataset.kind).toBe(kind);
      expect(root.querySelector('button, a, input')).toBeNull();
      await view.unmount();
    }
    expect(cancel).toHaveBeenCalledWith(42);
  });

  it('while deferred shows only the backdrop, and draws its kind once let go', async () => {
    reducedMotion(false);
    vi.stubGlobal('requestAnimationFrame', vi.fn(() => 1));
    vi.stubGlobal('cancelAnimationFrame', vi.fn());
    const tunnel: BackgroundPreferences = { ...gradient, kind: 'tunnel' };
    const view = await render(<AnimatedBackground preferences={tunnel} theme="dark" deferred />);
    const root = view.host.querySelector<HTMLElement>('.nuvra-background')!;
    expect([root.dataset.kind, root.dataset.deferred, root.children.length]).toEqual(['tunnel', 'true', 0]);
    await act(async () => view.root.render(<AnimatedBackground preferences={tunnel} theme="dark" />));
    expect([root.dataset.deferred, root.querySelectorAll('canvas').length]).toEqual([undefined, 1]);
    await view.unmount();
  });
});
