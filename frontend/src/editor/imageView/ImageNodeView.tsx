// Interactive view of the image nodes: wrap modes, move, resize, rotate,
// caption, contour and layout dialog; anchored drawings are lifted into the
// page's drawing layer once the page flow has placed them.
import type { Editor } from '@tiptap/core';
import { NodeViewWrapper, type ReactNodeViewProps } from '@tiptap/react';
import { useCallback, useEffect, useRef, useState, type CSSProperties, type PointerEvent as ReactPointerEvent } from 'react';
import { createPortal } from 'react-dom';
import { PX_PER_PT } from '../../document/imageRecord';
import { ContourEditor } from './ContourEditor';
import { drawingLayersOf, readSurfaceMetrics } from './drawingLayers';
import { applyWrapChange, finishImageMove, updateImageAttrs } from './imageCommands';
import {
  captionLine,
  clampMoveOffset,
  contentBox,
  CONTOUR_WRAPS,
  fitSize,
  imageMode,
  imageZIndex,
  imgStyle,
  isAnchored,
  keyboardChange,
  loadedSizeAttrs,
  modeStyle,
  normalizeAngle,
  offsetAttrs,
  placementKindOf,
  resizeBox,
  rotationFromPointer,
  sizeAttrs,
  wrapOf,
  type Handle,
  type ImageAttrMap,
  type Size,
} from './imageGeometry';
import { LayoutDialog } from './LayoutDialog';
import { WrapToolbar } from './WrapToolbar';

export const IMAGE_POS_MIME = 'application/x-nuvra-image-pos';

const HANDLES: [Handle, string][] = [
  ['n', 'Redimensionar arriba'],
  ['s', 'Redimensionar abajo'],
  ['e', 'Redimensionar derecha'],
  ['w', 'Redimensionar izquierda'],
  ['nw', 'Redimensionar esquina superior izquierda'],
  ['ne', 'Redimensionar esquina superior derecha'],
  ['sw', 'Redimensionar esquina inferior izquierda'],
  ['se', 'Redimensionar esquina inferior derecha'],
];

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// The content box an in-text image is fitted to.
function contentBoxOf(el: HTMLElement | null): Size {
  const content = el?.closest<HTMLElement>('.nuvra-page-content') ?? null;
  const m = readSurfaceMetrics(el);
  const width = content?.clientWidth || m.pageWidth - m.margins.left - m.margins.right;
  const height = m.continuous ? m.pageHeight - m.margins.top - m.margins.bottom : content?.clientHeight || m.pageHeight;
  return contentBox(width, height);
}

function captionOrdinal(editor: Editor, pos: number): number {
  let count = 0;
  editor.state.doc.nodesBetween(0, Math.min(pos + 1, editor.state.doc.content.size), (node) => {
    if ((node.type.name === 'image' || node.type.name === 'inlineImage') && node.attrs.captionText) count++;
  });
  return count;
}

interface Live {
  x: number;
  y: number;
  width: number;
  height: number;
  rotation: number;
}

interface Gesture {
  kind: 'move' | 'resize' | 'rotate';
  portal: boolean;
  handle?: Handle;
  startX: number;
  startY: number;
  base: Live;
  started: boolean;
  // Move bounds (in-text) and rotation centre (portal).
  baseLeft?: number;
  baseTop?: number;
  centre?: { x: number; y: number };
}

