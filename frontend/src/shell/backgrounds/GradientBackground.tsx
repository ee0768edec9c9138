// The breathing radial gradient. The frame loop writes the style directly so
// breathing never re-renders React.
import { useEffect, useRef } from 'react';
import { BREATH_STILL, gradientCss, initialBreath, nextBreath } from './gradientMath';
import { usePageVisible } from './hooks';
import type { GradientPreferences } from './preferences';

export function GradientBackground({ gradient, reducedMotion }: { gradient: GradientPreferences; reducedMotion: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  const visible = usePageVisible();
  const animate = gradient.breathing && !reducedMotion;
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    if (!animate || !visible || typeof requestAnimationFrame !== 'function') {
      element.style.background = gradientCss(gradient.colors, animate ? initialBreath().size : BREATH_STILL);
      return;
    }
    let state = initialBreath();
    let frame = 0;
    const tick = () => {
      element.style.background = gradientCss(gradient.colors, state.size);
      state = nextBreath(state, gradient.speed);
      frame = requestAnimationFrame(tick);
    };
    tick();
    return () => cancelAnimationFrame(frame);
  }, [animate, visible, gradient.colors, gradient.speed]);
  return <div ref={ref} className="nuvra-background__gradient" data-breathing={animate ? 'true' : 'false'} />;
}
