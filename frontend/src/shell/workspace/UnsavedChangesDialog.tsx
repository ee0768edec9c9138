// Asked when a tab with unsaved changes is closed; dismissing it cancels.
import { useEffect, useId, useRef } from 'react';
import './workspace.css';

export interface UnsavedChangesDialogProps {
  title: string;
  saving: boolean;
  canSave: boolean;
  onCancel(): void;
  onDiscard(): void;
  onSave(): void;
}

export function UnsavedChangesDialog({ title, saving, canSave, onCancel, onDiscard, onSave }: UnsavedChangesDialogProps) {
  const headingId = useId();
  const textId = useId();
  const cancelButton = useRef<HTMLButtonElement>(null);
  useEffect(() => cancelButton.current?.focus(), []);
  return (
    <div className="nuvra-unsaved__backdrop" onClick={(event) => event.target === event.currentTarget && onCancel()}>
      <div
        className="nuvra-unsaved"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={headingId}
        aria-describedby={textId}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.preventDefault();
            onCancel();
          }
        }}
      >
        <p className="nuvra-unsaved__eyebrow">DOCUMENTO CON CAMBIOS</p>
        <h2 id={headingId}>¿Qué quieres hacer con “{title}”?</h2>
        <p id={textId}>
          Este documento tiene contenido o cambios sin guardar. Puedes guardarlo antes de cerrar, eliminar los cambios de esta pestaña o
          cancelar.
        </p>
        <div className="nuvra-unsaved__actions">
          <button type="button" ref={cancelButton} onClick={onCancel}>
            Cancelar
          </button>
          <button type="button" data-variant="danger" onClick={onDiscard}>
            Eliminar cambios
          </button>
          <button type="button" data-variant="primary" disabled={!canSave || saving} onClick={onSave}>
            {saving ? 'Guardando...' : 'Guardar'}
          </button>
        </div>
      </div>
    </div>
  );
}
