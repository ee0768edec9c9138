// The full-screen presenter: keys and buttons move through the slides, each
// change played with the slide's transition in the direction of travel.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import type { SlideTheme } from '../presentationState';
import type { Slide } from '../slideModel';
import { ensureCanvasStyles } from './canvasStyles';
import { enterPresenterScreen, leavePresenterScreen, onPresenterScreenLeft } from './presenterScreen';
import { presenterMoveForKey, stepSlide, transitionPoses, TRANSITION_EASE, TRANSITION_SECONDS, type PresenterMove, type TransitionPose } from './presenterModel';
import { SlideCanvas } from './SlideCanvas';
import type { SlideTextStyle } from './slideLook';

export interface SlidePresenterProps {
  slides: Slide[];
  startIndex?: number;
  theme: SlideTheme;
  textStyle?: SlideTextStyle;
  onExit: () => void;
}

interface Shown {
  index: number;
  previous?: number;
  direction: 1 | -1;
  settled: boolean;
}

const poseStyle = (pose: TransitionPose | undefined): CSSProperties => ({ opacity: pose?.opacity ?? 1, transform: pose?.transform ?? 'none' });

export function SlidePresenter({ slides, startIndex = 0, theme, textStyle, onExit }: SlidePresenterProps) {
  const count = slides.length;
  const [shown, setShown] = useState<Shown>({ index: Math.min(Math.max(0, startIndex), Math.max(0, count - 1)), direction: 1, settled: true });

  useEffect(() => ensureCanvasStyles(), []);

  // The presenter takes the whole screen (the window follows the page's full
  // screen); leaving full screen another way (the window's own keys) ends
  // the presentation too.
  const exitRef = useRef(onExit);
  exitRef.current = onExit;
  useLayoutEffect(() => {
    enterPresenterScreen();
    const stop = onPresenterScreenLeft(() => exitRef.current());
    return () => {
      stop();
      leavePresenterScreen();
    };
  }, []);

  const go = useCallback(
    (move: PresenterMove) => {
      if (move === 'exit') return onExit();
      setShown((now) => {
        const index = stepSlide(now.index, move, count);
        if (index === now.index) return now;
        return { index, previous: now.index, direction: index > now.index ? 1 : -1, settled: false };
      });
    },
    [count, onExit],
  );

  // The presenter covers everything, so it owns the keys: it listens first
  // (an editor beneath must not move blocks on the arrows, nor swallow
  // Escape), and from the commit on (a key pressed as soon as it shows is
  // not lost).
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const move = presenterMoveForKey(event.key);
      if (!move) return;
      event.preventDefault();
      event.stopPropagation();
      go(move);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [go]);

  // One frame in the start pose, then the transition runs to rest.
  useEffect(() => {
    if (shown.settled) return;
    const frame = requestAnimationFrame(() => setShown((now) => ({ ...now, settled: true })));
    return () => cancelAnimationFrame(frame);
  }, [shown]);

  const slide = slides[shown.index];
  const poses = transitionPoses(slide.transition, shown.direction);
  const timing = poses ? `opacity ${TRANSITION_SECONDS}s ${TRANSITION_EASE}, transform ${TRANSITION_SECONDS}s ${TRANSITION_EASE}` : 'none';
  const leaving = poses && shown.previous !== undefined ? slides[shown.previous] : undefined;

  if (!slide) return null;
  return (
    <div className="nuvra-presenter" role="dialog" aria-modal="true" aria-label="Modo presentación">
      <div className="nuvra-presenter-stage">
        <div style={{ visibility: 'hidden' }} aria-hidden="true">
          <div style={{ aspectRatio: '16 / 9' }} />
        </div>
        {leaving && (
          <div key={`leave-${leaving.id}-${shown.index}`} className="nuvra-presenter-layer" aria-hidden="true" style={{ ...poseStyle(shown.settled ? poses!.leave : undefined), transition: timing }}>
            <SlideCanvas slide={leaving} theme={theme} textStyle={textStyle} present thumbnail />
          </div>
        )}
        <div key={slide.id} className="nuvra-presenter-layer" data-slide-index={shown.index} style={{ ...poseStyle(shown.settled || !poses ? undefined : poses.enter), transition: shown.settled ? timing : 'none' }}>
          <SlideCanvas slide={slide} theme={theme} textStyle={textStyle} present />
        </div>
      </div>
      <div className="nuvra-presenter-bar">
        <button type="button" onClick={onExit}>
          Salir (Esc)
        </button>
        <button type="button" disabled={shown.index === 0} onClick={() => go('previous')}>
          Anterior
        </button>
        <span className="nuvra-presenter-counter">{`${shown.index + 1} / ${count}`}</span>
        <div className="nuvra-presenter-progress" role="progressbar" aria-valuemin={0} aria-valuemax={count} aria-valuenow={shown.index + 1}>
          <div style={{ width: `${((shown.index + 1) / count) * 100}%` }} />
        </div>
        <button type="button" disabled={shown.index >= count - 1} onClick={() => go('next')}>
          Siguiente
        </button>
      </div>
    </div>
  );
}
