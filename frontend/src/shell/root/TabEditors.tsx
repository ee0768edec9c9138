// The text editors of the open tabs. The active tab's editor shows in the
// page area (or waits parked in the presentation and index views); the
// editors of a few recently used tabs stay parked and alive, so coming back
// to a tab needs no rebuild. Loaded with the first text tab.
import { useEffect, useRef, useState } from 'react';
import type { Editor } from '@tiptap/core';
import { openNote } from '../../document/converters';
import { writeNote } from '../../document/markdownNote';
import type { DocumentLayout } from '../../document/types';
import { PagedEditor, type ChromeTarget, type EditorStatistics } from '../../editor/surface';
import { wholeJSON } from '../../editor/extensions/unfolding';
import type { WriterRequest, WriterResult } from '../../editor/surface/contextMenu';
import type { OpenDocument } from '../../workspace/flows/openDocuments';
import { editorContentOf, type ViewMode } from './shellState';
import { markOpen } from '../../document/openMarks';

export interface TabEditorProps {
  record: OpenDocument;
  version: number;
  active: boolean;
  viewMode: ViewMode;
  zoom: number;
  showRulers: boolean;
  defaultLayout: DocumentLayout;
  // The header or footer being typed in place (the active tab only).
  chromeTarget?: ChromeTarget;
  onChromeTargetChange?: (target: ChromeTarget) => void;
  onLayoutChange?: (layout: Partial<DocumentLayout>) => void;
  // A note's change also hands its Markdown text.
  onDirty(tabId: string, html: () => string, noteText?: () => string): void;
  onPageCountChange(count: number): void;
  onEditorReady(tabId: string, version: number, editor: Editor | null): void;
  onStatistics?: (stats: EditorStatistics) => void;
  onAssistantStatus?: (text: string) => void;
  runWriter?: (request: WriterRequest) => Promise<WriterResult>;
}

// One tab's editor; a new version of the tab's content builds a new editor.
export function TabEditor(props: TabEditorProps) {
  const { record, version, active, viewMode } = props;
  // The tab's first editor is made after the frame that shows the tab and
  // the workspace around it: made in the same one, a long document's editor
  // would hold both off the screen.
  const [waited, setWaited] = useState(false);
  useEffect(() => {
    if (waited) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => (timer = setTimeout(() => setWaited(true), 0)));
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [waited]);
  const shown = active && (viewMode === 'document' || viewMode === 'split');
  const className = shown ? 'nuvra-shell__page-area' : active ? 'nuvra-shell__parking' : 'nuvra-shell__parking nuvra-shell__parking--inactive';
  return (
    <div className={className} style={shown ? { zoom: props.zoom } : undefined} aria-hidden={shown ? undefined : true} inert={!active || undefined} data-tab-editor={record.id}>
      {waited ? <VersionedEditor key={version} {...props} /> : null}
    </div>
  );
}

function VersionedEditor({ record, version, viewMode, showRulers, defaultLayout, chromeTarget, onChromeTargetChange, onLayoutChange, onDirty, onPageCountChange, onEditorReady, onStatistics, onAssistantStatus, runWriter }: TabEditorProps) {
  // Read once: the editor keeps its own content from here on. A note keeps
  // what it was read from, so its unchanged blocks are written back as they were.
  const [note] = useState(() => (record.contentKind === 'note' ? openNote(record.markdown ?? '') : null));
  const [content] = useState(() => {
    if (note) return note.doc;
    markOpen('mapping');
    const mapped = editorContentOf(record);
    markOpen('mapped');
    return mapped;
  });
  const editor = useRef<Editor | null>(null);
  return (
    <PagedEditor
      content={content}
      title={record.title}
      layout={record.nativeDocument?.layout ?? defaultLayout}
      viewMode={viewMode}
      showRulers={showRulers}
      chromeTarget={chromeTarget ?? null}
      onChromeTargetChange={onChromeTargetChange}
      onLayoutChange={onLayoutChange}
      contentKind={record.contentKind}
      onDirty={(_structural, html) => onDirty(record.id, html, note && editor.current ? () => writeNote(note, wholeJSON(editor.current!)) : undefined)}
      onPageCountChange={onPageCountChange}
      onEditorReady={(ready) => {
        editor.current = ready;
        onEditorReady(record.id, version, ready);
      }}
      onStatistics={onStatistics}
      onAssistantStatus={onAssistantStatus}
      runWriter={runWriter}
    />
  );
}
