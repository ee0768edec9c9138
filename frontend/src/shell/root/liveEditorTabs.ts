// Which open tabs keep a live text editor, without the editor itself, so the
// shell can decide before the editor's code has loaded.
import type { OpenDocument } from '../../workspace/flows/openDocuments';
import { openDocumentKind } from '../../workspace/tabs/openDocument';

export const MAX_LIVE_EDITORS = 4;

const isTextTab = (record: OpenDocument) => {
  const kind = openDocumentKind(record);
  return kind === 'document' || kind === 'note' || kind === 'presentation';
};

// The tabs whose editors are kept, most recently active first; the active text tab leads.
export function liveEditorTabs(previous: readonly string[], documents: readonly OpenDocument[], activeTextId: string | null, limit = MAX_LIVE_EDITORS): string[] {
  const open = new Set(documents.filter(isTextTab).map((doc) => doc.id));
  const order = activeTextId ? [activeTextId, ...previous.filter((id) => id !== activeTextId)] : previous.slice();
  return order.filter((id) => open.has(id)).slice(0, limit);
}

export interface TabEditorSlot {
  record: OpenDocument;
  active: boolean;
  version: number;
}
