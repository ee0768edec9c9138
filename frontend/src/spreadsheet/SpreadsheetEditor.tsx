// The workspace screen of a spreadsheet document: grid, formula bar, formatting,
// sheets, find, undo and export. Every change goes back to the workspace as a
// new native document, debounced.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ClipboardEvent, type KeyboardEvent, type MouseEvent as ReactMouseEvent } from 'react';
import type { NativeDocument } from '../document/types';
import { platform } from '../platform';
import type { PlatformAdapter } from '../platform/types';
import { ColorInput, ToolbarButton, ToolbarGroup, ToolbarSelect, WorkspaceAppBar, WorkspaceToolbar } from '../workspace/tabs';
import type { Theme } from '../ui/theme';
import { addressToPoint, normalizeSelection, pointToAddress } from './addresses';
import { createSpreadsheetCalculationWorker } from './calculationWorkerClient';
import type { SpreadsheetCalculationReply, SpreadsheetCalculationRequest } from './calculationWorkerHandler';
import {
  arrowsMoveReference,
  cellEditModeLabels,
  cycleEditMode,
  findFormulaReferences,
  isReferencePosition,
  moveReference,
  pointAtReference,
  startCellEdit,
  toggleAbsoluteAtCaret,
  typeInDraft,
  type CellEditState,
  type CellEditTarget,
} from './cellEditing';
import { moveActiveCell } from './cellNavigation';
import {
  activateSheet,
  addSheet,
  applyBorderPreset,
  applyStyleChange,
  borderLineLabels,
  borderPresetLabels,
  clearSelectionValues,
  parseClipboardText,
  pasteBlock,
  removeActiveSheet,
  renameSheet,
  selectionToClipboardText,
  stepMatch,
  writeCellValue,
  type BorderPreset,
  type SheetEdit,
} from './editorCommands';
import { applyHistorySide, historyEntryFor, pushHistory, type HistoryEntry } from './editorHistory';
import { documentForWorkbook } from './excelFormulas';
import {
  canvasCellThreshold,
  clampZoom,
  commitDelayMs,
  gridLayout,
  growSheetForView,
  pointAtPixel,
  scrollToCell,
  spreadsheetZoomStep,
  visibleRange,
  type Viewport,
} from './gridGeometry';
import { SpreadsheetGrid, type GridCellView } from './SpreadsheetGrid';
import { getActiveSheet, getCell, getResolvedCellBorders, getResolvedCellStyle, readSpreadsheetWorkbook, updateSheet, writeSpreadsheetWorkbook } from './workbookModel';
import type { SpreadsheetBorderLine, SpreadsheetCellStyle, SpreadsheetNumberFormat, SpreadsheetPoint, SpreadsheetSelection, SpreadsheetSheet, SpreadsheetWorkbook } from './workbookTypes';
import './spreadsheetEditor.css';

export const spreadsheetFindEvent = 'nuvra:spreadsheet-find';

export interface SpreadsheetEditorProps {
  document: NativeDocument;
  title: string;
  theme: Theme;
  dirty: boolean;
  saveLabel: string;
  saveDisabled?: boolean;
  onDocumentChange(document: NativeDocument): void;
  onHome?(): void;
  onNewDocument?(): void;
  onOpen?(): void;
  onSave?(): void;
  onToggleTheme?(): void;
  /** The backend's export calls; the page's adapter by default. */
  exports?: Pick<PlatformAdapter['exports'], 'exportNativeDocumentXlsx' | 'exportNativeDocumentCSV'>;
  /** Starts the calculation worker; the module worker by default. */
  createWorker?: () => Worker;
}

const origin: SpreadsheetSelection = { anchor: { row: 0, column: 0 }, focus: { row: 0, column: 0 } };
const fallbackView = { width: 960, height: 540 };
const defaultStatus = 'Cuadrícula dinámica · límite 200 000 filas × 2 000 columnas';
const numberFormatLabels: Record<SpreadsheetNumberFormat, string> = { general: 'General', number: 'Número', currency: 'Moneda', percent: 'Porcentaje' };

function countCells(sheet: SpreadsheetSheet, limit: number): number {
  let count = 0;
  for (const tile of Object.values(sheet.cells)) {
    count += Object.keys(tile).length;
    if (count >= limit) break;
  }
  return count;
}

function arrowSteps(key: string): [number, number] | undefined {
  switch (key) {
    case 'ArrowUp':
      return [-1, 0];
    case 'ArrowDown':
      return [1, 0];
    case 'ArrowLeft':
      return [0, -1];
    case 'ArrowRight':
      return [0, 1];
    default:
      return undefined;
  }
}

function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}

