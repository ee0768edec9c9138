// The workspace screen of a PDF tab: pages, outline, zoom, highlights and
// notes. The tab owns the annotation value; this screen only proposes new ones.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { Theme } from '../ui/theme';
import {
  addHighlight,
  addNote,
  removeHighlight,
  removeNote,
  removeSelection,
  setNoteText,
  type PdfAnnotations,
  type PdfPoint,
  type PdfRect,
} from './annotations';
import { NoteEditor } from './NoteEditor';
import { PdfPage } from './PdfPage';
import type { OutlineEntry, PDFDocumentProxy } from './pdfEngine';
import type { PdfPayload } from './pdfTab';
import {
  ACTIVE_MARGIN_PX,
  base64ToBytes,
  clampPage,
  drawnRange,
  readerKeyAction,
  readerScale,
  readerTitle,
  stepZoom,
  toolHint,
  zoomPercent,
  type ReaderTool,
  type ZoomMode,
} from './readerView';
import './pdfReader.css';

export interface PdfReaderProps {
  payload: PdfPayload;
  annotations: PdfAnnotations;
  dirty: boolean;
  saveLabel: string;
  saveDisabled: boolean;
  theme: Theme;
  onAnnotationsChange(value: PdfAnnotations): void;
  onHome?(): void;
  onSave?(): void;
  onNewDocument?(): void;
  onOpen?(): void;
  onToggleTheme?(): void;
  // The file could not be read as a PDF; the detail is the engine's text.
  onOpenFailed?(detail: string): void;
}

interface Loaded {
  doc: PDFDocumentProxy;
  pageSize: { width: number; height: number };
}

const isTextField = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName));

