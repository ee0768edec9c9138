// The slide side of the presentation and split views: navigator, the
// selected slide's canvas and the pane's own buttons.
import { useMemo, useState } from 'react';
import type { NativeDocument } from '../../document/types';
import { SlideCanvas, type CanvasBlockKind } from '../../slides/canvas/SlideCanvas';
import { SlideNavigator } from '../../slides/canvas/SlideNavigator';
import type { SlideTextStyle } from '../../slides/canvas/slideLook';
import {
  createSlideAfter,
  deleteBlock,
  deleteSlide,
  deriveSlides,
  effectiveTheme,
  insertNewBlock,
  moveBlockToSlide,
  moveSlide,
  readPresentationState,
  setBlockContent,
  setBlockFrame,
  setBlockFrames,
  setSlideTransition,
} from '../../slides/slideModel';
import { TRANSITIONS, type TransitionId } from '../../slides/presentationState';
import { isTypingTarget, layerFrames, nudgeFrames, type LayerMove } from './slideCommands';
import type { SlideSelection } from './shellState';

export interface PresentationPaneProps {
  document: NativeDocument;
  selection: SlideSelection;
  textStyle: SlideTextStyle;
  onSelectionChange(selection: SlideSelection): void;
  onChange(change: (document: NativeDocument) => NativeDocument): void;
  onPresent(index: number): void;
}

export function PresentationPane({ document, selection, textStyle, onSelectionChange, onChange, onPresent }: PresentationPaneProps) {
  const slides = useMemo(() => deriveSlides(document), [document]);
  const theme = useMemo(() => effectiveTheme(readPresentationState(document)), [document]);
  const [navigatorShown, setNavigatorShown] = useState(true);
  const index = Math.min(Math.max(0, selection.slide), Math.max(0, slides.length - 1));
  const slide = slides[index];
  const number = index + 1;
  const primary = selection.blockIds[selection.blockIds.length - 1] ?? null;
  const layer = (move: LayerMove) => {
    const frames = slide && primary ? layerFrames(slide, primary, move) : null;
    if (frames) onChange((doc) => setBlockFrames(doc, frames));
  };
  const select = (next: number) => onSelectionChange({ slide: next, blockIds: [] });
  const create = (kind: CanvasBlockKind, frame: Parameters<typeof setBlockFrame>[2]) => {
    if (typeof kind !== 'string' || kind === 'image') return;
    onChange((doc) => insertNewBlock(doc, number, { kind }, frame ?? undefined).document);
  };

  return (
    <section
      className="nuvra-presentation-pane"
      data-presentation-pane="true"
      aria-label="Presentación"
      tabIndex={-1}
      onKeyDown={(event) => {
        if (isTypingTarget(event.target) || event.metaKey || event.ctrlKey || event.altKey) return;
        const frames = slide ? nudgeFrames(slide, selection.blockIds, event.key, event.shiftKey) : null;
        if (!frames) return;
        event.preventDefault();
        onChange((doc) => setBlockFrames(doc, frames));
      }}
      onPointerDown={(event) => {
        const target = event.target as HTMLElement;
        if (!target.closest('input, textarea, select, [contenteditable="true"]')) event.currentTarget.focus();
      }}
    >
      <header className="nuvra-presentation-pane__header">
        <button type="button" aria-pressed={navigatorShown} title={navigatorShown ? 'Ocultar diapositivas' : 'Mostrar diapositivas'} onClick={() => setNavigatorShown(!navigatorShown)}>
          Diapositivas
        </button>
        <span>Editando</span>
        <span>{slides.length ? `Diapositiva ${number} de ${slides.length}` : ''}</span>
        <button type="button" onClick={() => onChange((doc) => createSlideAfter(doc, number))}>
          Slide
        </button>
        {primary ? (
          <>
            <button type="button" onClick={() => layer('front')}>
              Enviar hasta arriba
            </button>
            <button type="button" onClick={() => layer('up')}>
              Subir una capa
            </button>
            <button type="button" onClick={() => layer('down')}>
              Bajar una capa
            </button>
            <button type="button" onClick={() => layer('back')}>
              Enviar al fondo
            </button>
          </>
        ) : null}
        {slide ? (
          <select
            aria-label="Transición de la diapositiva"
            value={slide.transition}
            onChange={(event) => onChange((doc) => setSlideTransition(doc, number, event.target.value as TransitionId))}
          >
            {TRANSITIONS.map((transition) => (
              <option key={transition.id} value={transition.id}>
                {transition.label}
              </option>
            ))}
          </select>
        ) : null}
        <button type="button" disabled={slides.length === 0} onClick={() => onPresent(index)}>
          Presentar
        </button>
      </header>
      <div className="nuvra-presentation-pane__body">
        {navigatorShown ? (
          <SlideNavigator
            slides={slides}
            selectedIndex={index}
            theme={theme}
            onSelect={select}
            onAdd={() => onChange((doc) => createSlideAfter(doc, number))}
            onDelete={(at) => onChange((doc) => deleteSlide(doc, at + 1))}
            onMove={(from, to) => onChange((doc) => moveSlide(doc, from + 1, to + 1))}
          />
        ) : null}
        <div className="nuvra-presentation-pane__stage">
          {slide ? (
            <div className="nuvra-presentation-pane__slide">
            <SlideCanvas
              slide={slide}
              theme={theme}
              editable
              textStyle={textStyle}
              slideCount={slides.length}
              selectedBlockId={primary}
              selectedBlockIds={selection.blockIds}
              onSelectBlock={(id) => onSelectionChange({ slide: index, blockIds: id ? [id] : [] })}
              onSelectionChange={(ids, primary) => onSelectionChange({ slide: index, blockIds: primary ? [...ids.filter((id) => id !== primary), primary] : ids })}
              onChangeContent={(id, content) => onChange((doc) => setBlockContent(doc, id, content))}
              onChangeFrame={(id, frame) => onChange((doc) => setBlockFrame(doc, id, frame))}
              onChangeFrames={(frames) => onChange((doc) => setBlockFrames(doc, frames))}
              onCreateBlock={create}
              onDeleteBlock={(id) => onChange((doc) => deleteBlock(doc, id))}
              onMoveBlockToSlide={(id, to, frame) => onChange((doc) => moveBlockToSlide(doc, id, to, frame))}
            />
            </div>
          ) : (
            <p>Esta presentación todavía no tiene diapositivas.</p>
          )}
        </div>
      </div>
    </section>
  );
}
