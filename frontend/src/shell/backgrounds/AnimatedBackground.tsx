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
  // While set only the plain backdrop shows: setting up the drawing (a WebGL
  // program for the tunnel, the canvases of the waves) takes the page a
  // while under software rendering, so the shell starts it once its first
  // screen is up.
  deferred?: boolean;
}

export function AnimatedBackground({ preferences, theme, deferred = false }: AnimatedBackgroundProps) {
  const reducedMotion = useReducedMotion();
  const kind = deferred ? null : preferences.kind;
  return (
    <div className="nuvra-background" data-kind={preferences.kind} data-theme={theme} data-deferred={deferred || undefined} aria-hidden="true">
      {kind === 'gradient' && <GradientBackground gradient={preferences.gradient} reducedMotion={reducedMotion} />}
      {kind === 'tunnel' && <TunnelBackground colors={preferences.tunnel} theme={theme} reducedMotion={reducedMotion} />}
      {kind === 'waves' && <WavesBackground theme={theme} reducedMotion={reducedMotion} />}
    </div>
  );
}