export function PdfReader(props: PdfReaderProps) {
  const { payload, annotations, onAnnotationsChange } = props;
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [outline, setOutline] = useState<OutlineEntry[]>([]);
  const [outlineOpen, setOutlineOpen] = useState(false);
  const [zoomMode, setZoomMode] = useState<ZoomMode>('fit');
  const [zoom, setZoom] = useState(100);
  const [currentPage, setCurrentPage] = useState(1);
  const [pageField, setPageField] = useState<string | null>(null);
  const [active, setActive] = useState<ReadonlySet<number>>(new Set());
  const [tool, setTool] = useState<ReaderTool>('idle');
  const [selectedHighlightId, setSelectedHighlightId] = useState<string | null>(null);
  const [selectedNoteId, setSelectedNoteId] = useState<string | null>(null);
  const [editingNoteId, setEditingNoteId] = useState<string | null>(null);
  const [areaWidth, setAreaWidth] = useState(0);
  const scroller = useRef<HTMLDivElement | null>(null);
  const frames = useRef(new Map<number, HTMLDivElement>());
  const failed = useRef(props.onOpenFailed);
  failed.current = props.onOpenFailed;

  // A new payload starts from a clean view; leaving destroys the document.
  useEffect(() => {
    setLoaded(null);
    setError(null);
    setOutline([]);
    setOutlineOpen(false);
    setActive(new Set());
    setCurrentPage(1);
    setTool('idle');
    setSelectedHighlightId(null);
    setSelectedNoteId(null);
    setEditingNoteId(null);
    if (!payload.data) {
      setError('El PDF vino vacío.');
      failed.current?.('El PDF vino vacío.');
      return;
    }
    let live = true;
    let destroy: (() => void) | null = null;
    (async () => {
      const engine = await import('./pdfEngine');
      if (!live) return;
      const task = engine.openPdfDocument(base64ToBytes(payload.data));
      destroy = () => void task.destroy();
      const doc = await task.promise;
      const first = await doc.getPage(1);
      const { width, height } = first.getViewport({ scale: 1 });
      if (!live) return;
      setLoaded({ doc, pageSize: { width, height } });
      engine
        .readOutline(doc)
        .then((entries) => live && setOutline(entries))
        .catch(() => undefined);
    })().catch((err: unknown) => {
      if (!live) return;
      const detail = err instanceof Error && err.message ? err.message : 'No se pudo abrir el PDF.';
      setError(detail);
      failed.current?.(detail);
    });
    return () => {
      live = false;
      destroy?.();
    };
  }, [payload.path, payload.data]);

  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => {
      const style = getComputedStyle(el);
      setAreaWidth(el.clientWidth - parseFloat(style.paddingLeft || '0') - parseFloat(style.paddingRight || '0'));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [loaded]);

  const pageCount = loaded?.doc.numPages ?? 0;
  const scale = loaded ? readerScale(zoomMode, zoom, areaWidth, loaded.pageSize.width) : 1;

  // Visible pages; the current page is the last one that came into view.
  useEffect(() => {
    const root = scroller.current;
    if (!loaded || !root) return;
    const observer = new IntersectionObserver(
      (entries) => {
        let latest: number | null = null;
        setActive((previous) => {
          const next = new Set(previous);
          for (const entry of entries) {
            const index = Number((entry.target as HTMLElement).dataset.pageIndex);
            if (entry.isIntersecting) {
              next.add(index);
              latest = index;
            } else next.delete(index);
          }
          return next;
        });
        if (latest !== null) setCurrentPage(latest + 1);
      },
      { root, rootMargin: `${ACTIVE_MARGIN_PX}px 0px ${ACTIVE_MARGIN_PX}px 0px` },
    );
    frames.current.forEach((el) => observer.observe(el));
    return () => observer.disconnect();
  }, [loaded, pageCount]);

  const frameRef = useCallback((index: number, el: HTMLDivElement | null) => {
    if (el) frames.current.set(index, el);
    else frames.current.delete(index);
  }, []);

  const goToPage = useCallback(
    (page: number) => {
      if (!pageCount) return;
      const target = clampPage(page, pageCount);
      const frame = frames.current.get(target - 1);
      const root = scroller.current;
      if (frame && root) root.scrollTo({ top: frame.offsetTop - root.offsetTop });
      setCurrentPage(target);
    },
    [pageCount],
  );

  const chooseTool = (next: ReaderTool) => {
    setTool((current) => (current === next ? 'idle' : next));
    setSelectedHighlightId(null);
    setSelectedNoteId(null);
    setEditingNoteId(null);
  };

  const hasSelection = selectedHighlightId !== null || selectedNoteId !== null;
  const removeSelected = useCallback(() => {
    const next = removeSelection(annotations, { highlightId: selectedHighlightId, noteId: selectedNoteId });
    if (!next) return;
    onAnnotationsChange(next);
    if (next.highlights.length < annotations.highlights.length) setSelectedHighlightId(null);
    else {
      setSelectedNoteId(null);
      setEditingNoteId(null);
    }
  }, [annotations, onAnnotationsChange, selectedHighlightId, selectedNoteId]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = readerKeyAction(event.key, isTextField(event.target));
      if (!action) return;
      event.preventDefault();
      if (action === 'escape') {
        setTool('idle');
        setSelectedHighlightId(null);
        setSelectedNoteId(null);
        setEditingNoteId(null);
      } else if (action === 'toggleHighlight') chooseTool('highlight');
      else if (action === 'removeSelection') removeSelected();
      else if (action === 'next') goToPage(currentPage + 1);
      else goToPage(currentPage - 1);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [currentPage, goToPage, removeSelected]);

  const range = drawnRange(active, pageCount);
  const byPage = useMemo(() => {
    const map = new Map<number, { highlights: PdfAnnotations['highlights']; notes: PdfAnnotations['notes'] }>();
    const slot = (i: number) => map.get(i) ?? map.set(i, { highlights: [], notes: [] }).get(i)!;
    annotations.highlights.forEach((h) => slot(h.pageIndex).highlights.push(h));
    annotations.notes.forEach((n) => slot(n.pageIndex).notes.push(n));
    return map;
  }, [annotations]);
  const editingNote = editingNoteId ? annotations.notes.find((n) => n.id === editingNoteId) ?? null : null;

  const onHighlight = (pageIndex: number, rect: PdfRect) => onAnnotationsChange(addHighlight(annotations, pageIndex, rect).value);
  const onNote = (pageIndex: number, center: PdfPoint) => {
    const { value, note } = addNote(annotations, pageIndex, center);
    onAnnotationsChange(value);
    setSelectedNoteId(note.id);
    setEditingNoteId(note.id);
  };

  const percentShown = zoomPercent(zoomMode, zoom, scale);
  const zoomBy = (direction: 'in' | 'out') => {
    setZoom(stepZoom(zoomMode === 'fit' ? percentShown : zoom, direction));
    setZoomMode('manual');
  };

  return (
    <div className="nuvra-pdf-reader" data-theme={props.theme}>
      <PdfAppBar {...props} title={readerTitle(payload)} />
      <div className="nuvra-pdf-toolbar" role="toolbar">
        <div role="group" aria-label="Herramientas de lectura">
          <button
            type="button"
            aria-pressed={tool === 'highlight'}
            title="Resaltar (H): marca texto con un rectángulo"
            onClick={() => chooseTool('highlight')}
          >
            Resaltar
          </button>
          <button
            type="button"
            aria-pressed={tool === 'note'}
            title="Nota: haz clic en la página para añadir una anotación"
            onClick={() => chooseTool('note')}
          >
            Nota
          </button>
          {hasSelection ? (
            <button type="button" title="Quitar el resaltado o la nota seleccionada" aria-label="Quitar el resaltado o la nota seleccionada" onClick={removeSelected}>
              Quitar
            </button>
          ) : null}
          {outline.length ? (
            <button type="button" aria-pressed={outlineOpen} title="Índice del documento" onClick={() => setOutlineOpen((o) => !o)}>
              Índice
            </button>
          ) : null}
        </div>
        <div role="group" aria-label="Paginación">
          <button type="button" title="Página anterior" aria-label="Página anterior" onClick={() => goToPage(currentPage - 1)} disabled={!pageCount}>
            ‹
          </button>
          <input
            className="nuvra-pdf-page-field"
            aria-label="Ir a la página"
            inputMode="numeric"
            value={pageField ?? String(currentPage)}
            onChange={(e) => setPageField(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') e.currentTarget.blur();
            }}
            onBlur={() => {
              const n = Number(pageField);
              if (pageField !== null && Number.isFinite(n)) goToPage(n);
              setPageField(null);
            }}
          />
          <span className="nuvra-pdf-page-count">{` / ${pageCount || '…'}`}</span>
          <button type="button" title="Página siguiente" aria-label="Página siguiente" onClick={() => goToPage(currentPage + 1)} disabled={!pageCount}>
            ›
          </button>
        </div>
        <div role="group" aria-label="Zoom">
          <button type="button" title="Alejar" aria-label="Alejar" onClick={() => zoomBy('out')}>
            −
          </button>
          <button
            type="button"
            className="nuvra-pdf-zoom-label"
            title={zoomMode === 'fit' ? 'Usar zoom manual' : 'Ajustar al ancho'}
            onClick={() => setZoomMode((m) => (m === 'fit' ? 'manual' : 'fit'))}
          >
            {percentShown}%
          </button>
          <button type="button" title="Acercar" aria-label="Acercar" onClick={() => zoomBy('in')}>
            +
          </button>
        </div>
      </div>
      {tool !== 'idle' ? <p className="nuvra-pdf-hint">{toolHint(tool)}</p> : null}
      <div className="nuvra-pdf-body">
        {outlineOpen && outline.length && loaded ? (
          <aside className="nuvra-pdf-outline" aria-label="Índice">
            <h2>Índice</h2>
            <OutlineList entries={outline} doc={loaded.doc} onGo={(index) => goToPage(index + 1)} />
          </aside>
        ) : null}
        <div className="nuvra-pdf-scroller" ref={scroller}>
          {error !== null ? (
            <div className="nuvra-pdf-error" role="alert">
              <h2>No se pudo abrir este PDF.</h2>
              <p>{error}</p>
              <button type="button" onClick={props.onHome}>
                Volver al inicio
              </button>
            </div>
          ) : !loaded ? (
            <p className="nuvra-pdf-loading">Abriendo PDF…</p>
          ) : (
            Array.from({ length: pageCount }, (_, index) => {
              const own = byPage.get(index);
              return (
                <PdfPage
                  key={index}
                  doc={loaded.doc}
                  index={index}
                  scale={scale}
                  fallbackSize={loaded.pageSize}
                  drawn={range !== null && index >= range.from && index <= range.to}
                  tool={tool}
                  highlights={own?.highlights ?? []}
                  notes={own?.notes ?? []}
                  selectedHighlightId={selectedHighlightId}
                  selectedNoteId={selectedNoteId}
                  frameRef={frameRef}
                  onHighlight={onHighlight}
                  onNote={onNote}
                  onSelectHighlight={(id) => {
                    setSelectedNoteId(null);
                    setEditingNoteId(null);
                    setSelectedHighlightId((current) => (current === id ? null : id));
                  }}
                  onRemoveHighlight={(id) => {
                    onAnnotationsChange(removeHighlight(annotations, id));
                    setSelectedHighlightId(null);
                  }}
                  onSelectNote={(id) => {
                    setSelectedHighlightId(null);
                    setSelectedNoteId(id);
                    setEditingNoteId(id);
                  }}
                >
                  {editingNote && editingNote.pageIndex === index ? (
                    <NoteEditor
                      note={editingNote}
                      onClose={() => setEditingNoteId(null)}
                      onSave={(text) => {
                        const next = setNoteText(annotations, editingNote.id, text);
                        if (next) onAnnotationsChange(next);
                        setEditingNoteId(null);
                      }}
                      onDelete={() => {
                        onAnnotationsChange(removeNote(annotations, editingNote.id));
                        setEditingNoteId(null);
                        setSelectedNoteId(null);
                      }}
                    />
                  ) : null}
                </PdfPage>
              );
            })
          )}
        </div>
      </div>
    </div>
  );
}

