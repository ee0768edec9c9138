// The slide canvas: draws one slide and, when editable, lets the user
// select, move, resize, rotate, insert and delete blocks. All geometry is in
// ./geometry; this layer turns pointer events into calls of it.
import { useEffect, useMemo, useRef, useState, type CSSProperties, type DragEvent, type MouseEvent, type PointerEvent as ReactPointerEvent } from 'react';
import type { TextRun } from '../../document/types';
import { SlideMotionScope } from '../componentRegistry';
import { themeTemplateStyle, type BlockFrame, type SlideTheme } from '../presentationState';
import type { Slide } from '../slideModel';
import { ensureCanvasStyles } from './canvasStyles';
import {
  angleStep,
  componentAtPointer,
  contextMenuItems,
  DRAG_THRESHOLD_PX,
  menuInsertFrame,
  moveFrames,
  placeEntries,
  pointerAngle,
  rectFromPoints,
  resizeFrame,
  rotateFrames,
  rotationTurn,
  selectByClick,
  selectByMarquee,
  slideHop,
  textAtPointer,
  textUnder,
  type MenuItem,
  type Rect,
  type Selection,
} from './geometry';
import { SlideBlockContent } from './SlideBlockContent';
import { backgroundCss, blockTextStyle, slideVariables, type SlideTextStyle } from './slideLook';

const TABLE_TEXT: SlideTextStyle = { fontSize: '24px' };

export const COMPONENT_DRAG_TYPE = 'application/x-nuvra-component';

export type CanvasBlockKind = 'text' | 'image' | 'table' | { componentId: string };

export interface SlideCanvasProps {
  slide: Slide;
  theme: SlideTheme;
  editable?: boolean;
  present?: boolean;
  thumbnail?: boolean;
  textStyle?: SlideTextStyle;
  selectedBlockId?: string | null;
  selectedBlockIds?: string[];
  slideCount?: number;
  onSelectBlock?: (id: string | null) => void;
  onSelectionChange?: (ids: string[], primary: string | null) => void;
  onChangeContent?: (id: string, content: TextRun[]) => void;
  onChangeFrame?: (id: string, frame: BlockFrame) => void;
  onChangeFrames?: (frames: Record<string, BlockFrame>) => void;
  onCreateBlock?: (kind: CanvasBlockKind, frame: BlockFrame) => void;
  onDeleteBlock?: (id: string) => void;
  onInsertAfter?: (id: string, frame: BlockFrame) => void;
  onMoveBlockToSlide?: (id: string, slide: number, frame: BlockFrame) => void;
  onRequestAsset?: (blockId: string, property: string) => void;
}

type DragMode = 'move' | 'resize' | 'rotate';

interface Drag {
  mode: DragMode;
  grabbed: string;
  start: Record<string, BlockFrame>;
  pointer: { x: number; y: number };
  rect: DOMRect;
  started: boolean;
  lastAngle: number;
  turned: number;
  latest?: Record<string, BlockFrame>;
}

interface Marquee {
  from: { x: number; y: number };
  to: { x: number; y: number };
  additive: boolean;
}

const percentPoint = (rect: DOMRect, clientX: number, clientY: number) => ({ x: ((clientX - rect.left) / rect.width) * 100, y: ((clientY - rect.top) / rect.height) * 100 });

