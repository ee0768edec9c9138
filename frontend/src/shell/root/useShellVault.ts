// The shell's side of the Vault: the assistant's subjects and adding the
// active document to one, and opening a Vault item as a tab (or switching to
// the tab that already holds it).
import { useCallback, useMemo, useRef } from 'react';
import { corvelStore } from '../../study/corvelStore';
import type { useDocumentWorkspace } from '../../workspace/flows/useDocumentWorkspace';
import type { WorkspaceState } from '../../workspace/flows/documentFlows';
import { addToVaultAndReport, vaultItemRecord, vaultWorkspaceId, type VaultItem } from './vault';

export interface ShellVaultOptions {
  userId: string;
  flows: ReturnType<typeof useDocumentWorkspace>['flows'];
  // The workspace as of the last render.
  workspace(): WorkspaceState;
  switchTo(id: string): void;
  setStatus(text: string): void;
}

export function useShellVault({ userId, flows, workspace, switchTo, setStatus }: ShellVaultOptions) {
  const addActiveToVault = useCallback(
    async (subjectId: string) => {
      const record = flows.persistCurrent();
      await addToVaultAndReport(record, subjectId, { userId, store: corvelStore, nativeOf: (doc) => flows.buildNativeDocument(doc) }, setStatus);
    },
    [flows, setStatus, userId],
  );

  const vault = useMemo(
    () => ({
      loadSubjects: () => corvelStore.listCorvelSubjects(userId),
      createSubject: (name: string) => corvelStore.ensureCorvelSubject(userId, name),
      addActiveDocument: addActiveToVault,
    }),
    [userId, addActiveToVault],
  );

  const readWorkspace = useRef(workspace);
  readWorkspace.current = workspace;
  const openVaultItem = useCallback(
    (item: VaultItem) => {
      const id = vaultWorkspaceId(item);
      const ws = readWorkspace.current();
      if (ws.documents.some((doc) => doc.id === id)) {
        switchTo(id);
        return;
      }
      const { record, status } = vaultItemRecord(item, ws.version + 1);
      flows.upsertAndActivate(record);
      setStatus(status);
    },
    [flows, setStatus, switchTo],
  );

  return { vault, openVaultItem };
}
