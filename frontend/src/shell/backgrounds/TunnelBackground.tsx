// The tunnel of cables, drawn with WebGL 2. It follows the pointer by
// watching window events; the canvas itself never takes pointer input.
import { useCallback, useEffect, useMemo, useRef } from 'react';
import { pixelRatio, useElementSize, useOnScreen, usePageVisible } from './hooks';
import type { BackgroundTheme, TunnelColors } from './preferences';
import { approachPointer, pointerOffset, pointerOverCanvas, tunnelParameters } from './tunnelMath';
import { createTunnelRenderer, type TunnelRenderer } from './tunnelRenderer';

export function TunnelBackground({ colors, theme, reducedMotion }: { colors: TunnelColors; theme: BackgroundTheme; reducedMotion: boolean }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const renderer = useRef<TunnelRenderer | null>(null);
  const onScreen = useOnScreen(canvasRef);
  const visible = usePageVisible();
  const parameters = useMemo(() => tunnelParameters(colors, theme), [colors, theme]);
  const target = useRef<[number, number]>([0.5, 0.5]);
  const smoothed = useRef<[number, number]>([0.5, 0.5]);
  const started = useRef(typeof performance !== 'undefined' ? performance.now() : 0);
  const lastSeconds = useRef(0);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    renderer.current = createTunnelRenderer(canvas);
    return () => {
      renderer.current?.dispose();
      renderer.current = null;
    };
  }, []);

  const draw = useCallback(
    (seconds: number) => {
      const offset = pointerOffset(smoothed.current, parameters.interactive ? parameters.interactionStrength : 0);
      renderer.current?.render(seconds, offset, parameters);
    },
    [parameters],
  );

  const resize = useCallback(
    (width: number, height: number) => {
      const ratio = pixelRatio();
      renderer.current?.resize(width * ratio, height * ratio);
      draw(lastSeconds.current);
    },
    [draw],
  );
  useElementSize(canvasRef, resize);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !parameters.interactive) return;
    const move = (event: PointerEvent) => {
      target.current = pointerOverCanvas(event.clientX, event.clientY, canvas.getBoundingClientRect());
    };
    const leave = (event: PointerEvent) => {
      if (!event.relatedTarget) target.current = [0.5, 0.5];
    };
    window.addEventListener('pointermove', move, { passive: true });
    window.addEventListener('pointerout', leave, { passive: true });
    return () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerout', leave);
    };
  }, [parameters.interactive]);

  useEffect(() => {
    if (reducedMotion || !onScreen || !visible || typeof requestAnimationFrame !== 'function') {
      draw(lastSeconds.current);
      return;
    }
    let frame = 0;
    const tick = (now: number) => {
      lastSeconds.current = (now - started.current) / 1000;
      smoothed.current = approachPointer(smoothed.current, target.current);
      draw(lastSeconds.current);
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [reducedMotion, onScreen, visible, draw]);

  return <canvas ref={canvasRef} className="nuvra-background__canvas" data-paused={reducedMotion ? 'true' : 'false'} />;
}
