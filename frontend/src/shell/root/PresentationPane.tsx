// The slide side of the presentation and split views: the navigator dock,
// the selected slide's canvas, the pane's own buttons and the insert dock
// (component inspector or element palette).
import { useEffect, useRef, useState } from 'react';
import type { NativeDocument } from '../../document/types';
import { ComponentInspector, InsertPalette } from '../../slides/canvas/ComponentPropertiesPanel';
import { SlideCanvas, type CanvasBlockKind } from '../../slides/canvas/SlideCanvas';
import { SlideNavigator } from '../../slides/canvas/SlideNavigator';
import type { SlideTextStyle } from '../../slides/canvas/slideLook';
import { selectionAfterDelete, selectionAfterMove } from '../../slides/canvas/navigatorModel';
import { themeTemplateStyle, TRANSITIONS, type BlockFrame, type TransitionId } from '../../slides/presentationState';
import type { PresentationEditing } from '../../slides/ribbons/usePresentationEditing';
import {
  deleteBlock,
  deleteSlide,
  insertNewBlock,
  nextFreeBlockId,
  moveBlockToSlide,
  moveSlide,
  setBlockContent,
  setBlockFrame,
  setBlockFrames,
  setComponentAnimation,
  setComponentProps,
  setSlideTransition,
} from '../../slides/slideModel';
import { isTypingTarget, layerFrames, nudgeFrames, type LayerMove } from './slideCommands';

export interface PresentationPaneProps {
  editing: PresentationEditing;
  textStyle: SlideTextStyle;
  // Fit the slide into the pane (the presentation view) rather than its width.
  fit: boolean;
  onChange(change: (document: NativeDocument) => NativeDocument): void;
  onPresent(index: number): void;
  // Offered while the document is not a presentation yet.
  onConvert?: () => void;
}

const SLIDE_RATIO = 16 / 9;

// The largest 16:9 box inside the stage.
function useFittedWidth(fit: boolean) {
  const stage = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState<number | null>(null);
  useEffect(() => {
    const element = stage.current;
    if (!fit || !element || typeof ResizeObserver === 'undefined') {
      setWidth(null);
      return;
    }
    const measure = () => {
      const style = getComputedStyle(element);
      const w = element.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      const h = element.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
      if (w > 0 && h > 0) setWidth(Math.floor(Math.min(w, h * SLIDE_RATIO)));
    };
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    measure();
    return () => observer.disconnect();
  }, [fit]);
  return { stage, width };
}

const LAYER_BUTTONS: { move: LayerMove; label: string }[] = [
  { move: 'front', label: 'Enviar hasta arriba' },
  { move: 'up', label: 'Subir una capa' },
  { move: 'down', label: 'Bajar una capa' },
  { move: 'back', label: 'Enviar al fondo' },
];

