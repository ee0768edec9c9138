// The shimmering field of small shapes, drawn on a 2D canvas over a solid
// colour. Pointer moves are watched on the window, never captured.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { pixelRatio, useElementSize, useOnScreen, usePageVisible } from './hooks';
import type { BackgroundTheme } from './preferences';
import { wavesParameters } from './wavesField';
import { createWavesRenderer, type WavesRenderer } from './wavesRenderer';

export function WavesBackground({ theme, reducedMotion }: { theme: BackgroundTheme; reducedMotion: boolean }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const renderer = useRef<WavesRenderer | null>(null);
  const parameters = useMemo(() => wavesParameters(theme, reducedMotion), [theme, reducedMotion]);
  const onScreen = useOnScreen(canvasRef);
  const visible = usePageVisible();
  const [drawn, setDrawn] = useState(false);
  const started = useRef(typeof performance !== 'undefined' ? performance.now() : 0);
  const seconds = useRef(0);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    try {
      renderer.current = createWavesRenderer(canvas, parameters);
    } catch {
      renderer.current = null;
    }
    return () => {
      renderer.current?.dispose();
      renderer.current = null;
    };
  }, [parameters]);

  const drawOnce = useCallback(() => {
    try {
      renderer.current?.render(seconds.current, 0);
      if (renderer.current) setDrawn(true);
    } catch {
      // A failing canvas leaves the solid colour.
      renderer.current = null;
    }
  }, []);

  const resize = useCallback(
    (width: number, height: number) => {
      const ratio = pixelRatio();
      renderer.current?.resize(width * ratio, height * ratio, ratio);
      drawOnce();
    },
    [drawOnce],
  );
  useElementSize(canvasRef, resize);

  useEffect(() => {
    if (!parameters.interactive) return;
    let last: { x: number; y: number; at: number } | null = null;
    const move = (event: PointerEvent) => {
      const at = event.timeStamp || performance.now();
      const speed = last && at > last.at ? (Math.hypot(event.clientX - last.x, event.clientY - last.y) / (at - last.at)) * 1000 : 0;
      last = { x: event.clientX, y: event.clientY, at };
      const rect = canvasRef.current?.getBoundingClientRect();
      renderer.current?.pointerMove(event.clientX - (rect?.left ?? 0), event.clientY - (rect?.top ?? 0), speed);
    };
    const leave = (event: PointerEvent) => {
      if (!event.relatedTarget) last = null;
    };
    window.addEventListener('pointermove', move, { passive: true });
    window.addEventListener('pointerout', leave, { passive: true });
    return () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerout', leave);
    };
  }, [parameters.interactive]);

  useEffect(() => {
    if (!parameters.running || !onScreen || !visible || typeof requestAnimationFrame !== 'function') {
      drawOnce();
      return;
    }
    let frame = 0;
    let previous = performance.now();
    const tick = (now: number) => {
      seconds.current = (now - started.current) / 1000;
      const delta = Math.min(0.25, Math.max(0, (now - previous) / 1000));
      previous = now;
      let moving = false;
      try {
        moving = renderer.current?.render(seconds.current, delta) ?? false;
      } catch {
        renderer.current = null;
      }
      setDrawn(true);
      if (moving) frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [parameters.running, onScreen, visible, drawOnce]);

  return (
    <div className="nuvra-background__waves" style={{ background: parameters.background }}>
      <canvas ref={canvasRef} className="nuvra-background__canvas" data-drawn={drawn ? 'true' : 'false'} />
    </div>
  );
}
