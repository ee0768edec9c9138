// The slide navigator: a virtualised list of thumbnails with add, delete
// and drag-to-reorder.
import { useEffect, useLayoutEffect, useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import type { SlideTheme } from '../presentationState';
import type { Slide } from '../slideModel';
import { ensureCanvasStyles } from './canvasStyles';
import { drawsThumbnail, dropPosition, ITEM_HEIGHT_PX, slideLabel, visibleRange } from './navigatorModel';
import { SlideCanvas } from './SlideCanvas';

export interface SlideNavigatorProps {
  slides: Slide[];
  selectedIndex: number;
  theme: SlideTheme;
  onSelect: (index: number) => void;
  onAdd: () => void;
  onDelete: (index: number) => void;
  onMove: (from: number, to: number) => void;
}

const DRAG_TYPE = 'application/x-nuvra-slide-index';

export function SlideNavigator({ slides, selectedIndex, theme, onSelect, onAdd, onDelete, onMove }: SlideNavigatorProps) {
  const listRef = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ scrollTop: 0, height: 600 });
  const dragging = useRef<number | null>(null);

  useEffect(() => ensureCanvasStyles(), []);
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const measure = () => setView({ scrollTop: list.scrollTop, height: list.clientHeight || 600 });
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(measure);
    observer?.observe(list);
    return () => observer?.disconnect();
  }, []);

  // Selecting scrolls the item into view.
  useEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const top = selectedIndex * ITEM_HEIGHT_PX;
    if (top < list.scrollTop) list.scrollTop = top;
    else if (top + ITEM_HEIGHT_PX > list.scrollTop + list.clientHeight) list.scrollTop = top + ITEM_HEIGHT_PX - list.clientHeight;
  }, [selectedIndex]);

  const { start, end } = visibleRange(view.scrollTop, view.height, slides.length);
  const onlyOne = slides.length <= 1;

  const onDrop = (event: DragEvent<HTMLDivElement>, over: number) => {
    const from = dragging.current ?? Number(event.dataTransfer.getData(DRAG_TYPE));
    dragging.current = null;
    if (!Number.isInteger(from)) return;
    event.preventDefault();
    const box = event.currentTarget.getBoundingClientRect();
    const to = dropPosition(from, over, event.clientY > box.top + box.height / 2);
    if (to !== undefined) onMove(from, to);
  };

  const items = [];
  for (let index = start; index < end; index++) {
    const slide = slides[index];
    const label = slideLabel(slide.title.map((run) => run.text ?? '').join(''), index);
    items.push(
      <div
        key={slide.id}
        className="nuvra-navigator-item"
        role="option"
        tabIndex={0}
        aria-selected={index === selectedIndex}
        style={{ top: index * ITEM_HEIGHT_PX }}
        draggable
        onClick={() => onSelect(index)}
        onKeyDown={(event: KeyboardEvent) => {
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            onSelect(index);
          }
        }}
        onDragStart={(event) => {
          dragging.current = index;
          event.dataTransfer.setData(DRAG_TYPE, String(index));
          event.dataTransfer.effectAllowed = 'move';
        }}
        onDragOver={(event) => event.preventDefault()}
        onDrop={(event) => onDrop(event, index)}
      >
        <span className="nuvra-navigator-number">{index + 1}</span>
        <div className="nuvra-navigator-thumb">
          {drawsThumbnail(index, selectedIndex, view.scrollTop, view.height) ? <SlideCanvas slide={slide} theme={theme} thumbnail /> : <div className="nuvra-navigator-thumb-empty" />}
        </div>
        <span className="nuvra-navigator-title">{label}</span>
        <button
          type="button"
          aria-label={`Eliminar diapositiva ${index + 1}`}
          title={onlyOne ? 'Debe existir al menos una diapositiva' : 'Eliminar diapositiva'}
          disabled={onlyOne}
          onClick={(event) => {
            event.stopPropagation();
            onDelete(index);
          }}
        >
          ×
        </button>
      </div>,
    );
  }

  return (
    <nav className="nuvra-navigator" aria-label="Presentación">
      <header>
        <h2>Diapositivas</h2>
        <button type="button" onClick={onAdd}>
          Nueva diapositiva
        </button>
      </header>
      <div ref={listRef} className="nuvra-navigator-list" role="listbox" aria-label="Diapositivas" onScroll={(event) => setView({ scrollTop: event.currentTarget.scrollTop, height: event.currentTarget.clientHeight || view.height })}>
        <div style={{ height: slides.length * ITEM_HEIGHT_PX, position: 'relative' }}>{items}</div>
      </div>
    </nav>
  );
}
