// One page frame of the reader: the drawn canvas (only while near the view)
// and the annotation layer on top, positioned in page fractions.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import {
  HIGHLIGHT_COLORS,
  pointInBox,
  rectFromCorners,
  type PdfHighlight,
  type PdfNote,
  type PdfPoint,
  type PdfRect,
} from './annotations';
import type { PDFDocumentProxy, PDFPageProxy, RenderTask } from './pdfEngine';
import type { ReaderTool } from './readerView';

export interface PdfPageProps {
  doc: PDFDocumentProxy;
  index: number;
  scale: number;
  fallbackSize: { width: number; height: number };
  drawn: boolean;
  tool: ReaderTool;
  highlights: PdfHighlight[];
  notes: PdfNote[];
  selectedHighlightId: string | null;
  selectedNoteId: string | null;
  frameRef(index: number, element: HTMLDivElement | null): void;
  onHighlight(pageIndex: number, rect: PdfRect): void;
  onNote(pageIndex: number, center: PdfPoint): void;
  onSelectHighlight(id: string): void;
  onRemoveHighlight(id: string): void;
  onSelectNote(id: string): void;
  children?: React.ReactNode;
}

const percent = (n: number) => `${n * 100}%`;
const boxStyle = (r: PdfRect) => ({ left: percent(r.x), top: percent(r.y), width: percent(r.width), height: percent(r.height) });

export function PdfPage(props: PdfPageProps) {
  const { doc, index, scale, drawn } = props;
  const [page, setPage] = useState<PDFPageProxy | null>(null);
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const layerRef = useRef<HTMLDivElement | null>(null);
  const [draft, setDraft] = useState<{ start: PdfPoint; end: PdfPoint } | null>(null);

  useEffect(() => {
    let live = true;
    let fetched: PDFPageProxy | null = null;
    doc
      .getPage(index + 1)
      .then((p) => {
        fetched = p;
        if (live) setPage(p);
      })
      .catch(() => undefined);
    return () => {
      live = false;
      fetched?.cleanup();
    };
  }, [doc, index]);

  const viewport = page?.getViewport({ scale });
  const width = viewport ? viewport.width : props.fallbackSize.width * scale;
  const height = viewport ? viewport.height : props.fallbackSize.height * scale;

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!drawn || !page || !canvas) return;
    const ratio = Math.max(1, window.devicePixelRatio || 1);
    const view = page.getViewport({ scale: scale * ratio });
    canvas.width = Math.floor(view.width);
    canvas.height = Math.floor(view.height);
    const context = canvas.getContext('2d', { alpha: false });
    if (!context) return;
    let task: RenderTask | null = page.render({ canvas, canvasContext: context, viewport: view });
    task.promise.catch(() => undefined).finally(() => (task = null));
    return () => task?.cancel();
  }, [drawn, page, scale]);

  const pointOf = (event: { clientX: number; clientY: number }) => {
    const box = layerRef.current?.getBoundingClientRect();
    return box ? pointInBox(event.clientX, event.clientY, box) : { x: 0, y: 0 };
  };
  const finishDraft = (event: ReactPointerEvent) => {
    if (!draft) return;
    const rect = rectFromCorners(draft.start, pointOf(event));
    setDraft(null);
    if (rect) props.onHighlight(index, rect);
  };
  const draftRect = draft ? rectFromCorners(draft.start, draft.end) : null;

  return (
    <div
      className="nuvra-pdf-page"
      data-testid={`pdf-page-${index + 1}`}
      ref={(el) => props.frameRef(index, el)}
      data-page-index={index}
      aria-label={`Página ${index + 1}`}
      style={{ width, height }}
    >
      {drawn && page ? <canvas ref={canvasRef} className="nuvra-pdf-canvas" style={{ width, height }} /> : null}
      <div
        ref={layerRef}
        className={`nuvra-pdf-layer nuvra-pdf-layer--${props.tool}`}
        data-testid={`pdf-layer-${index + 1}`}
        onPointerDown={(e) => {
          if (props.tool !== 'highlight' || e.button !== 0) return;
          const start = pointOf(e);
          setDraft({ start, end: start });
        }}
        onPointerMove={(e) => draft && setDraft({ start: draft.start, end: pointOf(e) })}
        onPointerUp={finishDraft}
        onPointerLeave={finishDraft}
        onPointerCancel={() => setDraft(null)}
        onClick={(e) => {
          if (props.tool === 'note') props.onNote(index, pointOf(e));
        }}
      >
        {props.highlights.map((h) => (
          <div
            key={h.id}
            className={`nuvra-pdf-highlight${h.id === props.selectedHighlightId ? ' is-selected' : ''}`}
            data-highlight-id={h.id}
            style={{ ...boxStyle(h.rect), background: h.color || HIGHLIGHT_COLORS[0] }}
            onClick={(e) => {
              if (props.tool !== 'idle') return;
              e.stopPropagation();
              props.onSelectHighlight(h.id);
            }}
          >
            {h.id === props.selectedHighlightId ? (
              <button
                type="button"
                className="nuvra-pdf-highlight-remove"
                onClick={(e) => {
                  e.stopPropagation();
                  props.onRemoveHighlight(h.id);
                }}
              >
                Quitar resaltado
              </button>
            ) : null}
          </div>
        ))}
        {props.notes.map((n) => (
          <button
            key={n.id}
            type="button"
            className={`nuvra-pdf-note-marker${n.id === props.selectedNoteId ? ' is-selected' : ''}`}
            data-note-id={n.id}
            style={{ left: percent(n.anchor.x), top: percent(n.anchor.y) }}
            title={n.text || 'Nota vacía'}
            aria-label={n.text || 'Nota vacía'}
            onPointerDown={(e) => e.stopPropagation()}
            onClick={(e) => {
              e.stopPropagation();
              props.onSelectNote(n.id);
            }}
          >
            {n.text ? <span className="nuvra-pdf-note-dot" /> : null}
          </button>
        ))}
        {draftRect ? <div className="nuvra-pdf-draft" style={boxStyle(draftRect)} /> : null}
      </div>
      {props.children}
    </div>
  );
}
