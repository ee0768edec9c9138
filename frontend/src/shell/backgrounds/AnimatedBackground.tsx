// The full-window background under every screen. It is decoration only:
// hidden from assistive technology and transparent to the pointer.
import type { BackgroundPreferences, BackgroundTheme } from './preferences';
import { GradientBackground } from './GradientBackground';
import { useReducedMotion } from './hooks';
import { TunnelBackground } from './TunnelBackground';
import { WavesBackground } from './WavesBackground';
import './backgrounds.css';

export interface AnimatedBackgroundProps {
  preferences: BackgroundPreferences;
  theme: BackgroundTheme;
}

export function AnimatedBackground({ preferences, theme }: AnimatedBackgroundProps) {
  const reducedMotion = useReducedMotion();
  return (
    <div className="nuvra-background" data-kind={preferences.kind} data-theme={theme} aria-hidden="true">
      {preferences.kind === 'gradient' && <GradientBackground gradient={preferences.gradient} reducedMotion={reducedMotion} />}
      {preferences.kind === 'tunnel' && <TunnelBackground colors={preferences.tunnel} theme={theme} reducedMotion={reducedMotion} />}
      {preferences.kind === 'waves' && <WavesBackground theme={theme} reducedMotion={reducedMotion} />}
    </div>
  );
}
