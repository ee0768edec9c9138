// Back and front drawing layers over the paged surface: one box per page into
// which anchored drawings are lifted once the page flow has placed them.
import type { Editor } from '@tiptap/core';
import { useEffect, useRef, type RefObject } from 'react';
import type { ResolvedDrawing } from '../../document/layoutModel';

export type DrawingTier = 'back' | 'front';

export interface SurfaceMetrics {
  pageHeight: number;
  pageGap: number;
  pageWidth: number;
  margins: { top: number; right: number; bottom: number; left: number };
}

// Page metrics from the surface's CSS variables (letter with normal margins when missing).
export function readSurfaceMetrics(from: Element | null): SurfaceMetrics & { continuous: boolean } {
  const surface = from?.closest('[data-page-flow-surface]') ?? null;
  const style = surface ? getComputedStyle(surface) : null;
  const v = (name: string, fallback: number) => {
    const n = parseFloat(style?.getPropertyValue(name) ?? '');
    return Number.isFinite(n) ? n : fallback;
  };
  return {
    continuous: !!surface && surface.getAttribute('data-content-kind') !== 'note',
    pageHeight: v('--page-height', 1056),
    pageGap: v('--page-gap', 42),
    pageWidth: v('--page-width', 816),
    margins: { top: v('--margin-top', 96), right: v('--margin-right', 96), bottom: v('--margin-bottom', 96), left: v('--margin-left', 96) },
  };
}

export interface DrawingLayerRegistry {
  container(tier: DrawingTier, pageIndex: number): HTMLElement | null;
  drawing(objectId: string): ResolvedDrawing | undefined;
}

const registries = new WeakMap<Editor, DrawingLayerRegistry>();

export const drawingLayersOf = (editor: Editor): DrawingLayerRegistry | undefined => registries.get(editor);

// Registers the page containers found under `root` for the editor's image views.
export function useDrawingLayerRegistry(editor: Editor | null, root: RefObject<HTMLElement | null>, drawings: Record<string, ResolvedDrawing>) {
  const latest = useRef(drawings);
  latest.current = drawings;
  useEffect(() => {
    if (!editor) return;
    registries.set(editor, {
      container: (tier, pageIndex) => root.current?.querySelector<HTMLElement>(`[data-drawing-tier="${tier}"][data-drawing-page="${pageIndex}"]`) ?? null,
      drawing: (objectId) => latest.current[objectId],
    });
    return () => {
      registries.delete(editor);
    };
  }, [editor, root]);
}

export interface DrawingLayerProps {
  tier: DrawingTier;
  pageCount: number;
  metrics: SurfaceMetrics;
}

export function DrawingLayer({ tier, pageCount, metrics }: DrawingLayerProps) {
  return (
    <div className={`nuvra-drawing-layer nuvra-drawing-layer-${tier}`} data-drawing-layer={tier}>
      {Array.from({ length: Math.max(1, pageCount) }, (_, i) => (
        <div
          key={i}
          data-drawing-tier={tier}
          data-drawing-page={i}
          style={{ position: 'absolute', left: 0, top: i * (metrics.pageHeight + metrics.pageGap), width: metrics.pageWidth, height: metrics.pageHeight }}
        />
      ))}
    </div>
  );
}
