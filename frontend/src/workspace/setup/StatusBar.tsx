// The status bar under the document editor.
import { pageIndicator, selectionSummary, statusTooltip, ZOOM_MAX, ZOOM_MIN } from './preferences';
import './setup.css';

export interface DocumentStatistics {
  words: number;
  characters: number;
  lines: number;
  pages: number;
}

export interface StatusBarProps {
  status: string;
  backendReady: boolean;
  savedPath: string;
  statistics: DocumentStatistics;
  zoom: number;
  onZoomIn: () => void;
  onZoomOut: () => void;
  onZoomReset: () => void;
  cursor: { line: number; column: number };
  currentPage: number;
  pageNumberStart: number;
  selection?: { words: number; characters: number } | null;
  paragraphs: number;
  // The page count is not known yet.
  pagesPending?: boolean;
  // Nor the counts (a long document still opening).
  countsPending?: boolean;
  onGoToPage: (page: number) => void;
}

export function StatusBar(props: StatusBarProps) {
  const page = pageIndicator(props.pageNumberStart, props.currentPage, props.statistics.pages, props.pagesPending);
  const known = (count: number) => (props.countsPending ? '…' : count);
  const { words, characters, lines } = props.statistics;
  return (
    <footer className="nuvra-status-bar" aria-label="Indicadores del documento">
      <span title={statusTooltip(props.savedPath, props.backendReady)} data-testid="status-line" role="status">
        <span className="nuvra-status-dot" data-ready={props.backendReady ? 'true' : 'false'} />
        {props.status}
      </span>
      <button type="button" title={page.title} onClick={() => props.onGoToPage(props.currentPage)}>
        {page.label}
      </button>
      <span title="Posición del cursor">
        Lín {props.cursor.line}, Col {props.cursor.column}
      </span>
      <span>Palabras {known(words)}</span>
      <span>Caracteres {known(characters)}</span>
      <span>Líneas {known(lines)}</span>
      <span>Párr {known(props.paragraphs)}</span>
      {props.selection && props.selection.characters > 0 && <span>{selectionSummary(props.selection.words, props.selection.characters)}</span>}
      <span className="nuvra-status-zoom" role="group" aria-label="Zoom">
        <button type="button" aria-label="Reducir zoom" disabled={props.zoom <= ZOOM_MIN} onClick={props.onZoomOut}>
          −
        </button>
        <button type="button" aria-label="Restablecer zoom al 100%" onClick={props.onZoomReset}>
          {Math.round(props.zoom * 100)}%
        </button>
        <button type="button" aria-label="Aumentar zoom" disabled={props.zoom >= ZOOM_MAX} onClick={props.onZoomIn}>
          +
        </button>
      </span>
    </footer>
  );
}
