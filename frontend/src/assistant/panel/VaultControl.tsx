// The round Vault button beside the assistant: adds the active document to
// a subject of the study area, or to a subject created on the spot.
import { Plus } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

export interface VaultSubject {
  id: string;
  name: string;
}

export interface VaultActions {
  loadSubjects(): Promise<VaultSubject[]>;
  createSubject(name: string): Promise<VaultSubject>;
  addActiveDocument(subjectId: string): Promise<void>;
}

type VaultState = 'idle' | 'saving' | 'saved' | 'error';

export const insertByName = (subjects: VaultSubject[], subject: VaultSubject) =>
  [...subjects.filter((s) => s.id !== subject.id), subject].sort((a, b) => a.name.localeCompare(b.name, 'es'));

export function VaultControl({ vault }: { vault: VaultActions }) {
  const [open, setOpen] = useState(false);
  const [subjects, setSubjects] = useState<VaultSubject[]>([]);
  const [state, setState] = useState<VaultState>('idle');
  const [name, setName] = useState('');
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (state !== 'saved' && state !== 'error') return;
    const timer = setTimeout(() => setState('idle'), state === 'saved' ? 2200 : 2600);
    return () => clearTimeout(timer);
  }, [state]);

  useEffect(() => {
    if (!open) return;
    vault.loadSubjects().then(setSubjects, () => setState('error'));
    const onPointer = (event: PointerEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && setOpen(false);
    document.addEventListener('pointerdown', onPointer);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('pointerdown', onPointer);
      document.removeEventListener('keydown', onKey);
    };
  }, [open, vault]);

  const add = async (subjectId: string) => {
    setState('saving');
    try {
      await vault.addActiveDocument(subjectId);
      setState('saved');
      setOpen(false);
    } catch {
      setState('error');
    }
  };

  const create = async () => {
    const subjectName = name.trim();
    if (!subjectName) return;
    try {
      const subject = await vault.createSubject(subjectName);
      setSubjects((list) => insertByName(list, subject));
      setName('');
      await add(subject.id);
    } catch {
      setState('error');
    }
  };

  return (
    <div ref={root} className="nuvra-ai-vault" data-state={state}>
      <button type="button" className="nuvra-ai-vault__button" aria-label="Agregar documento activo al Vault" aria-expanded={open} onClick={() => setOpen(!open)}>
        {/* Drawn, not a character: the bundled typefaces have no full-width plus. */}
        <Plus size={18} aria-hidden="true" />
      </button>
      {state === 'error' ? <p role="status">No se pudo agregar. Inténtalo de nuevo.</p> : null}
      {open ? (
        <div className="nuvra-ai-vault__picker" role="dialog" aria-label="Agregar al Vault">
          <div className="nuvra-ai-vault__head">
            <strong>Agregar al Vault</strong>
            <button type="button" aria-label="Cerrar" onClick={() => setOpen(false)}>
              ×
            </button>
          </div>
          <p>¿A qué materia pertenece este contenido?</p>
          {subjects.length ? (
            subjects.map((s) => (
              <button key={s.id} type="button" disabled={state === 'saving'} onClick={() => void add(s.id)}>
                {s.name}
              </button>
            ))
          ) : (
            <p>Crea tu primera materia para continuar.</p>
          )}
          <div className="nuvra-ai-vault__new">
            <input
              placeholder="Crear materia…"
              aria-label="Crear materia…"
              value={name}
              onChange={(event) => setName(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  void create();
                }
              }}
            />
            <button type="button" title="Crear materia y guardar" aria-label="Crear materia y guardar" onClick={() => void create()}>
              +
            </button>
          </div>
        </div>
      ) : null}
    </div>
  );
}