export function SpreadsheetEditor(props: SpreadsheetEditorProps) {
  const incoming = useMemo(() => readSpreadsheetWorkbook(props.document), [props.document]);
  const [workbook, setWorkbookState] = useState(incoming);
  const workbookRef = useRef(workbook);
  const documentRef = useRef(props.document);
  documentRef.current = props.document;
  const propsRef = useRef(props);
  propsRef.current = props;
  const [pending, setPending] = useState(false);
  const pendingRef = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const [selection, setSelection] = useState<SpreadsheetSelection>(origin);
  const selectionRef = useRef(selection);
  selectionRef.current = selection;
  const [edit, setEditState] = useState<CellEditState | null>(null);
  const editRef = useRef(edit);
  const setEdit = (next: CellEditState | null) => {
    editRef.current = next;
    setEditState(next);
  };
  const [history, setHistory] = useState<{ undo: HistoryEntry[]; redo: HistoryEntry[] }>({ undo: [], redo: [] });
  const historyRef = useRef(history);
  const [zoom, setZoom] = useState(1);
  const [view, setView] = useState<Viewport>({ scrollTop: 0, scrollLeft: 0, ...fallbackView });
  const [display, setDisplay] = useState<{ sheetId: string; values: Record<string, string> }>({ sheetId: '', values: {} });
  const [status, setStatus] = useState('');
  const [findOpen, setFindOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [matches, setMatches] = useState<SpreadsheetPoint[]>([]);
  const [matchIndex, setMatchIndex] = useState(-1);
  const [borderPreset, setBorderPreset] = useState<BorderPreset>('all');
  const [borderStyle, setBorderStyle] = useState<Exclude<SpreadsheetBorderLine['style'], 'none'>>('thin');
  const [borderColor, setBorderColor] = useState('#5f6368');
  const [renaming, setRenamingState] = useState<{ id: string; draft: string } | null>(null);
  const renamingRef = useRef(renaming);
  const setRenaming = (next: { id: string; draft: string } | null) => {
    renamingRef.current = next;
    setRenamingState(next);
  };
  const finishRename = (commit: boolean) => {
    const current = renamingRef.current;
    if (!current) return;
    setRenaming(null);
    if (commit) applyWorkbookChange(renameSheet(workbookRef.current, current.id, current.draft));
  };

  const viewport = useRef<HTMLDivElement>(null);
  const sizer = useRef<HTMLDivElement | null>(null);
  const cellInput = useRef<HTMLInputElement>(null);
  const formulaInput = useRef<HTMLInputElement>(null);
  const findInput = useRef<HTMLInputElement>(null);
  const worker = useRef<Worker | null>(null);
  const workerSheet = useRef<SpreadsheetSheet | null>(null);
  const evaluateId = useRef(0);
  const searchId = useRef(0);
  const drag = useRef<'selection' | 'reference' | null>(null);

  const sheet = getActiveSheet(workbook);
  const sheetRef = useRef(sheet);
  sheetRef.current = sheet;
  const layout = useMemo(() => gridLayout(sheet, zoom), [sheet.columnCount, sheet.rowCount, sheet.columnWidths, zoom]); // eslint-disable-line react-hooks/exhaustive-deps
  const range = visibleRange(layout, view);
  const renderer = useMemo(() => (countCells(sheet, canvasCellThreshold) >= canvasCellThreshold ? 'canvas' : 'dom'), [sheet.cells]); // eslint-disable-line react-hooks/exhaustive-deps

  const post = (message: SpreadsheetCalculationRequest) => worker.current?.postMessage(message);

  // ---- committing to the workspace ----

  const flush = useCallback((): NativeDocument => {
    clearTimeout(timer.current);
    timer.current = undefined;
    const document = writeSpreadsheetWorkbook(documentRef.current, workbookRef.current);
    if (pendingRef.current) {
      pendingRef.current = false;
      setPending(false);
      documentRef.current = document;
      propsRef.current.onDocumentChange(document);
    }
    return document;
  }, []);

  const storeWorkbook = (next: SpreadsheetWorkbook, markPending: boolean) => {
    workbookRef.current = next;
    setWorkbookState(next);
    if (!markPending) return;
    pendingRef.current = true;
    setPending(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(flush, commitDelayMs);
  };

  const applyWorkbookChange = (next: SpreadsheetWorkbook, recordHistory = true, addresses?: string[]) => {
    const before = workbookRef.current;
    if (next === before) return;
    if (recordHistory) {
      const entry = historyEntryFor(before, next, addresses);
      if (entry) {
        historyRef.current = { undo: pushHistory(historyRef.current.undo, entry), redo: [] };
        setHistory(historyRef.current);
      }
    }
    const oldSheet = getActiveSheet(before);
    const newSheet = getActiveSheet(next);
    const sameSize = oldSheet.rowCount === newSheet.rowCount && oldSheet.columnCount === newSheet.columnCount;
    if (addresses && oldSheet.id === newSheet.id && sameSize && workerSheet.current) {
      post({
        type: 'patch',
        sheetId: newSheet.id,
        changes: addresses.map((address) => {
          const point = addressToPoint(address);
          const cell = point ? getCell(newSheet, point) : undefined;
          return cell ? { address, cell } : { address };
        }),
      });
      workerSheet.current = newSheet;
    }
    storeWorkbook(next, true);
  };

  const editSheet = (change: (sheet: SpreadsheetSheet) => SheetEdit, recordHistory = true) => {
    const current = workbookRef.current;
    let addresses: string[] | undefined;
    const next = updateSheet(current, getActiveSheet(current).id, (s) => {
      const result = change(s);
      addresses = result.addresses;
      return result.sheet;
    });
    applyWorkbookChange(next, recordHistory, addresses);
  };

  // Adopt the document's workbook when it changes from outside and nothing local is pending.
  useEffect(() => {
    if (pendingRef.current || incoming === workbookRef.current) return;
    const previousSheetId = workbookRef.current.activeSheetId;
    workbookRef.current = incoming;
    setWorkbookState(incoming);
    if (incoming.activeSheetId !== previousSheetId) setSelection(origin);
  }, [incoming]);

  // ---- the calculation worker ----

  useEffect(() => {
    const created = (propsRef.current.createWorker ?? createSpreadsheetCalculationWorker)();
    worker.current = created;
    workerSheet.current = null;
    created.onmessage = (event: MessageEvent<SpreadsheetCalculationReply>) => {
      const reply = event.data;
      if (!reply || reply.sheetId !== sheetRef.current.id) return;
      if (reply.type === 'values') {
        if (reply.requestId === evaluateId.current) setDisplay({ sheetId: reply.sheetId, values: reply.values });
      } else if (reply.type === 'searchResults' && reply.requestId === searchId.current) {
        setMatches(reply.points);
      }
    };
    return () => {
      flush();
      created.terminate();
      if (worker.current === created) worker.current = null;
    };
  }, [flush]);

  useEffect(() => {
    if (workerSheet.current === sheet) return;
    post({ type: 'init', sheet });
    workerSheet.current = sheet;
  }, [sheet]);

  const rangeKey = `${range.startRow}:${range.endRow}:${range.startColumn}:${range.endColumn}`;
  useEffect(() => {
    const addresses: string[] = [];
    for (let row = range.startRow; row <= range.endRow; row++) {
      for (let column = range.startColumn; column <= range.endColumn; column++) addresses.push(pointToAddress({ row, column }));
    }
    evaluateId.current += 1;
    post({ type: 'evaluate', requestId: evaluateId.current, sheetId: sheet.id, addresses });
  }, [sheet, rangeKey]); // eslint-disable-line react-hooks/exhaustive-deps

  // Grow the sheet as the view nears its end; not an undoable change.
  useEffect(() => {
    const grown = growSheetForView(sheet, range);
    if (grown !== sheet) storeWorkbook(updateSheet(workbookRef.current, sheet.id, () => grown), false);
  }, [sheet, rangeKey]); // eslint-disable-line react-hooks/exhaustive-deps

  // ---- selection, scrolling and focus ----

  const measure = useCallback(() => {
    const element = viewport.current;
    if (!element) return;
    setView({
      scrollTop: element.scrollTop,
      scrollLeft: element.scrollLeft,
      width: element.clientWidth || fallbackView.width,
      height: element.clientHeight || fallbackView.height,
    });
  }, []);

  useLayoutEffect(() => {
    measure();
    const element = viewport.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => measure());
    observer.observe(element);
    return () => observer.disconnect();
  }, [measure]);

  const frame = useRef(0);
  const onScroll = () => {
    if (frame.current) return;
    const schedule = typeof requestAnimationFrame === 'function' ? requestAnimationFrame : (run: () => void) => setTimeout(run, 16) as unknown as number;
    frame.current = schedule(() => {
      frame.current = 0;
      measure();
    });
  };

  const scrollIntoView = (point: SpreadsheetPoint, centre = false) => {
    const element = viewport.current;
    if (!element) return;
    const current = { scrollTop: element.scrollTop, scrollLeft: element.scrollLeft, width: element.clientWidth || fallbackView.width, height: element.clientHeight || fallbackView.height };
    const target = scrollToCell(gridLayout(sheetRef.current, zoom), current, point, centre);
    if (target.top !== element.scrollTop || target.left !== element.scrollLeft) {
      element.scrollTop = target.top;
      element.scrollLeft = target.left;
      measure();
    }
  };

  const focusGrid = () => viewport.current?.focus({ preventScroll: true });

  const select = (next: SpreadsheetSelection, scroll = true) => {
    setSelection(next);
    selectionRef.current = next;
    if (scroll) scrollIntoView(next.focus);
  };

  // Reset the selection when the active sheet changes.
  const activeSheetId = sheet.id;
  const lastSheetId = useRef(activeSheetId);
  useEffect(() => {
    if (lastSheetId.current === activeSheetId) return;
    lastSheetId.current = activeSheetId;
    select(origin, false);
  }, [activeSheetId]); // eslint-disable-line react-hooks/exhaustive-deps

  // ---- editing ----

  const beginEdit = (point: SpreadsheetPoint, firstText: string | undefined, target: CellEditTarget) => {
    const value = getCell(sheetRef.current, point)?.value ?? '';
    setEdit(startCellEdit(point, value, firstText, target));
    select({ anchor: point, focus: point });
  };

  useLayoutEffect(() => {
    if (!edit) return;
    const input = edit.target === 'cell' ? cellInput.current : formulaInput.current;
    if (!input) return;
    if (document.activeElement !== input) input.focus({ preventScroll: true });
    if (input.selectionStart !== edit.caretStart || input.selectionEnd !== edit.caretEnd) input.setSelectionRange(edit.caretStart, edit.caretEnd);
  }, [edit]);

  const commitEdit = (move?: [number, number], refocus = true, selectAfter?: SpreadsheetSelection) => {
    const current = editRef.current;
    if (!current) return;
    setEdit(null);
    const before = workbookRef.current;
    let addresses: string[] = [];
    let target: SpreadsheetSelection = { anchor: current.origin, focus: current.origin };
    const next = updateSheet(before, getActiveSheet(before).id, (s) => {
      const written = writeCellValue(s, current.origin, current.draft);
      addresses = written.addresses ?? [];
      if (!move) return written.sheet;
      const moved = moveActiveCell(written.sheet, target, move[0], move[1]);
      target = moved.selection;
      return moved.sheet;
    });
    applyWorkbookChange(next, true, addresses);
    select(selectAfter ?? target);
    if (refocus) focusGrid();
  };

  const cancelEdit = () => {
    setEdit(null);
    focusGrid();
  };

  const onEditInputChange = (input: HTMLInputElement) => {
    const current = editRef.current;
    if (!current) return;
    setEdit(typeInDraft(current, input.value, input.selectionStart ?? input.value.length, input.selectionEnd ?? input.value.length));
  };

  const onEditInputSelect = (input: HTMLInputElement) => {
    const current = editRef.current;
    if (!current || input.value !== current.draft) return;
    const start = input.selectionStart ?? 0;
    const end = input.selectionEnd ?? 0;
    if (start !== current.caretStart || end !== current.caretEnd) setEdit({ ...current, caretStart: start, caretEnd: end });
  };

  const onEditInputKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const current = editRef.current;
    if (!current) return;
    const jump = event.metaKey || event.ctrlKey;
    if (event.key === 'Escape') {
      event.preventDefault();
      cancelEdit();
    } else if (event.key === 'Enter') {
      event.preventDefault();
      commitEdit([event.shiftKey ? -1 : 1, 0]);
    } else if (event.key === 'Tab') {
      event.preventDefault();
      commitEdit([0, event.shiftKey ? -1 : 1]);
    } else if (event.key === 'F2') {
      event.preventDefault();
      setEdit(cycleEditMode(current));
    } else if (event.key === 'F4') {
      event.preventDefault();
      setEdit(toggleAbsoluteAtCaret(current));
    } else {
      const steps = arrowSteps(event.key);
      if (!steps) return;
      if (arrowsMoveReference(current)) {
        event.preventDefault();
        const next = moveReference(current, sheetRef.current, steps[0], steps[1], event.shiftKey, jump);
        setEdit(next);
        if (next.activeReference) scrollIntoView(next.activeReference.focus);
      } else if (current.mode === 'enter') {
        event.preventDefault();
        commitEdit(steps);
      }
    }
  };

  const editInputProps = (target: CellEditTarget) => ({
    onChange: (event: { currentTarget: HTMLInputElement }) => {
      if (!editRef.current) beginEdit(selectionRef.current.anchor, undefined, target);
      onEditInputChange(event.currentTarget);
    },
    onSelect: (event: { currentTarget: HTMLInputElement }) => onEditInputSelect(event.currentTarget),
    onKeyDown: onEditInputKeyDown,
  });

  // ---- pointer ----

  const pointFromMouse = (event: { clientX: number; clientY: number }): SpreadsheetPoint | undefined => {
    const element = sizer.current;
    if (!element) return undefined;
    const rect = element.getBoundingClientRect();
    const x = event.clientX - rect.left;
    const y = event.clientY - rect.top;
    if (y < layout.rowHeight || x < layout.headerWidth) return undefined;
    return pointAtPixel(layout, x, y);
  };

  const pointingInFormula = (current: CellEditState) =>
    current.draft.startsWith('=') && (current.mode === 'point' || current.activeReference !== undefined || isReferencePosition(current.draft, current.caretStart));

  const onGridMouseDown = (event: ReactMouseEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const target = event.target as HTMLElement;
    if (target.closest('button, input')) return;
    const point = pointFromMouse(event);
    if (!point) return;
    const current = editRef.current;
    if (current) {
      if (pointingInFormula(current)) {
        event.preventDefault();
        const anchor = event.shiftKey && current.activeReference ? current.activeReference.anchor : point;
        setEdit(pointAtReference(current, anchor, point));
        drag.current = 'reference';
        return;
      }
      commitEdit(undefined, false, { anchor: point, focus: point });
      return;
    }
    event.preventDefault();
    focusGrid();
    select(event.shiftKey ? { anchor: selectionRef.current.anchor, focus: point } : { anchor: point, focus: point }, false);
    drag.current = 'selection';
  };

  useEffect(() => {
    const onMove = (event: MouseEvent) => {
      if (!drag.current || (event.buttons & 1) === 0) return;
      const point = pointFromMouse(event);
      if (!point) return;
      if (drag.current === 'selection') {
        const current = selectionRef.current;
        if (current.focus.row !== point.row || current.focus.column !== point.column) select({ anchor: current.anchor, focus: point }, false);
      } else {
        const current = editRef.current;
        const ref = current?.activeReference;
        if (current && ref && (ref.focus.row !== point.row || ref.focus.column !== point.column)) setEdit(pointAtReference(current, ref.anchor, point));
      }
    };
    const onUp = () => {
      drag.current = null;
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    return () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
  });

  const onGridDoubleClick = (event: ReactMouseEvent<HTMLDivElement>) => {
    if ((event.target as HTMLElement).closest('button, input')) return;
    const point = pointFromMouse(event);
    if (point && !editRef.current) beginEdit(point, undefined, 'cell');
  };

  // ---- history ----

  const undoOrRedo = (direction: 'undo' | 'redo') => {
    const stacks = historyRef.current;
    const from = direction === 'undo' ? stacks.undo : stacks.redo;
    const entry = from[from.length - 1];
    if (!entry) return;
    const rest = from.slice(0, -1);
    historyRef.current =
      direction === 'undo' ? { undo: rest, redo: pushHistory(stacks.redo, entry) } : { undo: pushHistory(stacks.undo, entry), redo: rest };
    setHistory(historyRef.current);
    const applied = applyHistorySide(workbookRef.current, entry, direction === 'undo' ? 'before' : 'after');
    applyWorkbookChange(applied.workbook, false, applied.addresses);
  };

  // ---- formatting ----

  const activeStyle = getResolvedCellStyle(sheet, selection.anchor);
  const changeStyle = (change: SpreadsheetCellStyle) => editSheet((s) => applyStyleChange(s, selectionRef.current, change));
  const toggleStyle = (field: 'bold' | 'italic' | 'underline') =>
    changeStyle({ [field]: !getResolvedCellStyle(sheetRef.current, selectionRef.current.anchor)[field] });
  const applyBorders = (preset: BorderPreset) =>
    editSheet((s) => ({ sheet: applyBorderPreset(s, selectionRef.current, preset, { style: borderStyle, color: borderColor }) }));

  // ---- find ----

  const openFind = useCallback(() => {
    setFindOpen(true);
    setTimeout(() => findInput.current?.focus(), 0);
  }, []);

  useEffect(() => {
    window.addEventListener(spreadsheetFindEvent, openFind);
    return () => window.removeEventListener(spreadsheetFindEvent, openFind);
  }, [openFind]);

  useEffect(() => {
    if (!findOpen) return;
    searchId.current += 1;
    post({ type: 'search', requestId: searchId.current, sheetId: sheet.id, query });
  }, [findOpen, query, workbook, sheet.id]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => setMatchIndex(-1), [query]);

  const goToMatch = (delta: number) => {
    const index = stepMatch(matchIndex, matches.length, delta);
    if (index < 0) return;
    setMatchIndex(index);
    const point = matches[index];
    select({ anchor: point, focus: point }, false);
    scrollIntoView(point, true);
    focusGrid();
  };

  const findCounter = !query.trim()
    ? 'Buscar en la hoja'
    : matches.length === 0
      ? 'Sin resultados'
      : `${Math.max(0, matchIndex) + 1} / ${matches.length}`;

  // ---- grid keys and clipboard ----

  const onGridKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget || editRef.current) return;
    const mod = event.metaKey || event.ctrlKey;
    const key = event.key.toLowerCase();
    if (mod && key === 'z') {
      event.preventDefault();
      undoOrRedo(event.shiftKey ? 'redo' : 'undo');
      return;
    }
    if (mod && key === 'y') {
      event.preventDefault();
      undoOrRedo('redo');
      return;
    }
    if (mod && key === 'f') {
      event.preventDefault();
      openFind();
      return;
    }
    if (mod && (key === 'b' || key === 'i' || key === 'u')) {
      event.preventDefault();
      toggleStyle(key === 'b' ? 'bold' : key === 'i' ? 'italic' : 'underline');
      return;
    }
    const steps = arrowSteps(event.key) ?? (event.key === 'Tab' ? [0, event.shiftKey ? -1 : 1] : event.key === 'Enter' ? [event.shiftKey ? -1 : 1, 0] : undefined);
    if (steps) {
      event.preventDefault();
      const arrow = event.key.startsWith('Arrow');
      const moved = moveActiveCell(sheetRef.current, selectionRef.current, steps[0], steps[1], arrow && event.shiftKey, arrow && mod);
      if (moved.sheet !== sheetRef.current) storeWorkbook(updateSheet(workbookRef.current, moved.sheet.id, () => moved.sheet), false);
      select(moved.selection);
      return;
    }
    if (event.key === 'F2') {
      event.preventDefault();
      beginEdit(selectionRef.current.anchor, undefined, 'cell');
      return;
    }
    if (event.key === 'Backspace' || event.key === 'Delete') {
      event.preventDefault();
      editSheet((s) => clearSelectionValues(s, selectionRef.current));
      return;
    }
    if (event.key.length === 1 && !event.metaKey && !event.ctrlKey && !event.altKey) {
      event.preventDefault();
      beginEdit(selectionRef.current.anchor, event.key, 'cell');
    }
  };

  const onCopy = (event: ClipboardEvent<HTMLDivElement>) => {
    if (editRef.current || event.target !== event.currentTarget) return;
    event.preventDefault();
    event.clipboardData.setData('text/plain', selectionToClipboardText(sheetRef.current, selectionRef.current));
  };

  const onPaste = (event: ClipboardEvent<HTMLDivElement>) => {
    if (editRef.current || event.target !== event.currentTarget) return;
    const text = event.clipboardData.getData('text/plain');
    if (!text) return;
    event.preventDefault();
    const at = normalizeSelection(selectionRef.current);
    editSheet((s) => pasteBlock(s, { row: at.startRow, column: at.startColumn }, parseClipboardText(text)));
  };

  // ---- export and workspace actions ----

  const exportAs = async (format: 'xlsx' | 'csv') => {
    const document = flush();
    const label = format.toUpperCase();
    setStatus(`Exportando ${label}…`);
    try {
      const adapter = propsRef.current.exports ?? platform.exports;
      const result =
        format === 'xlsx'
          ? await adapter.exportNativeDocumentXlsx(JSON.stringify(documentForWorkbook(document)))
          : await adapter.exportNativeDocumentCSV(JSON.stringify(document));
      setStatus(result?.path ? `${label} exportado` : 'Exportación cancelada');
    } catch (error) {
      setStatus(errorMessage(error) || 'Error al exportar la hoja.');
    }
  };

  const afterFlush = (action?: () => void) =>
    action
      ? () => {
          flush();
          action();
        }
      : undefined;

  const onSave = props.onSave
    ? () => {
        flush();
        queueMicrotask(() => propsRef.current.onSave?.());
      }
    : undefined;

  // ---- cells ----

  const displayValues = display.sheetId === sheet.id ? display.values : {};
  const cellView = (point: SpreadsheetPoint): GridCellView => {
    const cell = getCell(sheet, point);
    const raw = cell?.value ?? '';
    const address = pointToAddress(point);
    const text = address in displayValues ? displayValues[address] : raw.startsWith('=') ? '…' : raw;
    return { text, style: getResolvedCellStyle(sheet, point), borders: getResolvedCellBorders(sheet, point) };
  };

  const references = edit ? findFormulaReferences(edit.draft) : [];
  const activeAddress = pointToAddress(edit ? edit.origin : selection.anchor);
  const activeRaw = getCell(sheet, selection.anchor)?.value ?? '';
  const editing = edit !== null;
  const zoomIn = () => setZoom((z) => clampZoom(z + spreadsheetZoomStep));
  const zoomOut = () => setZoom((z) => clampZoom(z - spreadsheetZoomStep));

  return (
    <div className="nuvra-sheet" data-theme={props.theme}>
      <WorkspaceAppBar
        kind="spreadsheet"
        title={props.title}
        theme={props.theme}
        dirty={props.dirty || pending}
        saveLabel={props.saveLabel}
        saveDisabled={props.saveDisabled}
        onHome={afterFlush(props.onHome)}
        onNewDocument={afterFlush(props.onNewDocument)}
        onOpen={afterFlush(props.onOpen)}
        onSave={onSave}
        onToggleTheme={props.onToggleTheme}
        onUndo={() => undoOrRedo('undo')}
        undoDisabled={history.undo.length === 0}
        onRedo={() => undoOrRedo('redo')}
        redoDisabled={history.redo.length === 0}
        onFind={() => (findOpen ? setFindOpen(false) : openFind())}
        findActive={findOpen}
      />
      <WorkspaceToolbar aria-label="Formato de celdas">
        <ToolbarGroup label="Número">
          <ToolbarSelect
            label="Formato numérico"
            value={activeStyle.numberFormat ?? 'general'}
            onChange={(event) => changeStyle({ numberFormat: event.target.value as SpreadsheetNumberFormat })}
          >
            {Object.entries(numberFormatLabels).map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </ToolbarSelect>
        </ToolbarGroup>
        <ToolbarGroup label="Texto">
          <ToolbarButton aria-label="Negrita" title="Negrita" active={Boolean(activeStyle.bold)} onClick={() => toggleStyle('bold')}>
            <b>B</b>
          </ToolbarButton>
          <ToolbarButton aria-label="Cursiva" title="Cursiva" active={Boolean(activeStyle.italic)} onClick={() => toggleStyle('italic')}>
            <i>I</i>
          </ToolbarButton>
          <ToolbarButton aria-label="Subrayado" title="Subrayado" active={Boolean(activeStyle.underline)} onClick={() => toggleStyle('underline')}>
            <u>U</u>
          </ToolbarButton>
          <ColorInput variant="text" label="Color de texto" value={activeStyle.textColor ?? '#172033'} onChange={(textColor) => changeStyle({ textColor })} />
          <ColorInput label="Color de relleno" value={activeStyle.fillColor ?? '#ffffff'} onChange={(fillColor) => changeStyle({ fillColor })} />
        </ToolbarGroup>
        <ToolbarGroup label="Alineación">
          {(
            [
              ['left', 'Alinear a la izquierda', '⇤'],
              ['center', 'Centrar', '↔'],
              ['right', 'Alinear a la derecha', '⇥'],
            ] as const
          ).map(([align, label, glyph]) => (
            <ToolbarButton key={align} aria-label={label} title={label} active={activeStyle.align === align} onClick={() => changeStyle({ align })}>
              {glyph}
            </ToolbarButton>
          ))}
        </ToolbarGroup>
        <ToolbarGroup label="Bordes">
          <ToolbarSelect
            label="Bordes"
            value={borderPreset}
            onChange={(event) => {
              const preset = event.target.value as BorderPreset;
              setBorderPreset(preset);
              applyBorders(preset);
            }}
          >
            {Object.entries(borderPresetLabels).map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </ToolbarSelect>
          <ToolbarSelect label="Estilo de línea" value={borderStyle} onChange={(event) => setBorderStyle(event.target.value as typeof borderStyle)}>
            {Object.entries(borderLineLabels).map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </ToolbarSelect>
          <ColorInput label="Color de línea" value={borderColor} onChange={setBorderColor} />
          <ToolbarButton aria-label="Aplicar el trazo de borde seleccionado" title="Aplicar el trazo de borde seleccionado" onClick={() => applyBorders(borderPreset)}>
            ▦
          </ToolbarButton>
        </ToolbarGroup>
        <ToolbarGroup label="Exportar">
          <ToolbarButton title="Exportar a Excel" aria-label="Exportar a Excel" onClick={() => void exportAs('xlsx')}>
            XLSX
          </ToolbarButton>
          <ToolbarButton title="Exportar hoja activa a CSV" aria-label="Exportar hoja activa a CSV" onClick={() => void exportAs('csv')}>
            CSV
          </ToolbarButton>
        </ToolbarGroup>
        <ToolbarGroup label="Zoom">
          <ToolbarButton compact aria-label="Alejar" title="Alejar" disabled={zoom <= 0.75} onClick={zoomOut}>
            −
          </ToolbarButton>
          <span className="nuvra-sheet__zoom">{Math.round(zoom * 100)}%</span>
          <ToolbarButton compact aria-label="Acercar" title="Acercar" disabled={zoom >= 1.5} onClick={zoomIn}>
            +
          </ToolbarButton>
        </ToolbarGroup>
      </WorkspaceToolbar>

      <div className="nuvra-sheet__formula-bar">
        <span className="nuvra-sheet__address" aria-label="Celda activa">
          {activeAddress}
        </span>
        {editing ? (
          <>
            <button type="button" className="nuvra-sheet__formula-button" aria-label="Cancelar edición" title="Cancelar (Esc)" onMouseDown={(e) => e.preventDefault()} onClick={cancelEdit}>
              ✕
            </button>
            <button type="button" className="nuvra-sheet__formula-button" aria-label="Aceptar edición" title="Aceptar (Enter)" onMouseDown={(e) => e.preventDefault()} onClick={() => commitEdit()}>
              ✓
            </button>
          </>
        ) : null}
        <span className="nuvra-sheet__fx">fx</span>
        <input
          ref={formulaInput}
          className="nuvra-sheet__formula-input"
          aria-label="Barra de fórmulas"
          placeholder="Escribe un valor o una fórmula, por ejemplo =SUM(A1:A10)"
          value={edit ? edit.draft : activeRaw}
          onFocus={() => {
            const current = editRef.current;
            if (!current) beginEdit(selectionRef.current.anchor, undefined, 'formulaBar');
            else if (current.target !== 'formulaBar') setEdit({ ...current, target: 'formulaBar' });
          }}
          {...editInputProps('formulaBar')}
        />
        <span className="nuvra-sheet__mode">{edit ? cellEditModeLabels[edit.mode] : 'Listo'}</span>
      </div>

      {findOpen ? (
        <div className="nuvra-sheet__find" role="search">
          <input
            ref={findInput}
            aria-label="Buscar valores o fórmulas"
            placeholder="Buscar valores o fórmulas"
            value={query}
            onChange={(event) => setQuery(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') {
                event.preventDefault();
                goToMatch(event.shiftKey ? -1 : 1);
              } else if (event.key === 'Escape') {
                event.preventDefault();
                setFindOpen(false);
                focusGrid();
              }
            }}
          />
          <span className="nuvra-sheet__find-count" aria-live="polite">
            {findCounter}
          </span>
          <ToolbarButton compact aria-label="Siguiente coincidencia" onClick={() => goToMatch(1)}>
            ↓
          </ToolbarButton>
          <ToolbarButton compact aria-label="Coincidencia anterior" onClick={() => goToMatch(-1)}>
            ↑
          </ToolbarButton>
          <ToolbarButton
            compact
            aria-label="Cerrar búsqueda"
            title="Cerrar búsqueda"
            onClick={() => {
              setFindOpen(false);
              focusGrid();
            }}
          >
            ✕
          </ToolbarButton>
        </div>
      ) : null}

      <div
        ref={viewport}
        className="nuvra-sheet__viewport"
        role="region"
        aria-label={`Hoja de cálculo ${sheet.name}`}
        tabIndex={0}
        data-grid-renderer={renderer}
        onScroll={onScroll}
        onKeyDown={onGridKeyDown}
        onMouseDown={onGridMouseDown}
        onDoubleClick={onGridDoubleClick}
        onCopy={onCopy}
        onPaste={onPaste}
      >
        <div ref={sizer} className="nuvra-sheet__sizer-host">
          <SpreadsheetGrid
            layout={layout}
            view={view}
            range={range}
            renderer={renderer}
            theme={props.theme}
            selection={selection}
            references={references}
            activeReference={edit?.activeReference}
            editing={editing}
            cellView={cellView}
            editOrigin={edit?.target === 'cell' ? edit.origin : undefined}
            cellInput={
              edit?.target === 'cell' ? (
                <input ref={cellInput} data-testid="sheet-cell-editor" className="nuvra-sheet__cell-input" aria-label={`Editar ${pointToAddress(edit.origin)}`} value={edit.draft} {...editInputProps('cell')} />
              ) : undefined
            }
            onSelectColumn={(column) => select({ anchor: { row: 0, column }, focus: { row: sheet.rowCount - 1, column } }, false)}
            onSelectRow={(row) => select({ anchor: { row, column: 0 }, focus: { row, column: sheet.columnCount - 1 } }, false)}
            onSelectAll={() => select({ anchor: { row: 0, column: 0 }, focus: { row: sheet.rowCount - 1, column: sheet.columnCount - 1 } }, false)}
          />
        </div>
      </div>

      <div className="nuvra-sheet__tabs">
        {/* The tab list holds only the sheets' tabs; adding and removing sit beside it. */}
        <div className="nuvra-sheet__tablist" role="tablist" aria-label="Hojas">
          {workbook.sheets.map((s) =>
            renaming?.id === s.id ? (
              <input
                key={s.id}
                className="nuvra-sheet__tab-rename"
                aria-label={`Renombrar ${s.name}`}
                autoFocus
                value={renaming.draft}
                onChange={(event) => setRenaming({ id: s.id, draft: event.target.value })}
                onBlur={() => finishRename(true)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter' || event.key === 'Escape') {
                    event.preventDefault();
                    finishRename(event.key === 'Enter');
                  }
                }}
              />
            ) : (
              <button
                key={s.id}
                type="button"
                role="tab"
                className="nuvra-sheet__tab"
                aria-selected={s.id === sheet.id}
                disabled={editing}
                onClick={() => applyWorkbookChange(activateSheet(workbookRef.current, s.id), false)}
                onDoubleClick={() => setRenaming({ id: s.id, draft: s.name })}
              >
                {s.name}
              </button>
            ),
          )}
        </div>
        <ToolbarButton compact aria-label="Añadir hoja" title="Añadir hoja" disabled={editing} onClick={() => applyWorkbookChange(addSheet(workbookRef.current))}>
          +
        </ToolbarButton>
        <ToolbarButton
          compact
          aria-label="Eliminar hoja activa"
          title="Eliminar hoja activa"
          disabled={editing || workbook.sheets.length <= 1}
          onClick={() => applyWorkbookChange(removeActiveSheet(workbookRef.current))}
        >
          −
        </ToolbarButton>
      </div>
      <div className="nuvra-sheet__status" role="status">
        {status || defaultStatus}
      </div>
    </div>
  );
}

// The workspace loads the editor on demand.
export default SpreadsheetEditor;
