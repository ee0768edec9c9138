// Asks what to do with a dirty tab being closed; dismissing it cancels.
import { Modal } from '../../ui/Modal';

export interface UnsavedChangesDialogProps {
  open: boolean;
  title: string;
  saving: boolean;
  canSave: boolean;
  onCancel: () => void;
  onDiscard: () => void;
  onSave: () => void;
}

export function UnsavedChangesDialog({ open, title, saving, canSave, onCancel, onDiscard, onSave }: UnsavedChangesDialogProps) {
  return (
    <Modal
      open={open}
      onClose={onCancel}
      eyebrow="DOCUMENTO CON CAMBIOS"
      title={`¿Qué quieres hacer con “${title}”?`}
      description="Este documento tiene contenido o cambios sin guardar. Puedes guardarlo antes de cerrar, eliminar los cambios de esta pestaña o cancelar."
      actions={
        <>
          <button type="button" onClick={onCancel}>
            Cancelar
          </button>
          <button type="button" onClick={onDiscard}>
            Eliminar cambios
          </button>
          <button type="button" data-autofocus disabled={!canSave || saving} onClick={onSave}>
            {saving ? 'Guardando...' : 'Guardar'}
          </button>
        </>
      }
    />
  );
}