function OutlineList({ entries, doc, onGo }: { entries: OutlineEntry[]; doc: PDFDocumentProxy; onGo(index: number): void }) {
  return (
    <ul>
      {entries.map((entry, i) => (
        <li key={i}>
          <button
            type="button"
            onClick={async () => {
              const { resolveDestination } = await import('./pdfEngine');
              const index = await resolveDestination(doc, entry.dest);
              if (index !== null) onGo(index);
            }}
          >
            {entry.title || '(sin título)'}
          </button>
          {entry.items.length ? <OutlineList entries={entry.items} doc={doc} onGo={onGo} /> : null}
        </li>
      ))}
    </ul>
  );
}

function PdfAppBar(props: PdfReaderProps & { title: string }) {
  const stateText = props.dirty ? 'Cambios pendientes' : 'Guardado';
  return (
    <header className="nuvra-pdf-appbar">
      <button type="button" aria-label="Ir a inicio" onClick={props.onHome} disabled={!props.onHome}>
        Inicio
      </button>
      <div className="nuvra-pdf-identity">
        <span className="nuvra-pdf-brand">Nuvra</span>
        <span className="nuvra-pdf-kind">PDF</span>
      </div>
      <span className="nuvra-pdf-title" title={props.title}>
        {props.title}
      </span>
      <span className="nuvra-pdf-spacer" />
      <div role="group" aria-label="Archivo y vista">
        <button type="button" title="Nuevo documento (Ctrl+N)" aria-label="Nuevo documento" onClick={props.onNewDocument} disabled={!props.onNewDocument}>
          Nuevo
        </button>
        <button type="button" title="Abrir documento (Ctrl+O)" aria-label="Abrir documento" onClick={props.onOpen} disabled={!props.onOpen}>
          Abrir
        </button>
        <button type="button" title="Cambiar tema" aria-label="Cambiar tema" onClick={props.onToggleTheme} disabled={!props.onToggleTheme}>
          {props.theme === 'dark' ? '☾' : '☀'}
        </button>
      </div>
      <span className={`nuvra-pdf-save-state${props.dirty ? ' is-dirty' : ''}`} aria-live="polite">
        {stateText}
      </span>
      <button
        type="button"
        className="nuvra-pdf-save"
        title={props.saveLabel}
        aria-label={props.saveLabel}
        disabled={props.saveDisabled || !props.onSave}
        onClick={props.onSave}
      >
        Guardar
      </button>
    </header>
  );
}