export function PresentationPane({ editing, textStyle, fit, onChange, onPresent, onConvert }: PresentationPaneProps) {
  const { state } = editing;
  const { slides, slide, selectedIndex: index, primaryId: primary, selectedIds, deckTheme: theme } = state;
  const [navigatorShown, setNavigatorShown] = useState(true);
  const [insertShown, setInsertShown] = useState(true);
  const { stage, width } = useFittedWidth(fit);
  const number = index + 1;
  const template = themeTemplateStyle(theme);

  const select = (slideIndex: number, blockIds: string[] = []) => editing.select({ slide: slideIndex, blockIds });
  const layer = (move: LayerMove) => {
    const frames = slide && primary ? layerFrames(slide, template, primary, move) : null;
    if (frames) onChange((doc) => setBlockFrames(doc, frames));
  };
  const create = (kind: CanvasBlockKind, frame: BlockFrame) => {
    if (kind === 'image') {
      editing.insert('image');
      return;
    }
    const id = nextFreeBlockId(editing.document);
    onChange((doc) => insertNewBlock(doc, number, typeof kind === 'string' ? { kind } : { kind: 'component', componentId: kind.componentId }, frame).document);
    select(index, [id]);
  };
  const addSlide = () => editing.insert('slide');

  return (
    <section
      className="nuvra-presentation-pane"
      data-presentation-pane="true"
      aria-label="Presentación"
      tabIndex={-1}
      onKeyDown={(event) => {
        if (isTypingTarget(event.target) || event.metaKey || event.ctrlKey || event.altKey) return;
        const frames = slide ? nudgeFrames(slide, template, selectedIds, event.key, event.shiftKey) : null;
        if (!frames) return;
        event.preventDefault();
        onChange((doc) => setBlockFrames(doc, frames));
      }}
      onPointerDown={(event) => {
        const target = event.target as HTMLElement;
        if (!target.closest('input, textarea, select, [contenteditable="true"]')) event.currentTarget.focus({ preventScroll: true });
      }}
    >
      <header className="nuvra-presentation-pane__header">
        <button type="button" aria-pressed={navigatorShown} title={navigatorShown ? 'Ocultar diapositivas' : 'Mostrar diapositivas'} onClick={() => setNavigatorShown(!navigatorShown)}>
          Diapositivas
        </button>
        <span className="nuvra-presentation-pane__editing">Editando</span>
        <span data-testid="slide-counter">{slides.length ? `Diapositiva ${number} de ${slides.length}` : ''}</span>
        <button type="button" onClick={addSlide}>
          Slide
        </button>
        <button type="button" onClick={() => editing.insert('image')}>
          Imagen
        </button>
        {primary
          ? LAYER_BUTTONS.map(({ move, label }) => (
              <button key={move} type="button" onClick={() => layer(move)}>
                {label}
              </button>
            ))
          : null}
        {slide ? (
          <select aria-label="Transición de la diapositiva" value={slide.transition} onChange={(event) => onChange((doc) => setSlideTransition(doc, number, event.target.value as TransitionId))}>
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
        {onConvert ? (
          <button type="button" onClick={onConvert}>
            Convertir en presentación
          </button>
        ) : null}
        <button type="button" aria-pressed={insertShown} title={insertShown ? 'Ocultar panel Insertar' : 'Mostrar panel Insertar'} onClick={() => setInsertShown(!insertShown)}>
          Insertar
        </button>
      </header>
      <div className="nuvra-presentation-pane__body">
        {navigatorShown ? (
          <SlideNavigator
            slides={slides}
            selectedIndex={index}
            theme={theme}
            onSelect={(at) => select(at)}
            onAdd={addSlide}
            onDelete={(at) => {
              if (slides.length <= 1) return;
              onChange((doc) => deleteSlide(doc, at + 1));
              select(selectionAfterDelete(at, slides.length));
            }}
            onMove={(from, to) => {
              onChange((doc) => moveSlide(doc, from + 1, to + 1));
              select(selectionAfterMove(index, from, to));
            }}
          />
        ) : null}
        <div className="nuvra-presentation-pane__stage" ref={stage}>
          {slide ? (
            <div className="nuvra-presentation-pane__slide" style={width ? { width, maxWidth: 'none' } : undefined}>
              <SlideCanvas
                slide={slide}
                theme={theme}
                editable
                textStyle={textStyle}
                slideCount={slides.length}
                selectedBlockId={primary}
                selectedBlockIds={selectedIds}
                onSelectBlock={(id) => select(index, id ? [id] : [])}
                onSelectionChange={(ids, next) => select(index, next ? [...ids.filter((id) => id !== next), next] : ids)}
                onChangeContent={(id, content) => onChange((doc) => setBlockContent(doc, id, content))}
                onChangeFrame={(id, frame) => onChange((doc) => setBlockFrame(doc, id, frame))}
                onChangeFrames={(frames) => onChange((doc) => setBlockFrames(doc, frames))}
                onCreateBlock={create}
                onInsertAfter={(_id, frame) => create('text', frame)}
                onDeleteBlock={(id) => onChange((doc) => deleteBlock(doc, id))}
                onMoveBlockToSlide={(id, to, frame) => {
                  onChange((doc) => moveBlockToSlide(doc, id, to, frame));
                  select(to - 1, [id]);
                }}
                onRequestAsset={editing.pickComponentAsset}
              />
            </div>
          ) : (
            <p>Esta presentación todavía no tiene diapositivas.</p>
          )}
        </div>
        {insertShown ? (
          <aside className="nuvra-presentation-pane__insert" aria-label="Panel Insertar">
            {state.selectedComponent ? (
              <ComponentInspector
                block={state.selectedComponent}
                onChangeProps={(props) => onChange((doc) => setComponentProps(doc, state.selectedComponent!.id, props))}
                onChangeAnimation={(animation) => onChange((doc) => setComponentAnimation(doc, state.selectedComponent!.id, animation))}
                onBack={() => select(index)}
              />
            ) : (
              <>
                <p className="nuvra-presentation-pane__insert-lead">Elementos de slide</p>
                <InsertPalette
                  onInsertBasic={(kind) => editing.insert(kind)}
                  onInsertComponent={(componentId) => editing.insertComponent(componentId)}
                />
              </>
            )}
          </aside>
        ) : null}
      </div>
    </section>
  );
}

