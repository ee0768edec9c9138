// The assistant panel with the workspace's handling of its accepted
// proposals; both load the first time the panel is shown.
import AssistantPanel, { type AssistantPanelProps } from '../../assistant/panel/AssistantPanel';
import { runWorkspaceApply, type AssistantApplyHost } from '../../assistant/useAssistantApply';
import type { OpenDocument } from '../../workspace/flows/openDocuments';

export interface AssistantPanelHostProps extends Omit<AssistantPanelProps, 'onDocumentAction'> {
  // The workspace as it is when a proposal is accepted.
  applyHost(): AssistantApplyHost<OpenDocument>;
}

export default function AssistantPanelHost({ applyHost, ...props }: AssistantPanelHostProps) {
  return <AssistantPanel {...props} onDocumentAction={(action) => runWorkspaceApply(applyHost(), action)} />;
}
