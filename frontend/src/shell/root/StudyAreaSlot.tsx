// The study area mounts here; items opened from its Vault come back as tabs.
import { StudyFrame } from '../../study/StudyFrame';
import type { VaultOpenedItem } from '../../study/vault/VaultScreen';
import { fileToBase64 } from '../../workspace/flows/fileData';
import type { StudySection } from '../home/HomeScreen';
import type { VaultItem } from './vault';

export interface StudyAreaSlotProps {
  section: StudySection;
  onBack(): void;
  // Opens a Vault item as a workspace tab.
  onOpenVaultItem(item: VaultItem): void;
}

// A PDF travels as its bytes; any other stored original as its text.
export async function toVaultItem(item: VaultOpenedItem): Promise<VaultItem> {
  const base: VaultItem = { id: item.id, title: item.title, markdown: item.markdown, sourceWorkspaceId: item.sourceWorkspaceId };
  if (!item.original) return base;
  if (item.kind === 'pdf') return { ...base, pdfData: await fileToBase64(item.original) };
  return { ...base, originalText: await item.original.text() };
}

export function StudyAreaSlot({ section, onBack, onOpenVaultItem }: StudyAreaSlotProps) {
  return (
    <section data-slot="study-area" data-section={section} aria-label="Corvel">
      <StudyFrame
        key={section}
        initialSection={section}
        onBack={onBack}
        onOpenItem={(item) => {
          void toVaultItem(item).then(onOpenVaultItem, () => onOpenVaultItem({ id: item.id, title: item.title, markdown: item.markdown, sourceWorkspaceId: item.sourceWorkspaceId }));
        }}
      />
    </section>
  );
}

export default StudyAreaSlot;
