// The hook the workspace hands the assistant panel: the editor change on
// acceptance, then the workspace application with its effects carried out.
import type { Editor } from '@tiptap/core';
import { useCallback } from 'react';
import { editorContent } from '../editor/schema';
import { applyActionToEditor } from './editorChange';
import type { ApplyOptions, ApplyResult, DocumentAction } from './types';
import { applyActionToWorkspace, type ApplicableDocument, type WorkspaceChange, type WorkspaceState } from './workspaceApply';

export interface AssistantApplyHost<T extends ApplicableDocument> {
  editor: Editor | null;
  // Read at call time so a stale render never decides.
  readWorkspace: () => Omit<WorkspaceState<T>, 'editorAlive'>;
  commit: (change: WorkspaceChange<T>) => void;
  now?: () => Date;
}

export function runWorkspaceApply<T extends ApplicableDocument>(host: AssistantApplyHost<T>, action: DocumentAction): ApplyResult {
  const editor = host.editor && !host.editor.isDestroyed ? host.editor : null;
  const outcome = applyActionToWorkspace({ ...host.readWorkspace(), editorAlive: !!editor }, action, host.now?.() ?? new Date());
  if (!outcome.change) return { ok: outcome.ok, reason: outcome.reason };
  // Loading with an update notice marks the document edited.
  if (editor && outcome.change.editorContent) editor.commands.setContent(editorContent(outcome.change.editorContent) as never, { emitUpdate: true });
  host.commit(outcome.change);
  return { ok: outcome.ok, reason: outcome.reason };
}

export function useAssistantApply<T extends ApplicableDocument>(host: AssistantApplyHost<T>) {
  const { editor, readWorkspace, commit, now } = host;
  const applyToEditor = useCallback((action: DocumentAction, options: ApplyOptions) => applyActionToEditor(editor, action, options), [editor]);
  const applyToWorkspace = useCallback(
    (action: DocumentAction) => runWorkspaceApply({ editor, readWorkspace, commit, now }, action),
    [editor, readWorkspace, commit, now],
  );
  return { applyToEditor, applyToWorkspace };
}
