// The document editor: one continuous editing sheet over drawn pages, with
// running header and footer editing, slash and context menus, and the page
// flow reporting pages, boundaries and drawings to the workspace.
import type { Editor } from '@tiptap/core';
import { AddMarkStep, RemoveMarkStep, type Step } from '@tiptap/pm/transform';
import type { Selection, Transaction } from '@tiptap/pm/state';
import { EditorContent, useEditor, type UseEditorOptions } from '@tiptap/react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { layoutConfig } from '../../document/pageGeometry';
import { markOpen } from '../../document/openMarks';
import type { ResolvedDrawings } from '../../document/printHtml';
import type { DocumentLayout, EditorNode } from '../../document/types';
import { DrawingLayer, useDrawingLayerRegistry } from '../imageView/drawingLayers';
import { IMAGE_POS_MIME } from '../imageView/ImageNodeView';
import { withImageViews } from '../imageView/imageViewExtensions';
import { editorContent, editorExtensions } from '../schema';
import { isEntrySlice, isUnfolding, stateForEntry, wholeChildCount, wholeHTML } from '../extensions/unfolding';
import { menuContext, menuEntries, runMenuEntry, runWriterAction, WRITER_ACTIONS, type MenuContext, type MenuEnvironment, type SubMenu, type WriterRequest, type WriterResult } from './contextMenu';
import { caretLineColumn, documentCounts, paragraphCount } from './documentCounts';
import { currentPage, textCounts, type TextCounts } from './editorStats';
import { pageOutsideCaret } from './pageView';
import { createPageFlowEngine, type FlowResult, type PageFlowEngine } from './flowEngine';
import { opensSlashMenu, runSlashCommand, slashMenuEntries, SLASH_MENU_LABEL } from './slashMenu';
import {
  CHROME_EDITOR,
  chromeEditorTop,
  chromeTextChange,
  CLOSE_CHROME_LABEL,
  EMPTY_CHROME_TEXT,
  flowMetrics,
  isLargeDocument,
  pageChrome,
  PAGE_GAP,
  rulerScales,
  surfaceProps,
  type ChromeTarget,
  type RulerSegment,
  type ContentKind,
  type ViewMode,
} from './surfaceModel';
import './surface.css';

export interface EditorStatistics extends TextCounts {
  line: number;
  column: number;
  page: number;
  paragraphs: number;
  selection: { words: number; characters: number } | null;
  // The page count is not known yet (a long document still being laid out).
  pagesPending?: boolean;
  // Nor the words, characters, lines and paragraphs.
  countsPending?: boolean;
}

export interface PagedEditorProps {
  // Initial content; remount (key) to load another document.
  content: EditorNode;
  title: string;
  layout: DocumentLayout;
  viewMode: ViewMode;
  showRulers: boolean;
  chromeTarget: ChromeTarget;
  contentKind: ContentKind;
  // The HTML is read only when asked for: writing a long document out costs more than the key.
  onDirty?: (structural: boolean, html: () => string) => void;
  onPageCountChange?: (count: number) => void;
  onPageBoundariesChange?: (positions: number[]) => void;
  onDrawingsChange?: (drawings: ResolvedDrawings) => void;
  onLayoutChange?: (layout: Partial<DocumentLayout>) => void;
  onChromeTargetChange?: (target: ChromeTarget) => void;
  onEditorReady?: (editor: Editor | null) => void;
  // Every flow result, with what the pass measured.
  onFlow?: (result: FlowResult) => void;
  onAssistantStatus?: (text: string) => void;
  onStatistics?: (stats: EditorStatistics) => void;
  vaultPassages?: (text: string) => Promise<string[]>;
  runWriter?: (request: WriterRequest) => Promise<WriterResult>;
  menuEnvironment?: MenuEnvironment;
}

const FLOW_MARKS = new Set(['bold', 'italic']);

const markOnly = (steps: readonly Step[]) => steps.length > 0 && steps.every((s) => s instanceof AddMarkStep || s instanceof RemoveMarkStep);

