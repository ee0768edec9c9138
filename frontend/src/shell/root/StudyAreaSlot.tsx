// The study area mounts here; its screens come with their own work.
import type { StudySection } from '../home/HomeScreen';
import type { VaultItem } from './vault';

export interface StudyAreaSlotProps {
  section: StudySection;
  onBack(): void;
  // Opens a Vault item as a workspace tab.
  onOpenVaultItem(item: VaultItem): void;
}

const SECTION_NAMES: Record<StudySection, string> = { home: 'Inicio', vault: 'Vault', maestro: 'El Dozoziv AI', lab: 'Laboratorio' };

export function StudyAreaSlot({ section, onBack }: StudyAreaSlotProps) {
  return (
    <section className="nuvra-slot-message" data-slot="study-area" data-section={section} aria-label="Corvel">
      <h2>{SECTION_NAMES[section] ?? 'Corvel'}</h2>
      <p>Esta sección del área de estudio todavía no está disponible en esta versión.</p>
      <button type="button" onClick={onBack}>
        Volver al inicio
      </button>
    </section>
  );
}

export default StudyAreaSlot;
