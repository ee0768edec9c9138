// The full-window background under every screen. It is decoration only:
// hidden from assistive technology and transparent to the pointer.
import { useEffect, useState } from 'react';
import type { BackgroundPreferences, BackgroundTheme } from './preferences';
import { GradientBackground } from './GradientBackground';
import { useReducedMotion } from './hooks';
import { TunnelBackground } from './TunnelBackground';
import { WavesBackground } from './WavesBackground';
import './backgrounds.css';

export interface AnimatedBackgroundProps {
  preferences: BackgroundPreferences;
  theme: BackgroundTheme;
  // While set only the still backdrop shows. Setting up the drawing (a WebGL
  // program for the tunnel and the waves) holds the page up for a moment
  // under software rendering, so it waits until the first screen is up and
  // a little longer, when the user has it in front of them.
  deferred?: boolean;
}

export const START_AFTER_SCREEN_MS = 800;

export function AnimatedBackground({ preferences, theme, deferred = false }: AnimatedBackgroundProps) {
  const reducedMotion = useReducedMotion();
  const [started, setStarted] = useState(!deferred);
  useEffect(() => {
    if (deferred || started) return;
    const id = setTimeout(() => setStarted(true), START_AFTER_SCREEN_MS);
    return () => clearTimeout(id);
  }, [deferred, started]);
  const still = !started;
  return (
    <div className="nuvra-background" data-kind={preferences.kind} data-theme={theme} data-deferred={still || undefined} aria-hidden="true">
      {!still && preferences.kind === 'gradient' && <GradientBackground gradient={preferences.gradient} reducedMotion={reducedMotion} />}
      {!still && preferences.kind === 'tunnel' && <TunnelBackground colors={preferences.tunnel} theme={theme} reducedMotion={reducedMotion} />}
      {!still && preferences.kind === 'waves' && <WavesBackground theme={theme} reducedMotion={reducedMotion} />}
    </div>
  );
}
