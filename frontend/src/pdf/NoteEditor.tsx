// The editor of one pinned note.
import { useEffect, useRef, useState } from 'react';
import type { PdfNote } from './annotations';

export interface NoteEditorProps {
  note: PdfNote;
  onSave(text: string): void;
  onClose(): void;
  onDelete(): void;
}

export function NoteEditor({ note, onSave, onClose, onDelete }: NoteEditorProps) {
  const [text, setText] = useState(note.text);
  const area = useRef<HTMLTextAreaElement | null>(null);
  useEffect(() => {
    setText(note.text);
    area.current?.focus();
  }, [note.id, note.text]);
  const page = note.pageIndex + 1;
  return (
    <section
      className="nuvra-pdf-note-editor"
      aria-label={`Nota de la página ${page}`}
      style={{ left: `${(note.anchor.x + note.anchor.width) * 100}%`, top: `${note.anchor.y * 100}%` }}
      onPointerDown={(e) => e.stopPropagation()}
      onClick={(e) => e.stopPropagation()}
    >
      <header>
        <h3>Nota · Página {page}</h3>
        <button type="button" aria-label="Cerrar nota" onClick={onClose}>
          ✕
        </button>
      </header>
      <textarea
        ref={area}
        rows={4}
        placeholder="Escribe tu anotación…"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && (e.metaKey || e.ctrlKey)) {
            e.preventDefault();
            onSave(text);
          } else if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            onClose();
          }
        }}
      />
      <div className="nuvra-pdf-note-actions">
        <button type="button" onClick={onDelete}>
          Eliminar nota
        </button>
        <button type="button" className="is-primary" onClick={() => onSave(text)}>
          Guardar
        </button>
      </div>
      <footer>Ctrl+Enter para guardar</footer>
    </section>
  );
}