// Marks that change text metrics move the flow; colours and links do not.
function needsFlow(tr: Transaction): boolean {
  if (!markOnly(tr.steps)) return true;
  return tr.steps.some((s) => {
    const mark = (s as AddMarkStep | RemoveMarkStep).mark;
    if (FLOW_MARKS.has(mark.type.name)) return true;
    return mark.type.name === 'textStyle' && (!!mark.attrs.fontFamily || !!mark.attrs.fontSize);
  });
}

interface MenuState {
  x: number;
  y: number;
  context: MenuContext;
  sub: SubMenu;
  selection: Selection;
  hasText: boolean;
}

// Saving a tab rebuilds its layout object with the same figures: the same
// object is kept then, so a parked or shown editor does not redo its page flow.
function useSameLayout(layout: DocumentLayout): DocumentLayout {
  const kept = useRef({ layout, key: JSON.stringify(layout) });
  if (layout !== kept.current.layout) {
    const key = JSON.stringify(layout);
    if (key !== kept.current.key) kept.current = { layout, key };
  }
  return kept.current.layout;
}

export function PagedEditor(props: PagedEditorProps) {
  const { contentKind, chromeTarget, viewMode } = props;
  const layout = useSameLayout(props.layout);
  const callbacks = useRef(props);
  callbacks.current = props;
  const surface = useRef<HTMLDivElement>(null);
  const [pageCount, setPageCount] = useState(1);
  const [drawings, setDrawings] = useState<ResolvedDrawings>({ drawings: {}, pages: [] });
  const [large, setLarge] = useState(() => isLargeDocument(contentKind, editorContent(props.content).content?.length ?? 0));
  const [slash, setSlash] = useState<{ x: number; y: number } | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const engine = useRef<PageFlowEngine | null>(null);
  const writerBusy = useRef(false);
  const timers = useRef<{ counts?: number; paragraphs?: number }>({});
  const counts = useRef({ text: textCounts(''), paragraphs: 0 });
  // The document each count was made for, and whether the last figures went unreported (the tab parked).
  const counted = useRef<{ text?: unknown; paragraphs?: unknown; unreported: boolean }>({ unreported: true });
  const config = useMemo(() => layoutConfig(layout), [layout]);

  const created = useRef(false);
  if (!created.current) markOpen('editor');
  // Made once: the editor library compares the options on every render and
  // sets new ones on the editor (its view updated and its extensions built
  // again) when any differs. Everything in them reads the latest through refs.
  const [options] = useState<UseEditorOptions>(() => ({
    extensions: withImageViews(editorExtensions()),
    // The document itself goes in once the view is mounted (below).
    content: null,

    immediatelyRender: true,
    shouldRerenderOnTransaction: false,
    editorProps: {
      attributes: { class: 'nuvra-editor-content nuvra-page-content', 'data-testid': 'paged-editor-surface', 'data-cursor': 'text', dir: 'ltr', spellcheck: 'true' },
      handleDOMEvents: {
        beforeinput: (_view, event) => {
          const kind = (event as InputEvent).inputType ?? '';
          if (kind.startsWith('delete')) engine.current?.captureViewport(true);
          else if (kind.startsWith('insert') || kind.startsWith('format')) engine.current?.captureViewport(false);
          return false;
        },
      },
      handleKeyDown: (view, event) => {
        if (event.key === 'Backspace' || event.key === 'Delete') engine.current?.captureViewport(true);
        if (!view.editable || !opensSlashMenu(event)) return false;
        const c = view.coordsAtPos(view.state.selection.from);
        const box = surface.current?.getBoundingClientRect();
        setSlash({ x: c.left - (box?.left ?? 0), y: c.bottom - (box?.top ?? 0) + 8 });
        return true;
      },
      handleDrop: (view, event) => {
        const raw = event.dataTransfer?.getData(IMAGE_POS_MIME);
        if (!raw) return false;
        const to = view.posAtCoords({ left: event.clientX, top: event.clientY })?.pos;
        const from = Number(raw);
        if (to === undefined || !Number.isInteger(from)) return false;
        event.preventDefault();
        edRef.current?.commands.moveImageToPos(from, to);
        return true;
      },
    },
    onUpdate: ({ editor: e, transaction }) => {
      // A slice of the document entering is no edit; the page flow and the
      // counts wait for the last one.
      if (isEntrySlice(transaction)) return;
      const onDirty = callbacks.current.onDirty;
      if (onDirty) onDirty(!markOnly(transaction.steps), () => wholeHTML(e));
      const nowLarge = isLargeDocument(callbacks.current.contentKind, wholeChildCount(e.state));
      setLarge(nowLarge);
      if (needsFlow(transaction)) engine.current?.request('document-transaction', transaction);
      scheduleCounts(e, markOnly(transaction.steps));
    },
    // A typed key moves the selection too: its figures wait for the counts
    // after the pause.
    onSelectionUpdate: ({ editor: e, transaction }) => {
      if (!transaction.docChanged) reportStats(e);
    },
  }));
  const editor = useEditor(options);
  if (!created.current && editor) {
    created.current = true;
    markOpen('editor-created');
  }
  const edRef = useRef<Editor | null>(editor);
  edRef.current = editor;

  // Mounting the view sets its node views, which draws its whole document
  // again: the document is handed to it after that, and drawn once. A long
  // one is handed over its first blocks, the others entering after.
  const loaded = useRef<Editor | null>(null);
  useLayoutEffect(() => {
    if (!editor || editor.isDestroyed || loaded.current === editor) return;
    loaded.current = editor;
    const view = editor.view;
    view.updateState(stateForEntry(editorContent(props.content), view.state));
    pagesPending.current = isUnfolding(view.state);
    countsPending.current = pagesPending.current;
    setCountPending(pagesPending.current);
    markOpen('editor-loaded');
  }, [editor]);

  const reportStats = useCallback(
    (e: Editor) => {
      const cb = callbacks.current.onStatistics;
      if (e.isDestroyed) return;
      counted.current.unreported = !cb;
      if (!cb) return;
      const { from, to, empty } = e.state.selection;
      const { line, column } = caretLineColumn(e.state.doc, from);
      let page = 1;
      try {
        const caret = e.view.coordsAtPos(from);
        const box = surface.current?.getBoundingClientRect();
        const style = surface.current ? getComputedStyle(surface.current) : null;
        const css = (name: string) => parseFloat(style?.getPropertyValue(name) ?? '');
        if (largeRef.current) {
          // One sheet without gaps, counted in pages of text as the flow counts
          // them; a line belongs to the page its foot is on, as the last line
          // makes the last page.
          const text = e.view.dom.getBoundingClientRect();
          page = currentPage(caret.bottom - 0.5, text.top, css('--content-height'), 0, pageCountRef.current);
        } else {
          page = currentPage(caret.top, box?.top ?? 0, css('--page-height'), css('--page-gap'), pageCountRef.current);
        }
        const outside = surface.current ? pageOutsideCaret(surface.current, caret, largeRef.current, pageCountRef.current) : null;
        viewShown.current = outside !== null;
        page = outside ?? page;
      } catch {
        // Coordinates are unavailable while the view is detached.
      }
      const sel = empty ? null : textCounts(e.state.doc.textBetween(from, to, '\n'));
      reported.current = { ...counts.current.text, paragraphs: counts.current.paragraphs, line, column, page, selection: sel ? { words: sel.words, characters: sel.characters } : null, pagesPending: pagesPending.current, countsPending: countsPending.current };
      cb(reported.current);
    },
    [],
  );
  const reported = useRef<EditorStatistics | null>(null);
  // Until the first flow of a document entered slice by slice, and until its first counts.
  const pagesPending = useRef(false);
  const countsPending = useRef(false);
  const countsKnown = () => {
    if (counted.current.text !== undefined && counted.current.paragraphs !== undefined) countsPending.current = false;
  };
  const [countPending, setCountPending] = useState(false);
  // Whether the page reported is the view's (the caret out of it).
  const viewShown = useRef(false);

  // The indicator follows the view as it scrolls, once a frame, except while
  // the caret is in view: then it shows the caret's page (typing scrolls the
  // view too, and a page read at the view's top would make the two take
  // turns). Both ways of reporting keep to that rule, so whichever comes
  // last gives the same page.
  useEffect(() => {
    let frame = 0;
    const update = () => {
      frame = 0;
      const cb = callbacks.current.onStatistics;
      const el = surface.current;
      const last = reported.current;
      const e = edRef.current;
      if (!cb || !el?.isConnected || !last || !e || e.isDestroyed) return;
      let page: number | null = null;
      try {
        page = pageOutsideCaret(el, e.view.coordsAtPos(e.state.selection.from), largeRef.current, pageCountRef.current);
      } catch {
        // Coordinates are unavailable while the view is detached.
      }
      if (page === null) {
        // The caret came back into view: its page again.
        if (viewShown.current) reportStats(e);
        return;
      }
      viewShown.current = true;
      if (page === last.page) return;
      reported.current = { ...last, page };
      cb(reported.current);
    };
    const onScroll = (event: Event) => {
      const el = surface.current;
      if (!el || (event.target instanceof Element && !event.target.contains(el))) return;
      if (!frame) frame = requestAnimationFrame(update);
    };
    document.addEventListener('scroll', onScroll, { capture: true, passive: true });
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener('scroll', onScroll, { capture: true });
    };
  }, [reportStats]);
  const pageCountRef = useRef(1);
  pageCountRef.current = pageCount;
  const largeRef = useRef(large);
  largeRef.current = large;

  const scheduleCounts = (e: Editor, marksOnly: boolean) => {
    // A document still being laid out is counted after its first flow; its
    // caret and pending page count are reported meanwhile.
    if (pagesPending.current) return reportStats(e);
    clearTimeout(timers.current.counts);
    timers.current.counts = window.setTimeout(() => {
      if (e.isDestroyed) return;
      const first = counted.current.text === undefined;
      counts.current.text = documentCounts(e.state.doc);
      if (first) markOpen('counts');
      counted.current.text = e.state.doc;
      countsKnown();
      reportStats(e);
    }, 120);
    if (marksOnly) return;
    clearTimeout(timers.current.paragraphs);
    timers.current.paragraphs = window.setTimeout(() => {
      if (e.isDestroyed) return;
      counts.current.paragraphs = paragraphCount(e.state.doc);
      counted.current.paragraphs = e.state.doc;
      countsKnown();
      reportStats(e);
    }, 180);
  };

  useEffect(() => {
    // The editor library lets go of an editor whose component has not run its
    // effects a timer tick after it was made (a slow first render) and sends
    // a new one: until then nobody gets the one without a view.
    if (editor?.isDestroyed) return;
    markOpen('editor-ready');
    callbacks.current.onEditorReady?.(editor);
    const t = timers.current;
    return () => {
      clearTimeout(t.counts);
      clearTimeout(t.paragraphs);
      callbacks.current.onEditorReady?.(null);
    };
  }, [editor]);

  // A document just opened shows its counts without waiting for the first
  // edit. A tab that becomes the active one again keeps the counts of its
  // unchanged text (the shell shows the figures it last reported), and
  // reports only what it counted while parked.
  const reportsStatistics = !!props.onStatistics;
  // Before paint: figures counted while parked show with the tab.
  useLayoutEffect(() => {
    if (!editor || editor.isDestroyed || !reportsStatistics) return;
    const doc = editor.state.doc;
    if (counted.current.text !== doc || counted.current.paragraphs !== doc) scheduleCounts(editor, false);
    else if (counted.current.unreported) reportStats(editor);
  }, [editor, reportsStatistics]);

  // The page flow follows the content kind, the large mode and the layout.
  const metrics = useMemo(() => flowMetrics(layout), [layout]);
  useEffect(() => {
    if (!editor || editor.isDestroyed) return;
    let lastCount = 1;
    let lastDrawings = '';
    const flow = createPageFlowEngine(editor, {
      contentKind,
      large,
      metrics,
      onFlow: (result) => {
        const wasPending = pagesPending.current;
        pagesPending.current = false;
        if (wasPending) {
          setCountPending(false);
          markOpen('page-count');
          scheduleCounts(editor, false);
        }
        if (result.pageCount !== lastCount || wasPending) {
          lastCount = result.pageCount;
          callbacks.current.onPageCountChange?.(result.pageCount);
          // The caret's page was clamped to the old count.
          pageCountRef.current = result.pageCount;
          reportStats(editor);
        }
        setPageCount(result.pageCount);
        callbacks.current.onPageBoundariesChange?.(result.boundaries.map((b) => b.pos));
        callbacks.current.onFlow?.(result);
      },
      onDrawings: (d) => {
        // The surface re-renders only when the placement changed.
        const key = JSON.stringify(d);
        if (key !== lastDrawings) {
          lastDrawings = key;
          setDrawings(d);
        }
        callbacks.current.onDrawingsChange?.(d);
      },
    });
    engine.current = flow;
    return () => {
      flow.destroy();
      engine.current = null;
    };
  }, [editor]);
  useEffect(() => {
    engine.current?.clearCache();
    engine.current?.updateOptions({ contentKind, large, metrics });
  }, [contentKind, large, metrics]);

  const layersRoot = useRef<HTMLDivElement>(null);
  useDrawingLayerRegistry(editor, layersRoot, drawings.drawings);

  // Slash menu and context menu close on Escape.
  useEffect(() => {
    if (!slash && !menu) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      setSlash(null);
      setMenu(null);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [slash, menu]);

  const openMenu = (e: React.MouseEvent) => {
    if (!editor) return;
    const target = e.target as HTMLElement;
    if (!editor.view.dom.contains(target) && !target.closest('[data-drawing-portal]')) return;
    e.preventDefault();
    const imageEl = target.closest('[data-layout-object="image"],[data-drawing-portal]');
    if (imageEl) {
      const id = imageEl.getAttribute('data-object-id');
      editor.state.doc.descendants((node, pos) => {
        const oid = String(node.attrs.objectId ?? '').trim() || `pos-${pos}`;
        if ((node.type.name === 'image' || node.type.name === 'inlineImage') && oid === id) {
          editor.commands.setNodeSelection(pos);
          return false;
        }
      });
    }
    const box = surface.current!.getBoundingClientRect();
    const sel = editor.state.selection;
    setMenu({ x: e.clientX - box.left, y: e.clientY - box.top, context: menuContext(editor.state), sub: null, selection: sel, hasText: !sel.empty && !!editor.state.doc.textBetween(sel.from, sel.to).trim() });
  };

  const runEntry = async (id: string) => {
    if (!editor || !menu) return;
    if (id === 'back') return setMenu({ ...menu, sub: null });
    if (editor.state.doc.eq(menu.selection.$from.doc)) editor.view.dispatch(editor.state.tr.setSelection(menu.selection));
    const writer = WRITER_ACTIONS.find((a) => a.id === id);
    if (writer) {
      setMenu(null);
      if (writerBusy.current) return;
      writerBusy.current = true;
      const remembered = menu.selection.empty ? null : { from: menu.selection.from, to: menu.selection.to };
      try {
        await runWriterAction({
          editor,
          remembered,
          kind: writer.kind,
          title: props.title,
          mode: contentKind,
          request: props.runWriter ?? (async () => ({ applied: false, reason: 'sin detalle' })),
          passages: props.vaultPassages,
          feedback: (text) => callbacks.current.onAssistantStatus?.(text),
        });
      } finally {
        writerBusy.current = false;
      }
      return;
    }
    const env: MenuEnvironment = props.menuEnvironment ?? {
      clipboard: typeof navigator !== 'undefined' ? navigator.clipboard : undefined,
      prompt: (message, value) => window.prompt(message, value),
    };
    const sub = await runMenuEntry(editor, id, env);
    setMenu(sub ? { ...menu, sub } : null);
  };

  const { attributes, variables } = surfaceProps(layout, { pageCount, contentKind, large, chromeTarget: large ? null : chromeTarget });
  // The text's least height follows the page count. It is set on the text
  // itself and does not pass down (surface.css): passed down from the
  // surface, a new page would style the whole text again.
  const { '--content-min-height': contentMinHeight, ...surfaceVariables } = variables;
  useLayoutEffect(() => {
    if (editor && !editor.isDestroyed) (editor.view.dom as HTMLElement).style.setProperty('--content-min-height', contentMinHeight);
  }, [editor, contentMinHeight]);
  const note = contentKind === 'note';
  const pagesShown = note ? 1 : large ? 1 : pageCount;
  const { showRulers } = props;
  // The workspace draws the editor again on every status change: the parts
  // with an element per page are made again only when the pages change.
  const rulers = useMemo(() => {
    if (!showRulers) return null;
    const scales = rulerScales(layout, pagesShown, contentKind);
    return (
      <>
        <div className="nuvra-ruler-corner" aria-hidden="true" />
        <Ruler side="top" segments={[scales.top]} />
        <Ruler side="left" segments={scales.left} />
      </>
    );
  }, [showRulers, layout, pagesShown, contentKind]);
  const pageStack = useMemo(() => {
    const chrome = !large && !note ? pageChrome(layout, pageCount, chromeTarget) : [];
    return (
      <div className="nuvra-page-stack" aria-hidden="true">
        {Array.from({ length: pagesShown }, (_, i) => {
          const c = chrome[i];
          const text = (part: 'header' | 'footer') => {
            const t = c?.[part];
            if (!t) return null;
            return (
              <div className={`nuvra-page-${part}`} data-active={t.active ? 'true' : undefined} data-empty={t.empty ? 'true' : undefined}>
                {t.text}
              </div>
            );
          };
          return (
            <div className="nuvra-page" key={i} data-page-index={i + 1}>
              {text('header')}
              <div className="nuvra-page-content-guide" />
              {text('footer')}
            </div>
          );
        })}
      </div>
    );
  }, [large, note, layout, pageCount, chromeTarget, pagesShown]);
  const layers = useMemo(() => {
    if (large) return null;
    const pageMetrics = { pageHeight: config.page.height, pageGap: PAGE_GAP, pageWidth: config.page.width, margins: config.margins };
    return { back: <DrawingLayer tier="back" pageCount={pageCount} metrics={pageMetrics} />, front: <DrawingLayer tier="front" pageCount={pageCount} metrics={pageMetrics} /> };
  }, [large, config, pageCount]);

  return (
    <div
      ref={surface}
      className="nuvra-paged-surface"
      {...attributes}
      data-show-rulers={props.showRulers ? 'true' : 'false'}
      data-page-count-pending={countPending ? 'true' : undefined}
      style={surfaceVariables as CSSProperties}
      onContextMenu={openMenu}
      onMouseDown={(e) => {
        if (e.button === 0 && e.ctrlKey) openMenu(e);
        else if (menu && !(e.target as HTMLElement).closest('.nuvra-context-menu')) setMenu(null);
        if (slash && !(e.target as HTMLElement).closest('.nuvra-slash-menu')) setSlash(null);
      }}
    >
      {rulers}
      {pageStack}
      <div ref={layersRoot} className="nuvra-drawing-layers">
        {layers?.back}
        <div className="nuvra-page-sheet">
          <EditorContent editor={editor} />
        </div>
        {layers?.front}
      </div>
      {chromeTarget && !large && !note && (
        <ChromeEditor
          key={chromeTarget}
          target={chromeTarget}
          top={chromeEditorTop(chromeTarget, config)}
          value={(chromeTarget === 'header' ? layout.headerText : layout.footerText) ?? ''}
          onText={(text) => callbacks.current.onLayoutChange?.(chromeTextChange(chromeTarget, text))}
          onTarget={(t) => callbacks.current.onChromeTargetChange?.(t)}
        />
      )}
      {slash && editor && (
        <div className="nuvra-slash-menu" role="menu" aria-label={SLASH_MENU_LABEL} style={{ left: slash.x, top: slash.y }}>
          {slashMenuEntries(viewMode).map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="menuitem"
              data-command={entry.id}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => {
                setSlash(null);
                runSlashCommand(editor, entry.id);
              }}
            >
              <strong>{entry.label}</strong>
              <small>{entry.description}</small>
            </button>
          ))}
        </div>
      )}
      {menu && (
        <div className="nuvra-context-menu" role="menu" style={{ left: menu.x, top: menu.y, width: 220 }}>
          {menuEntries(menu.context, menu.sub, menu.hasText).map((entry) => (
            <button key={entry.id} type="button" role="menuitem" data-entry={entry.id} onMouseDown={(e) => e.preventDefault()} onClick={() => void runEntry(entry.id)}>
              {entry.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

// Marks every quarter centimetre, numbered each centimetre away from the
// margin; the margins are the shaded ends of each segment.
function Ruler({ side, segments }: { side: 'top' | 'left'; segments: RulerSegment[] }) {
  const along = side === 'top' ? 'left' : 'top';
  const size = side === 'top' ? 'width' : 'height';
  return (
    <div className={`nuvra-ruler nuvra-ruler-${side}`} aria-hidden="true" data-ruler={side}>
      {segments.map((segment, i) => (
        <div key={i} className="nuvra-ruler-segment" style={{ [along]: segment.offset, [size]: segment.length }}>
          <div className="nuvra-ruler-margin" data-ruler-margin="start" style={{ [along]: 0, [size]: segment.marginStart }} />
          <div className="nuvra-ruler-margin" data-ruler-margin="end" style={{ [along]: segment.length - segment.marginEnd, [size]: segment.marginEnd }} />
          {segment.ticks.map((tick) => (
            <span key={tick.at} className="nuvra-ruler-tick" data-size={tick.size} style={{ [along]: tick.at }}>
              {tick.label ? <span className="nuvra-ruler-label">{tick.label}</span> : null}
            </span>
          ))}
        </div>
      ))}
    </div>
  );
}

interface ChromeEditorProps {
  target: 'header' | 'footer';
  top: number;
  value: string;
  onText: (text: string) => void;
  onTarget: (target: ChromeTarget) => void;
}

// The running header or footer edited in place over the first page.
function ChromeEditor({ target, top, value, onText, onTarget }: ChromeEditorProps) {
  const spec = CHROME_EDITOR[target];
  const [text, setText] = useState(value);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onTarget(null);
    const onDown = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node)) onTarget(null);
    };
    window.addEventListener('keydown', onKey);
    // From the next tick on, so the press that opened the box does not close it.
    const t = setTimeout(() => document.addEventListener('pointerdown', onDown, true), 0);
    return () => {
      clearTimeout(t);
      window.removeEventListener('keydown', onKey);
      document.removeEventListener('pointerdown', onDown, true);
    };
  }, [onTarget]);
  return (
    <div ref={box} className={`nuvra-chrome-editor nuvra-chrome-editor-${target}`} style={{ top }}>
      <label htmlFor={spec.id}>{spec.label}</label>
      <input
        id={spec.id}
        type="text"
        value={text}
        placeholder={EMPTY_CHROME_TEXT}
        spellCheck={false}
        autoFocus
        onChange={(e) => {
          setText(e.target.value);
          onText(e.target.value);
        }}
      />
      <div className="nuvra-chrome-bar">
        <button type="button" onClick={() => onTarget(spec.other)}>
          {spec.switchLabel}
        </button>
        <button type="button" aria-label={CLOSE_CHROME_LABEL} title={CLOSE_CHROME_LABEL} onClick={() => onTarget(null)}>
          ×
        </button>
      </div>
    </div>
  );
}

