// What the shell does for the window around it: files the system hands over
// open as tabs, the recent list is checked against the disk, closing with
// unsaved work asks first, and time the page spends idle loads code ahead
// and starts the background's drawing.
import { useEffect, useRef, useState } from 'react';
import type { PlatformAdapter } from '../../platform/types';
import type { WorkspaceState } from '../../workspace/flows/documentFlows';
import { isDirty } from '../../workspace/flows/openDocuments';
import { followSystemFileOpens } from '../../workspace/flows/systemFileOpens';
import type { useDocumentWorkspace } from '../../workspace/flows/useDocumentWorkspace';
import { documentView } from '../../workspace/tabs/tabClosing';

type Flows = ReturnType<typeof useDocumentWorkspace>['flows'];

export function useSystemFiles(adapter: PlatformAdapter, flows: Flows, setStatus: (text: string) => void): void {
  useEffect(() => {
    if (!adapter.capabilities.nativeEvents) return;
    return followSystemFileOpens(adapter, (path) => flows.openAtPath(path), setStatus);
  }, [adapter, flows, setStatus]);

  // Both forms of the adapter open files: native dialogs, or the browser's pickers.
  const canOpen = !!adapter.documents;
  useEffect(() => {
    if (canOpen) void flows.refreshRecents().catch(() => undefined);
  }, [canOpen, flows]);
}

// The open documents with unsaved changes, in tab order.
export function unsavedDocumentIds(ws: WorkspaceState): string[] {
  const live = { title: ws.title, path: ws.path, pageCount: ws.pageCount, version: ws.version };
  return ws.documents.filter((doc) => isDirty(documentView(doc, ws.activeId, live))).map((doc) => doc.id);
}

const hasUnsavedWork = (ws: WorkspaceState) => unsavedDocumentIds(ws).length > 0;

// Closing the window with unsaved work asks first; the shell's logout probe asks the same question.
export function useUnsavedWarning(workspace: () => WorkspaceState): void {
  const read = useRef(workspace);
  read.current = workspace;
  useEffect(() => {
    const onBeforeUnload = (event: Event) => {
      if (!hasUnsavedWork(read.current())) return;
      event.preventDefault();
      (event as BeforeUnloadEvent).returnValue = '';
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    window.addEventListener('nuvra-unsaved-probe', onBeforeUnload);
    return () => {
      window.removeEventListener('beforeunload', onBeforeUnload);
      window.removeEventListener('nuvra-unsaved-probe', onBeforeUnload);
    };
  }, []);
}

// The window's question before unsaved work is lost answered "Guardar".
export const SAVE_AND_CLOSE_EVENT = 'nuvra:save-and-close';

export interface SavingInTurn {
  // The unsaved documents' ids as of now.
  unsaved(): string[];
  show(id: string): void;
  // The usual save of the document shown (a new one asks for a place).
  save(): Promise<void>;
}

// Saves each unsaved document in turn; true once none is left, false as
// soon as one stays unsaved (its save was cancelled or failed).
export async function saveEachUnsaved(steps: SavingInTurn): Promise<boolean> {
  for (let left = steps.unsaved(); left.length > 0; left = steps.unsaved()) {
    const id = left[0];
    steps.show(id);
    await steps.save();
    if (steps.unsaved().includes(id)) return false;
  }
  return true;
}

// Saving from the window's question: once everything is saved the page
// closes the window (its unload check then has nothing to ask); otherwise
// the window stays with the document whose save did not happen.
export function useSaveBeforeClosing(adapter: Pick<PlatformAdapter, 'capabilities' | 'on'>, steps: SavingInTurn): void {
  const latest = useRef(steps);
  latest.current = steps;
  useEffect(() => {
    if (!adapter.capabilities.nativeEvents) return;
    let running = false;
    return adapter.on(SAVE_AND_CLOSE_EVENT, () => {
      if (running) return;
      running = true;
      const current: SavingInTurn = { unsaved: () => latest.current.unsaved(), show: (id) => latest.current.show(id), save: () => latest.current.save() };
      void saveEachUnsaved(current)
        .then((done) => {
          if (done) window.close();
        })
        .finally(() => {
          running = false;
        });
    });
  }, [adapter]);
}

// Runs `load` once the page is idle while `on` holds (home: the editor's
// code, so the first document opens without waiting for it).
export function usePreloadWhile(on: boolean, load: () => void): void {
  const latest = useRef(load);
  latest.current = load;
  useEffect(() => {
    if (!on) return;
    const preload = () => latest.current();
    if (typeof window.requestIdleCallback === 'function') {
      const id = window.requestIdleCallback(preload, { timeout: 2000 });
      return () => window.cancelIdleCallback(id);
    }
    const id = setTimeout(preload, 500);
    return () => clearTimeout(id);
  }, [on]);
}

// The background's drawing starts once the page has been idle after the
// first screen, and never while a text editor is still being built (a
// document opened from home at once, or handed over at start): that waits
// for the editor to be ready. Once started it stays.
export function useBackgroundStart(pageIdle: boolean, textEditorPending: boolean): boolean {
  const [started, setStarted] = useState(false);
  useEffect(() => {
    if (!started && pageIdle && !textEditorPending) setStarted(true);
  }, [started, pageIdle, textEditorPending]);
  return started;
}
