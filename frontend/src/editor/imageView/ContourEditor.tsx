// Edits the wrap contour over the image in a 100 × 100 space.
import { useRef, useState } from 'react';
import { contourJson, insertVertex, moveVertex, parseContour, removeVertex, type Point } from './imageGeometry';

export interface ContourEditorProps {
  polygon: string;
  onChange: (json: string) => void;
  onClose: () => void;
}

export function ContourEditor({ polygon, onChange, onClose }: ContourEditorProps) {
  const [points, setPoints] = useState<Point[]>(() => parseContour(polygon));
  const svg = useRef<SVGSVGElement>(null);
  const dragging = useRef<number | null>(null);
  const toLocal = (e: { clientX: number; clientY: number }): Point => {
    const r = svg.current!.getBoundingClientRect();
    return { x: ((e.clientX - r.left) / Math.max(1, r.width)) * 100, y: ((e.clientY - r.top) / Math.max(1, r.height)) * 100 };
  };
  const commit = (next: Point[]) => {
    setPoints(next);
    onChange(contourJson(next));
  };
  return (
    <div className="nuvra-contour-editor" contentEditable={false}>
      <svg
        ref={svg}
        viewBox="0 0 100 100"
        preserveAspectRatio="none"
        onPointerMove={(e) => dragging.current !== null && setPoints((p) => moveVertex(p, dragging.current!, toLocal(e)))}
        onPointerUp={() => {
          if (dragging.current === null) return;
          dragging.current = null;
          onChange(contourJson(points));
        }}
      >
        <polygon points={points.map((p) => `${p.x},${p.y}`).join(' ')} fill="rgba(43,92,154,.12)" stroke="#2b5c9a" strokeWidth={0.6} />
        {points.map((p, i) => {
          const q = points[(i + 1) % points.length];
          return (
            <line key={`e${i}`} x1={p.x} y1={p.y} x2={q.x} y2={q.y} stroke="transparent" strokeWidth={4} onDoubleClick={(e) => commit(insertVertex(points, i, toLocal(e)))} />
          );
        })}
        {points.map((p, i) => (
          <circle
            key={`v${i}`}
            cx={p.x}
            cy={p.y}
            r={2.2}
            fill="#fff"
            stroke="#2b5c9a"
            strokeWidth={0.6}
            onPointerDown={(e) => {
              e.stopPropagation();
              (e.currentTarget.ownerSVGElement ?? e.currentTarget).setPointerCapture?.(e.pointerId);
              dragging.current = i;
            }}
            onDoubleClick={() => commit(removeVertex(points, i))}
          >
            <title>Arrastra para mover, doble clic para quitar</title>
          </circle>
        ))}
      </svg>
      <div className="nuvra-contour-bar">
        <span>Arrastra los puntos · doble clic en un borde añade uno</span>
        <button type="button" onClick={onClose}>
          Listo
        </button>
      </div>
    </div>
  );
}
