// The study area's frame: segmented navigation between its sections.
import { useEffect, useState } from 'react';
import { useCorvel } from './CorvelProvider';
import { LabScreen } from './lab/LabScreen';
import { TutorScreen } from './tutor/TutorScreen';
import { VaultScreen, type VaultOpenedItem } from './vault/VaultScreen';
import './study.css';

export type StudyFrameSection = 'home' | 'vault' | 'maestro' | 'lab';

export const STUDY_SECTIONS: readonly { id: StudyFrameSection; label: string }[] = [
  { id: 'home', label: 'Inicio' },
  { id: 'vault', label: 'Vault' },
  { id: 'maestro', label: 'El Dozoziv AI' },
  { id: 'lab', label: 'Laboratorio' },
];

export interface StudyFrameProps {
  initialSection?: StudyFrameSection;
  onBack(): void;
  onOpenItem(item: VaultOpenedItem): void;
}

export function StudyFrame({ initialSection = 'vault', onBack, onOpenItem }: StudyFrameProps) {
  const { userId, data, refresh } = useCorvel();
  const [section, setSection] = useState<StudyFrameSection>(initialSection === 'home' ? 'vault' : initialSection);
  const { contrast, reducedMotion } = data.settings;

  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute('data-nuvra-contrast', contrast);
    root.setAttribute('data-nuvra-reduced-motion', reducedMotion ? 'true' : 'false');
  }, [contrast, reducedMotion]);

  useEffect(() => {
    refresh(['subjects', 'notes', 'attachments']).catch(() => {});
  }, [refresh]);

  const choose = (id: StudyFrameSection) => (id === 'home' ? onBack() : setSection(id));

  return (
    <div className="nuvra-study" data-section={section}>
      <nav aria-label="Navegación principal" className="nuvra-study-nav">
        <span className="nuvra-study-brand">Nuvra Corvel</span>
        <div role="tablist" aria-label="Secciones de la academia">
          {STUDY_SECTIONS.map((entry) => (
            <button key={entry.id} type="button" role="tab" aria-selected={section === entry.id} onClick={() => choose(entry.id)}>
              {entry.label}
            </button>
          ))}
        </div>
      </nav>
      <div role="tabpanel" className="nuvra-study-panel">
        {section === 'vault' && <VaultScreen userId={userId} data={data} refresh={refresh} onOpenItem={onOpenItem} />}
        {section === 'maestro' && <TutorScreen userId={userId} data={data} refresh={refresh} onOpenLab={() => setSection('lab')} />}
        {section === 'lab' && <LabScreen userId={userId} data={data} refresh={refresh} onOpenTutor={() => setSection('maestro')} />}
      </div>
    </div>
  );
}
