// A text area as tall as its text, so nothing typed is cut: measured again
// when the text changes and when its width does (a hidden panel shown again).
import { useLayoutEffect, useRef, type RefObject } from 'react';

export function useGrowingHeight(ref: RefObject<HTMLTextAreaElement | null>, value: string): void {
  const width = useRef(-1);
  useLayoutEffect(() => {
    const box = ref.current;
    if (!box) return;
    const fit = () => {
      box.style.height = 'auto';
      // Hidden (no layout): keep the rows' own height until it shows.
      if (box.scrollHeight > 0) box.style.height = `${box.scrollHeight + box.offsetHeight - box.clientHeight}px`;
    };
    fit();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (box.clientWidth === width.current) return;
      width.current = box.clientWidth;
      fit();
    });
    observer.observe(box);
    return () => observer.disconnect();
  }, [ref, value]);
}
