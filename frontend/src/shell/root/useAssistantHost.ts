// What the assistant reads of the workspace and how it commits a change to
// the active document (and its view mode) when it applies an answer.
import type { Editor } from '@tiptap/core';
import { useCallback, type RefObject } from 'react';
import type { AssistantApplyHost } from '../../assistant/useAssistantApply';
import type { WorkspaceState } from '../../workspace/flows/documentFlows';
import type { OpenDocument } from '../../workspace/flows/openDocuments';
import type { ViewMode } from './shellState';

export interface AssistantHostOptions {
  editor: RefObject<Editor | null>;
  // The workspace and its view mode as of the last render.
  latest: RefObject<{ workspace: WorkspaceState; mode: ViewMode }>;
  updateWorkspace(change: (ws: WorkspaceState) => WorkspaceState): void;
  setViewMode(mode: ViewMode): void;
}

export function useAssistantHost({ editor, latest, updateWorkspace, setViewMode }: AssistantHostOptions): () => AssistantApplyHost<OpenDocument> {
  return useCallback(
    (): AssistantApplyHost<OpenDocument> => ({
      editor: editor.current,
      readWorkspace: () => {
        const ws = latest.current.workspace;
        return { openDocuments: ws.documents, activeId: ws.activeId, title: ws.title, viewMode: latest.current.mode };
      },
      commit: (change) => {
        updateWorkspace((ws) => ({
          ...ws,
          pageCount: change.pageCount,
          version: Math.max(ws.version, change.documentVersion),
          documents: ws.documents.map((doc) => (doc.id === change.document.id ? change.document : doc)),
        }));
        if (change.viewMode !== latest.current.mode) setViewMode(change.viewMode);
      },
    }),
    [editor, latest, updateWorkspace, setViewMode],
  );
}
