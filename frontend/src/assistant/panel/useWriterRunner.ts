// The editor's writer menu entries run here: the cloud writer through the
// platform adapter, Vault sources from the signed-in user's study area. The
// writer's code loads with its first use.
import { useCallback } from 'react';
import type { WriterRequest, WriterResult } from '../../editor/surface';
import type { PlatformAdapter } from '../../platform/types';
import { corvelStore } from '../../study/corvelStore';

export function useWriterRunner(adapter: PlatformAdapter, userId: string): (request: WriterRequest) => Promise<WriterResult> {
  return useCallback(
    async (request: WriterRequest) => {
      const [{ runWriterQuickAction }, { applyActionToEditor }, { retrieveVaultChunks }] = await Promise.all([
        import('./writer'),
        import('../editorChange'),
        import('../../study/tutor/retrieval'),
      ]);
      const outcome = await runWriterQuickAction(
        { editor: request.editor, kind: request.kind, selection: request.selection, title: request.title, note: request.mode === 'note' },
        {
          generateWriter: (body) => adapter.account.generateWriter(body),
          vaultChunks: async (text) => (userId ? retrieveVaultChunks((await corvelStore.loadCorvelData(userId)).notes, text).filter((chunk) => chunk.score > 0) : []),
          applyToEditor: applyActionToEditor,
        },
      );
      return { applied: outcome.ok, reason: outcome.reason };
    },
    [adapter, userId],
  );
}