export function SlideCanvas(props: SlideCanvasProps) {
  const { slide, theme, editable = false, present = false, thumbnail = false } = props;
  const slideRef = useRef<HTMLDivElement>(null);
  const [live, setLive] = useState<Record<string, BlockFrame> | null>(null);
  const [marquee, setMarquee] = useState<Marquee | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const frameRequest = useRef<number | null>(null);
  const dragCleanup = useRef<(() => void) | null>(null);

  useEffect(() => ensureCanvasStyles(), []);
  useEffect(
    () => () => {
      if (frameRequest.current !== null) cancelAnimationFrame(frameRequest.current);
      dragCleanup.current?.();
    },
    [],
  );

  const template = themeTemplateStyle(theme);
  const placed = useMemo(() => placeEntries(slide, template), [slide, template]);
  const order = useMemo(() => slide.entries.map((entry) => entry.id), [slide]);
  const selectedIds = props.selectedBlockIds ?? (props.selectedBlockId ? [props.selectedBlockId] : []);
  const primary = props.selectedBlockId ?? null;
  const current: Selection = { primary, ids: selectedIds };

  const select = (next: Selection) => {
    props.onSelectionChange?.(next.ids, next.primary);
    props.onSelectBlock?.(next.primary);
  };

  const showLive = (frames: Record<string, BlockFrame>) => {
    if (frameRequest.current !== null) cancelAnimationFrame(frameRequest.current);
    frameRequest.current = requestAnimationFrame(() => {
      frameRequest.current = null;
      setLive(frames);
    });
  };

  function startDrag(event: ReactPointerEvent, mode: DragMode, id: string) {
    if (event.button !== 0 || !slideRef.current) return;
    event.preventDefault();
    event.stopPropagation();
    const ids = mode === 'resize' || !selectedIds.includes(id) ? [id] : selectedIds;
    if (!selectedIds.includes(id)) select({ primary: id, ids: [id] });
    const start = Object.fromEntries(placed.filter((p) => ids.includes(p.entry.id)).map((p) => [p.entry.id, p.frame]));
    const rect = slideRef.current.getBoundingClientRect();
    const grabbedFrame = start[id];
    const centre = { x: rect.left + ((grabbedFrame.x + grabbedFrame.width / 2) / 100) * rect.width, y: rect.top + ((grabbedFrame.y + (grabbedFrame.height ?? 10) / 2) / 100) * rect.height };
    const drag: Drag = { mode, grabbed: id, start, pointer: { x: event.clientX, y: event.clientY }, rect, started: false, lastAngle: pointerAngle(centre, { x: event.clientX, y: event.clientY }), turned: 0 };

    const onMove = (move: PointerEvent) => {
      const px = move.clientX - drag.pointer.x;
      const py = move.clientY - drag.pointer.y;
      if (!drag.started && Math.hypot(px, py) < DRAG_THRESHOLD_PX) return;
      drag.started = true;
      const delta = { dx: (px / rect.width) * 100, dy: (py / rect.height) * 100 };
      if (mode === 'move') {
        if (Object.keys(start).length === 1 && props.onMoveBlockToSlide) {
          const hop = slideHop(move.clientY, rect.top, rect.bottom, slide.index, props.slideCount ?? slide.index);
          if (hop) {
            finish();
            const moved = moveFrames(start, { dx: delta.dx, dy: 0 })[id];
            props.onMoveBlockToSlide(id, hop.slide, { ...moved, y: hop.y });
            return;
          }
        }
        drag.latest = moveFrames(start, delta);
      } else if (mode === 'resize') {
        drag.latest = { [id]: resizeFrame(start[id], delta) };
      } else {
        const angle = pointerAngle(centre, { x: move.clientX, y: move.clientY });
        drag.turned += angleStep(drag.lastAngle, angle);
        drag.lastAngle = angle;
        drag.latest = rotateFrames(start, rotationTurn(start[id].rotation ?? 0, drag.turned, move.shiftKey));
      }
      showLive(drag.latest);
    };
    const finish = () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', finish);
      dragCleanup.current = null;
      if (frameRequest.current !== null) cancelAnimationFrame(frameRequest.current);
      frameRequest.current = null;
      setLive(null);
    };
    const onUp = () => {
      const frames = drag.started ? drag.latest : undefined;
      finish();
      if (!frames) return;
      if (props.onChangeFrames) props.onChangeFrames(frames);
      else for (const [blockId, frame] of Object.entries(frames)) props.onChangeFrame?.(blockId, frame);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', finish);
    dragCleanup.current = finish;
  }

  function onSlidePointerDown(event: ReactPointerEvent<HTMLDivElement>) {
    if (!editable || event.button !== 0 || !slideRef.current) return;
    setMenu(null);
    const rect = slideRef.current.getBoundingClientRect();
    const from = percentPoint(rect, event.clientX, event.clientY);
    const additive = event.metaKey || event.ctrlKey || event.shiftKey;
    let box: Marquee = { from, to: from, additive };
    setMarquee(box);
    const onMove = (move: PointerEvent) => {
      box = { ...box, to: percentPoint(rect, move.clientX, move.clientY) };
      setMarquee(box);
    };
    const onUp = () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      dragCleanup.current = null;
      setMarquee(null);
      select(selectByMarquee(placed, rectFromPoints(box.from, box.to), current, box.additive));
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    dragCleanup.current = () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
    };
  }

  function onBlockPointerDown(event: ReactPointerEvent, id: string) {
    if (!editable || event.button !== 0) return;
    event.stopPropagation();
    setMenu(null);
    select(selectByClick(order, current, id, { toggle: event.metaKey || event.ctrlKey, range: event.shiftKey }));
  }

  const pointFromEvent = (event: { clientX: number; clientY: number }) => percentPoint(slideRef.current!.getBoundingClientRect(), event.clientX, event.clientY);

  function onDoubleClick(event: MouseEvent<HTMLDivElement>) {
    if (!editable || event.target !== event.currentTarget || !slideRef.current) return;
    props.onCreateBlock?.('text', textAtPointer(pointFromEvent(event), slide.entries.length));
  }

  function onDragOver(event: DragEvent<HTMLDivElement>) {
    if (editable && event.dataTransfer.types.includes(COMPONENT_DRAG_TYPE)) event.preventDefault();
  }

  function onDrop(event: DragEvent<HTMLDivElement>) {
    const componentId = event.dataTransfer.getData(COMPONENT_DRAG_TYPE);
    if (!editable || !componentId || !slideRef.current) return;
    event.preventDefault();
    props.onCreateBlock?.({ componentId }, componentAtPointer(pointFromEvent(event), slide.entries.length));
  }

  function onContextMenu(event: MouseEvent<HTMLDivElement>) {
    if (!editable || !slideRef.current) return;
    event.preventDefault();
    const rect = slideRef.current.getBoundingClientRect();
    setMenu({ x: event.clientX - rect.left, y: event.clientY - rect.top });
  }

  const selectedPlaced = placed.find((p) => p.entry.id === primary);
  const menuItems = contextMenuItems(selectedPlaced?.entry.block);
  function onMenuItem(item: MenuItem) {
    setMenu(null);
    if (item === 'Eliminar') {
      if (primary) props.onDeleteBlock?.(primary);
      select({ primary: null, ids: [] });
      return;
    }
    const kind: CanvasBlockKind = item === 'Texto' ? 'text' : item === 'Imagen' ? 'image' : 'table';
    props.onCreateBlock?.(kind, menuInsertFrame(selectedPlaced?.frame, slide.entries.length));
  }

  const background = backgroundCss(slide.background, slide.assets);
  const slideStyle = { ...slideVariables(theme, slide.background), background } as CSSProperties;
  const marqueeRect: Rect | null = marquee ? rectFromPoints(marquee.from, marquee.to) : null;

  const body = (
    <div
      ref={slideRef}
      className="nuvra-slide"
      style={slideStyle}
      data-layout={slide.layout}
      data-template={template}
      data-editable={editable}
      data-thumbnail={thumbnail}
      onPointerDown={onSlidePointerDown}
      onDoubleClick={onDoubleClick}
      onDragOver={onDragOver}
      onDrop={onDrop}
      onContextMenu={onContextMenu}
    >
      <div className="nuvra-slide-backdrop" aria-hidden="true">
        <span className="nuvra-backdrop-grid" />
        <span className="nuvra-backdrop-shape-1" />
        <span className="nuvra-backdrop-shape-2" />
        <span className="nuvra-backdrop-shape-3" />
        <span className="nuvra-backdrop-rule" />
      </div>
      {placed.map(({ entry, role, frame }, position) => {
        const shown = live?.[entry.id] ?? frame;
        const selected = selectedIds.includes(entry.id);
        // The workspace's default text style is for text; a table draws in
        // the theme's body colour at the slide's body size unless it has its own.
        const text = blockTextStyle(entry.block, role, entry.block.type === 'table' ? TABLE_TEXT : props.textStyle);
        const style: CSSProperties = {
          left: `${shown.x}%`,
          top: `${shown.y}%`,
          width: `${shown.width}%`,
          height: shown.height !== undefined ? `${shown.height}%` : undefined,
          zIndex: selected ? 100000 : (shown.zIndex ?? 0),
          transform: shown.rotation ? `rotate(${shown.rotation}deg)` : undefined,
          fontFamily: text.fontFamily,
          fontSize: text.fontSize,
          color: text.color,
          textAlign: text.textAlign as CSSProperties['textAlign'],
          lineHeight: text.lineHeight,
          fontWeight: text.fontWeight,
        };
        return (
          <div key={entry.id} className="nuvra-slide-block" style={style} data-block-id={entry.id} data-role={role} data-selected={selected} data-z-index={shown.zIndex ?? 0} onPointerDown={(event) => onBlockPointerDown(event, entry.id)}>
            <SlideBlockContent
              block={entry.block}
              role={role}
              editable={editable}
              clip={text.clip}
              assets={slide.assets}
              variant={thumbnail ? 'static' : 'animated'}
              position={position}
              onChangeContent={(content) => props.onChangeContent?.(entry.id, content)}
              onRequestAsset={props.onRequestAsset ? (property) => props.onRequestAsset!(entry.id, property) : undefined}
            />
            {editable && selected && entry.id === (primary ?? selectedIds[0]) && (
              <div className="nuvra-block-chrome">
                <button type="button" className="nuvra-handle-move" title="Mover bloque" aria-label="Mover bloque" onPointerDown={(event) => startDrag(event, 'move', entry.id)}>
                  ✥
                </button>
                <button type="button" className="nuvra-handle-rotate" title="Rotar bloque" aria-label="Rotar bloque" onPointerDown={(event) => startDrag(event, 'rotate', entry.id)}>
                  ↻
                </button>
                <button
                  type="button"
                  className="nuvra-handle-delete"
                  title="Eliminar bloque"
                  aria-label="Eliminar bloque"
                  onPointerDown={(event) => event.stopPropagation()}
                  onClick={() => {
                    props.onDeleteBlock?.(entry.id);
                    select({ primary: null, ids: [] });
                  }}
                >
                  ×
                </button>
                <button
                  type="button"
                  className="nuvra-handle-insert"
                  title="Insertar bloque"
                  aria-label="Insertar bloque"
                  onPointerDown={(event) => event.stopPropagation()}
                  onClick={() => {
                    const under = textUnder(frame);
                    if (props.onInsertAfter) props.onInsertAfter(entry.id, under);
                    else props.onCreateBlock?.('text', under);
                  }}
                >
                  +
                </button>
                <button type="button" className="nuvra-handle-resize" title="Redimensionar bloque" aria-label="Redimensionar bloque" onPointerDown={(event) => startDrag(event, 'resize', entry.id)}>
                  ⇲
                </button>
              </div>
            )}
          </div>
        );
      })}
      {marqueeRect && <div className="nuvra-marquee" style={{ left: `${marqueeRect.x}%`, top: `${marqueeRect.y}%`, width: `${marqueeRect.width}%`, height: `${marqueeRect.height}%` }} />}
      {menu && (
        <div className="nuvra-radial-menu" role="menu" style={{ left: menu.x, top: menu.y }} onPointerDown={(event) => event.stopPropagation()}>
          {menuItems.map((item, i) => {
            const angle = (i / menuItems.length) * 2 * Math.PI - Math.PI / 2;
            const radius = (240 - 62) / 2;
            return (
              <button key={item} type="button" role="menuitem" style={{ left: 120 - 31 + radius * Math.cos(angle), top: 120 - 31 + radius * Math.sin(angle) }} onClick={() => onMenuItem(item)}>
                {item}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
  return thumbnail ? body : <SlideMotionScope always={present}>{body}</SlideMotionScope>;
}