export function ImageNodeView({ node, selected, editor, getPos, updateAttributes }: ReactNodeViewProps) {
  const attrs = node.attrs as ImageAttrMap;
  const inlineNode = node.type.name === 'inlineImage';
  const pos = getPos() ?? -1;
  const objectId = String(attrs.objectId ?? '').trim() || `pos-${pos}`;
  const wrap = wrapOf(attrs);
  const placementKind = placementKindOf(attrs);
  const anchored = isAnchored(attrs);
  const mode = imageMode(attrs, inlineNode);
  const wrapper = useRef<HTMLElement | null>(null);
  const imgRef = useRef<HTMLImageElement>(null);
  const gesture = useRef<Gesture | null>(null);
  const frame = useRef(0);
  const [live, setLive] = useState<Live | null>(null);
  const [contourOpen, setContourOpen] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [, setTick] = useState(0);
  const retries = useRef(0);

  const write = useCallback(
    (change: ImageAttrMap) => {
      const at = getPos();
      if (at === undefined) return;
      if (selected) updateImageAttrs(editor, at, change);
      else updateAttributes(change);
    },
    [editor, getPos, selected, updateAttributes],
  );

  useEffect(() => {
    const dom = editor.view.dom;
    const onLayout = () => setTick((t) => t + 1);
    dom.addEventListener('nuvra:drawing-layout', onLayout);
    return () => dom.removeEventListener('nuvra:drawing-layout', onLayout);
  }, [editor]);

  const registry = drawingLayersOf(editor);
  const resolved = anchored ? registry?.drawing(objectId) : undefined;
  const container = resolved ? registry!.container(wrap === 'behind' ? 'back' : 'front', resolved.pageIndex) : null;
  const portalShown = !!(resolved && container);

  useEffect(() => {
    if (!resolved || container || retries.current >= 5) return;
    const id = requestAnimationFrame(() => {
      retries.current++;
      setTick((t) => t + 1);
    });
    return () => cancelAnimationFrame(id);
  });

  const width = num(attrs.width) > 0 ? num(attrs.width) : 0;
  const height = num(attrs.height) > 0 ? num(attrs.height) : 0;

  const fitLoaded = useCallback(() => {
    const img = imgRef.current;
    if (!img || !img.complete) return;
    const natural = img.naturalWidth > 0 ? { width: img.naturalWidth, height: img.naturalHeight } : img.clientWidth > 0 ? { width: img.clientWidth, height: img.clientHeight } : null;
    const change = loadedSizeAttrs(attrs, natural, contentBoxOf(wrapper.current));
    if (change) write(change);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [attrs.width, attrs.height, write]);
  useEffect(fitLoaded, [fitLoaded]);

  // Keyboard moves and rotation of a selected drawing in its layer.
  useEffect(() => {
    if (!selected || !portalShown || !editor.isEditable) return;
    const onKey = (e: KeyboardEvent) => {
      const change = keyboardChange(e);
      if (!change) return;
      e.preventDefault();
      if ('rotateBy' in change) write({ rotationDeg: normalizeAngle(num(attrs.rotationDeg) + change.rotateBy) });
      else write(offsetAttrs(num(attrs.x) + change.dxPt * PX_PER_PT, num(attrs.y) + change.dyPt * PX_PER_PT));
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [selected, portalShown, editor, attrs.rotationDeg, attrs.x, attrs.y, write]);

  const base = (): Live => ({ x: num(attrs.x), y: num(attrs.y), width: width || imgRef.current?.clientWidth || 0, height: height || imgRef.current?.clientHeight || 0, rotation: num(attrs.rotationDeg) });

  const begin = (e: ReactPointerEvent, kind: Gesture['kind'], portal: boolean, handle?: Handle) => {
    if (e.button !== 0 || !editor.isEditable) return;
    e.stopPropagation();
    if (kind !== 'move') e.preventDefault();
    const at = getPos();
    if (at !== undefined && !selected) editor.commands.setNodeSelection(at);
    const g: Gesture = { kind, portal, handle, startX: e.clientX, startY: e.clientY, base: base(), started: kind !== 'move' };
    const el = e.currentTarget.closest<HTMLElement>('[data-layout-object="image"],[data-drawing-portal]');
    if (el) {
      const r = el.getBoundingClientRect();
      const dom = editor.view.dom.getBoundingClientRect();
      const content = (editor.view.dom as HTMLElement).closest('.nuvra-page-content') ?? editor.view.dom;
      const m = readSurfaceMetrics(el);
      g.baseLeft = r.left - content.getBoundingClientRect().left - g.base.x;
      g.baseTop = r.top - dom.top + m.margins.top - g.base.y;
      g.centre = { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }
    gesture.current = g;
    if (g.started) (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
  };

  const onPointerMove = (e: ReactPointerEvent) => {
    const g = gesture.current;
    if (!g) return;
    const dx = e.clientX - g.startX;
    const dy = e.clientY - g.startY;
    if (!g.started) {
      if (Math.hypot(dx, dy) <= (g.portal ? 4 : 8)) return;
      g.started = true;
      (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
    }
    let next: Live;
    if (g.kind === 'move') {
      let x = g.base.x + dx;
      let y = g.base.y + dy;
      if (!g.portal) {
        const m = readSurfaceMetrics(wrapper.current);
        const box = contentBoxOf(wrapper.current);
        const clamped = clampMoveOffset(x, y, {
          baseLeft: g.baseLeft ?? 0,
          baseTop: g.baseTop ?? 0,
          width: g.base.width,
          height: g.base.height,
          contentWidth: box.width,
          pages: m.continuous ? { pageHeight: m.pageHeight, gap: m.pageGap, marginTop: m.margins.top, marginBottom: m.margins.bottom } : undefined,
        });
        x = clamped.x;
        y = clamped.y;
      }
      next = { ...g.base, x, y };
    } else if (g.kind === 'resize') {
      const box = resizeBox(g.base, g.handle!, dx, dy, {
        keepAspect: attrs.lockAspectRatio !== false || (g.portal && e.shiftKey),
        fromCentre: g.portal && (e.ctrlKey || e.metaKey),
      });
      const size = g.portal ? box : fitSize(box, contentBoxOf(wrapper.current), attrs.lockAspectRatio !== false);
      next = { ...g.base, ...size, x: g.portal ? box.x : g.base.x, y: g.portal ? box.y : g.base.y };
    } else {
      next = { ...g.base, rotation: rotationFromPointer(g.centre!, { x: g.startX, y: g.startY }, { x: e.clientX, y: e.clientY }, g.base.rotation, e.shiftKey) };
    }
    cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(() => setLive(next));
  };

  const onPointerUp = (e: ReactPointerEvent) => {
    const g = gesture.current;
    gesture.current = null;
    cancelAnimationFrame(frame.current);
    const at = getPos();
    if (!g || !g.started || at === undefined) {
      setLive(null);
      return;
    }
    const current = live ?? g.base;
    setLive(null);
    if (g.kind === 'move') {
      const target = e.currentTarget as HTMLElement;
      target.style.pointerEvents = 'none';
      const editorRect = editor.view.dom.getBoundingClientRect();
      const inside = e.clientX >= editorRect.left && e.clientX <= editorRect.right && e.clientY >= editorRect.top && e.clientY <= editorRect.bottom;
      const drop = inside ? (editor.view.posAtCoords({ left: e.clientX, top: e.clientY })?.pos ?? null) : null;
      target.style.pointerEvents = '';
      const result = finishImageMove(editor, at, current, drop);
      if (result === 'moved' && g.portal) {
        setTimeout(() => {
          editor.state.doc.descendants((n, p) => {
            if (String(n.attrs.objectId ?? '').trim() === objectId) {
              editor.commands.setNodeSelection(p);
              return false;
            }
          });
        }, 50);
      }
    } else if (g.kind === 'resize') {
      write({ ...sizeAttrs({ width: Math.round(current.width), height: Math.round(current.height) }), ...(g.portal ? offsetAttrs(current.x, current.y) : {}) });
    } else {
      write({ rotationDeg: Math.round(current.rotation) % 360 });
    }
  };

  // The wrapper's own drag start belongs to the engine, so ours is a plain listener.
  const onDragStart = useRef<(e: DragEvent) => void>(() => {});
  onDragStart.current = (e: DragEvent) => {
    const at = getPos();
    if (at === undefined || !e.dataTransfer) return;
    e.dataTransfer.setData(IMAGE_POS_MIME, String(at));
    e.dataTransfer.setData('text/plain', String(at));
    e.dataTransfer.effectAllowed = 'move';
    const el = e.currentTarget as HTMLElement;
    const copy = el.cloneNode(true) as HTMLElement;
    copy.style.cssText += ';position:fixed;top:-10000px;left:-10000px;opacity:0.9;pointer-events:none;';
    document.body.appendChild(copy);
    e.dataTransfer.setDragImage?.(copy, 0, 0);
    document.body.dataset.nuvraImageDragging = 'true';
    setTimeout(() => copy.remove(), 0);
  };
  useEffect(() => {
    const el = wrapper.current;
    if (!el || portalShown) return;
    const start = (e: DragEvent) => onDragStart.current(e);
    const end = () => delete document.body.dataset.nuvraImageDragging;
    el.addEventListener('dragstart', start);
    el.addEventListener('dragend', end);
    return () => {
      el.removeEventListener('dragstart', start);
      el.removeEventListener('dragend', end);
    };
  }, [portalShown]);

  const shown = live ?? { x: num(attrs.x), y: num(attrs.y), width, height, rotation: num(attrs.rotationDeg) };
  const shownAttrs: ImageAttrMap = { ...attrs, x: shown.x, y: shown.y, rotationDeg: shown.rotation };
  const frameStyle: CSSProperties = { position: 'relative', overflow: 'hidden', display: 'block' };
  if (shown.width) frameStyle.width = shown.width;
  if (shown.height) frameStyle.height = shown.height;
  const caption = captionLine(attrs, captionOrdinal(editor, pos));
  const captionEl = caption ? <span className="nuvra-image-caption">{caption}</span> : null;
  const decorative = attrs.decorative === true;
  const image = (
    <span className="nuvra-image-crop-frame" style={frameStyle}>
      <img
        ref={imgRef}
        src={String(attrs.src ?? '')}
        alt={decorative ? '' : String(attrs.alt ?? '')}
        title={attrs.title ? String(attrs.title) : undefined}
        aria-hidden={decorative ? true : undefined}
        draggable={false}
        onLoad={fitLoaded}
        style={imgStyle(shownAttrs, shown.width, shown.height) as CSSProperties}
      />
    </span>
  );
  const handles = (portal: boolean) => (
    <>
      {HANDLES.map(([h, label]) => (
        <span
          key={h}
          role="button"
          aria-label={label}
          title={label}
          className={`nuvra-image-handle nuvra-image-handle-${h}`}
          data-handle={h}
          onPointerDown={(e) => begin(e, 'resize', portal, h)}
        />
      ))}
    </>
  );
  const toolbar = (
    <>
      <WrapToolbar
        wrap={wrap}
        placementKind={placementKind}
        behavior={String(attrs.positionBehavior || 'move-with-text')}
        onWrap={(w) => {
          const at = getPos();
          if (at !== undefined) applyWrapChange(editor, w, at);
        }}
        onBehavior={(b) => write({ positionBehavior: b })}
        onEditContour={() => setContourOpen(true)}
        onLayoutDialog={() => setDialogOpen(true)}
      />
      {contourOpen && CONTOUR_WRAPS.includes(wrap) && (
        <ContourEditor polygon={String(attrs.wrapPolygon ?? '')} onChange={(json) => write({ wrapPolygon: json })} onClose={() => setContourOpen(false)} />
      )}
    </>
  );
  const dialog = (
    <LayoutDialog
      open={dialogOpen}
      attrs={attrs}
      onChange={write}
      onWrap={(w) => {
        const at = getPos();
        if (at !== undefined) applyWrapChange(editor, w, at);
      }}
      onClose={() => setDialogOpen(false)}
    />
  );

  const dataAttrs = {
    'data-object-id': objectId,
    'data-wrap': wrap,
    'data-placement-kind': placementKind,
    'data-layout-object': 'image',
  };

  if (portalShown && resolved && container) {
    const page = readSurfaceMetrics(container);
    const pageTop = resolved.pageIndex * (page.pageHeight + page.pageGap);
    const portalStyle: CSSProperties = {
      position: 'absolute',
      left: resolved.x + (shown.x - num(attrs.x)),
      top: resolved.y - pageTop + (shown.y - num(attrs.y)),
      width: shown.width || resolved.width,
      height: shown.height || resolved.height,
      cursor: 'grab',
      zIndex: imageZIndex(attrs),
      pointerEvents: live && gesture.current?.kind === 'move' ? 'none' : 'auto',
    };
    if (wrap === 'behind') Object.assign(portalStyle, { opacity: 0.86, mixBlendMode: 'multiply' });
    if (wrap === 'in-front') portalStyle.filter = 'drop-shadow(0 8px 18px rgba(0, 0, 0, 0.16))';
    return (
      <NodeViewWrapper
        as={inlineNode ? 'span' : 'div'}
        contentEditable={false}
        data-drawing-anchor="collapsed"
        {...dataAttrs}
        style={{ display: inlineNode ? 'inline' : 'block', width: 0, height: 0, overflow: 'visible' }}
        ref={(el: HTMLElement | null) => void (wrapper.current = el)}
      >
        {createPortal(
          <div
            className="nuvra-drawing-portal"
            data-object-id={objectId}
            data-drawing-portal={wrap}
            data-selected={selected ? 'true' : 'false'}
            style={portalStyle}
            onPointerDown={(e) => begin(e, 'move', true)}
            onPointerMove={onPointerMove}
            onPointerUp={onPointerUp}
          >
            {image}
            {selected && (
              <>
                <span className="nuvra-image-outline" aria-hidden="true" />
                {handles(true)}
                <span role="button" aria-label="Rotar" title="Rotar" className="nuvra-image-rotate" onPointerDown={(e) => begin(e, 'rotate', true)} />
                {toolbar}
              </>
            )}
            {dialog}
          </div>,
          container,
        )}
      </NodeViewWrapper>
    );
  }

  const style = { ...modeStyle(shownAttrs, mode), ...(portalShown ? { visibility: 'hidden' } : {}) } as CSSProperties;
  const above = attrs.captionPosition === 'above';
  return (
    <NodeViewWrapper
      as={inlineNode ? 'span' : 'div'}
      ref={(el: HTMLElement | null) => void (wrapper.current = el)}
      className="nuvra-image"
      contentEditable={false}
      draggable={!anchored}
      data-cursor="grab"
      data-selected={selected ? 'true' : 'false'}
      data-float={attrs.float || undefined}
      data-position-behavior={String(attrs.positionBehavior || 'move-with-text')}
      data-lock-anchor={attrs.lockAnchor ? 'true' : 'false'}
      data-allow-overlap={attrs.allowOverlap ? 'true' : 'false'}
      data-inline-image={inlineNode ? 'true' : 'false'}
      data-drag-handle=""
      {...dataAttrs}
      style={{ ...style, display: inlineNode && mode === 'inline' ? 'inline-block' : 'block', position: style.position ?? 'relative' }}
      onPointerDown={(e: ReactPointerEvent) => {
        if (anchored) begin(e, 'move', false);
        else if (e.button === 0 && !selected && getPos() !== undefined) editor.commands.setNodeSelection(getPos()!);
      }}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
    >
      {above && captionEl}
      {image}
      {!above && captionEl}
      {selected && (
        <>
          {anchored && (
            <span className="nuvra-image-anchor" title={attrs.lockAnchor ? 'Ancla bloqueada' : 'Anclada a un párrafo'}>
              ⚓
            </span>
          )}
          {toolbar}
          {handles(false)}
        </>
      )}
      {dialog}
    </NodeViewWrapper>
  );
}
