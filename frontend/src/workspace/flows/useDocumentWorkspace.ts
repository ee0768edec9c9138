// React state for the open documents, status line and recent list, with
// the flows bound to it. The shell hands in the adapter and editor access.
import { useCallback, useMemo, useRef, useState } from 'react';
import { componentCaptureTools } from '../../slides/componentCapture';
import { documentFlows, type FlowHost, type WorkspaceState } from './documentFlows';
import { serializeJson } from './jsonSerialization';
import { reconcileOpenDocuments } from './openDocuments';
import { readRecentDocuments, writeRecentDocuments, type RecentDocument } from './recentDocuments';
import type { UserError } from '../../platform/userErrors';

export type WorkspaceOptions = Pick<FlowHost, 'adapter' | 'editor'> & Partial<Omit<FlowHost, 'adapter' | 'editor' | 'getWorkspace' | 'setWorkspace' | 'setStatus' | 'setSaving' | 'reportError'>>;

const INITIAL: WorkspaceState = { documents: [], activeId: null, title: 'Documento sin título', path: '', pageCount: 1, version: 0, contentKind: 'document' };

export function useDocumentWorkspace(options: WorkspaceOptions) {
  const [workspace, setWorkspaceState] = useState<WorkspaceState>(INITIAL);
  const [status, setStatus] = useState('Listo para escribir');
  const [saving, setSaving] = useState(false);
  const [notice, setNotice] = useState<UserError | null>(null);
  const [recents, setRecents] = useState<RecentDocument[]>(() => readRecentDocuments(options.recentStorage));
  const current = useRef(workspace);
  const latestOptions = useRef(options);
  latestOptions.current = options;

  const setWorkspace = useCallback((next: WorkspaceState) => {
    current.current = next;
    setWorkspaceState(next);
  }, []);

  // For the shell's own changes: the list is reconciled so dirty marks stay right.
  const updateWorkspace = useCallback(
    (change: (state: WorkspaceState) => WorkspaceState) => {
      const previous = current.current;
      const next = change(previous);
      setWorkspace({ ...next, documents: reconcileOpenDocuments(previous.documents, next.documents) });
    },
    [setWorkspace],
  );

  const flows = useMemo(
    () =>
      documentFlows({
        serialize: serializeJson,
        fallbackTools: componentCaptureTools,
        ...latestOptions.current,
        adapter: latestOptions.current.adapter,
        editor: () => latestOptions.current.editor(),
        onActivate: (record, opened) => latestOptions.current.onActivate?.(record, opened),
        getWorkspace: () => current.current,
        setWorkspace,
        setStatus,
        reportError: setNotice,
        setSaving,
        onRecentsChange: setRecents,
      }),
    [setWorkspace],
  );

  // For recent-list changes the flows do not make themselves (renames, saves before closing).
  const replaceRecents = useCallback((list: readonly RecentDocument[]) => setRecents(writeRecentDocuments(list, latestOptions.current.recentStorage)), []);

  // The workspace as the flows left it, before the next render shows it.
  const readWorkspace = useCallback(() => current.current, []);

  return { workspace, readWorkspace, updateWorkspace, status, setStatus, notice, setNotice, saving, recents, replaceRecents, flows };
}
