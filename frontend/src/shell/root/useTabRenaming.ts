// Renaming a tab in place (and its file, once it has one) and reordering the
// tabs by dragging, over the rules in shellState.
import { useEffect, useRef, useState, type DragEvent } from 'react';
import type { PlatformAdapter } from '../../platform/types';
import { userMessage as messageOf } from '../../platform/userErrors';
import type { WorkspaceState } from '../../workspace/flows/documentFlows';
import type { RecentDocument } from '../../workspace/flows/recentDocuments';
import { documentView } from '../../workspace/tabs/tabClosing';
import { committedTitle, moveBefore, renamedRecents } from './shellState';

export interface TabRenamingOptions {
  documents: PlatformAdapter['documents'];
  // The workspace as of the last render, read when a rename is committed.
  workspace(): WorkspaceState;
  updateWorkspace(change: (ws: WorkspaceState) => WorkspaceState): void;
  recents: RecentDocument[];
  replaceRecents(entries: readonly RecentDocument[]): void;
  switchTo(id: string): void;
  setStatus(text: string): void;
}

export function useTabRenaming({ documents, workspace, updateWorkspace, recents, replaceRecents, switchTo, setStatus }: TabRenamingOptions) {
  const [renaming, setRenaming] = useState<{ id: string; draft: string } | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  const renameInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (renaming) renameInput.current?.select();
  }, [renaming?.id]);

  const startRename = (id: string, label: string) => {
    switchTo(id);
    setRenaming({ id, draft: label });
  };

  const changeDraft = (draft: string) => setRenaming((current) => (current ? { ...current, draft } : current));

  const finishRename = async (commit: boolean) => {
    const current = renaming;
    setRenaming(null);
    if (!commit || !current) return;
    const title = committedTitle(current.draft);
    const ws = workspace();
    const record = ws.documents.find((doc) => doc.id === current.id);
    if (!record) return;
    const view = documentView(record, ws.activeId, { title: ws.title, path: ws.path, pageCount: ws.pageCount, version: ws.version });
    const retitle = (path: string, name: string) =>
      updateWorkspace((state) => ({
        ...state,
        title: state.activeId === current.id ? name : state.title,
        path: state.activeId === current.id ? path : state.path,
        documents: state.documents.map((doc) =>
          doc.id !== current.id
            ? doc
            : {
                ...doc,
                title: name,
                path,
                nativeDocument: doc.nativeDocument ? { ...doc.nativeDocument, metadata: { ...doc.nativeDocument.metadata, title: name, updatedAt: new Date().toISOString() } } : doc.nativeDocument,
                pdf: doc.pdf ? { ...doc.pdf, title: name, path: doc.pdf.path === view.path ? path : doc.pdf.path } : doc.pdf,
              },
        ),
      }));
    if (!view.path) {
      retitle('', title);
      return;
    }
    setStatus('Renombrando documento...');
    try {
      const result = await documents.renameDocument(view.path, title);
      if (!result?.path) {
        setStatus('No se pudo renombrar el documento.');
        return;
      }
      const name = result.title || title;
      retitle(result.path, name);
      replaceRecents(renamedRecents(recents, view.path, result.path, name));
      setStatus(`Documento renombrado: ${name}`);
    } catch (error) {
      setStatus(messageOf(error, 'No se pudo renombrar el documento.'));
    }
  };

  const startDrag = (id: string, event: DragEvent<HTMLElement>) => {
    event.dataTransfer?.setData('text/plain', id);
    setDragged(id);
  };

  const dropOn = (target: string, event: DragEvent<HTMLElement>) => {
    event.preventDefault();
    const id = event.dataTransfer?.getData('text/plain') || dragged;
    setDragged(null);
    if (id) updateWorkspace((ws) => ({ ...ws, documents: moveBefore(ws.documents, id, target) }));
  };

  const endDrag = () => setDragged(null);

  return { renaming, dragged, renameInput, startRename, changeDraft, finishRename, startDrag, dropOn, endDrag };
}
