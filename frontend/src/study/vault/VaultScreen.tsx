// The Vault: subjects on the rail, material cards, search and file import.
import { useRef, useState } from 'react';
import { workspaceKindInfo } from '../../document/documentKinds';
import { corvelId, corvelStore as pageStore, type CorvelStore } from '../corvelStore';
import type { CorvelAttachment, CorvelData, CorvelDataStore, CorvelNote } from '../corvelTypes';
import {
  attachmentOfNote,
  cardDate,
  counterText,
  filesWithoutText,
  kindOf,
  importedRecords,
  progressText,
  progressValue,
  visibleNotes,
  type VaultKind,
  type VaultStage,
} from './vaultModel';
import { useEscape } from '../useEscape';
import { importVaultFile as pageImport, isAbortError, VaultFileTooLargeError, type VaultImportOptions, type VaultImportResult } from './vaultImport';
import { userMessage as messageOf } from '../../platform/userErrors';

export interface VaultOpenedItem {
  id: string;
  title: string;
  markdown: string;
  kind: VaultKind;
  sourceWorkspaceId?: string;
  original?: Blob;
}

export interface VaultScreenProps {
  userId: string;
  data: CorvelData;
  refresh(stores?: readonly CorvelDataStore[]): Promise<void>;
  onOpenItem(item: VaultOpenedItem): void;
  store?: CorvelStore;
  importFile?: (file: File, options: VaultImportOptions) => Promise<VaultImportResult>;
  now?: () => Date;
}

export const IMPORT_ACCEPT = '.nuvradoc,.doc,.docx,.docm,.ppt,.pptx,.pptm,.xls,.xlsx,.xlsm,.xlsb,.odt,.ods,.odp,.rtf,.epub,.csv,.pdf';

interface ImportRun {
  name: string;
  progress: VaultStage;
  controller: AbortController;
}

const DELETE_FAILED = 'No se pudo eliminar este material del Vault.';
const plural = (n: number) => `${n} ${n === 1 ? 'apunte' : 'apuntes'}`;

export function VaultScreen({ userId, data, refresh, onOpenItem, store = pageStore, importFile = pageImport, now = () => new Date() }: VaultScreenProps) {
  const [filter, setFilter] = useState('');
  const [query, setQuery] = useState('');
  const [creating, setCreating] = useState(false);
  const [newSubject, setNewSubject] = useState('');
  const [pending, setPending] = useState<{ file: File; subjectId: string } | null>(null);
  const [reassign, setReassign] = useState<{ note?: CorvelNote; attachment?: CorvelAttachment; subjectId: string; error?: string } | null>(null);
  const [dialogSubject, setDialogSubject] = useState('');
  const [removing, setRemoving] = useState<{ id: string; busy: boolean; error: string } | null>(null);
  const [run, setRun] = useState<ImportRun | null>(null);
  const [notice, setNotice] = useState('');
  const chooser = useRef<HTMLInputElement>(null);

  const subjects = data.subjects;
  const subjectName = (id: string) => subjects.find((subject) => subject.id === id)?.name;
  const notes = visibleNotes(data.notes, filter, query);
  const loose = filesWithoutText(data.notes, data.attachments, filter);
  const current = filter ? subjects.find((subject) => subject.id === filter) : undefined;

  const createSubject = async () => {
    const name = newSubject.trim();
    if (!name) return;
    const existing = subjects.find((subject) => subject.name.toLowerCase() === name.toLowerCase());
    if (existing) {
      setFilter(existing.id);
    } else {
      const subject = { id: corvelId('subject'), name, color: '#8167f5', createdAt: now().toISOString() };
      await store.putCorvelRecord(userId, 'subjects', subject);
      setFilter(subject.id);
      await refresh(['subjects']);
    }
    setNewSubject('');
    setCreating(false);
  };

  const runImport = async (file: File, subjectId: string) => {
    setPending(null);
    setFilter(subjectId);
    setNotice('');
    const controller = new AbortController();
    const startedAt = now().toISOString();
    const show = (progress: VaultStage) => setRun({ name: file.name, progress, controller });
    show({ stage: 'reading', completedBytes: 0, totalBytes: file.size });
    try {
      let result: VaultImportResult;
      try {
        result = await importFile(file, { signal: controller.signal, onProgress: (progress) => show(progress as VaultStage) });
      } catch (error) {
        if (isAbortError(error) || controller.signal.aborted) return;
        if (error instanceof VaultFileTooLargeError) {
          setNotice(error.message);
          return;
        }
        // The original is kept even when it could not be converted.
        const message = error instanceof Error && error.message ? error.message : '';
        const { attachment } = importedRecords(file, subjectId, startedAt, { failure: message || 'No se pudo inicializar el convertidor.' }, corvelId);
        await store.saveImportedAttachment(userId, attachment);
        await refresh(['attachments']);
        setNotice(message || 'No se pudo importar este archivo.');
        return;
      }
      show({ stage: 'indexing' });
      const { attachment, note } = importedRecords(file, subjectId, startedAt, { result }, corvelId);
      const markdown = result.markdown;
      show({ stage: 'saving' });
      await store.saveImportedAttachment(userId, attachment, note);
      show({ stage: 'complete' });
      await refresh(['notes', 'attachments']);
      if (!markdown) setNotice(result.error || 'El original se guardó, pero no se pudo extraer texto para Dozoziv IA.');
    } catch (error) {
      setNotice(error instanceof Error && error.message ? error.message : 'No se pudo importar este archivo.');
    } finally {
      setRun(null);
    }
  };

  // The dialogs' own creator picks an existing subject by the store's name rule.
  const createInDialog = async (choose: (id: string) => void) => {
    const name = dialogSubject.trim();
    if (!name) return;
    const subject = await store.ensureCorvelSubject(userId, name);
    setDialogSubject('');
    choose(subject.id);
    await refresh(['subjects']);
  };

  const saveReassign = async () => {
    if (!reassign) return;
    const { note, attachment, subjectId } = reassign;
    try {
      if (note) {
        await store.putCorvelRecord(userId, 'notes', { ...note, subjectId, updatedAt: now().toISOString() });
        const owned = attachmentOfNote(note, data.attachments);
        if (owned) await store.putCorvelRecord(userId, 'attachments', { ...owned, subjectId });
        await refresh(['notes', 'attachments']);
      } else if (attachment) {
        await store.putCorvelRecord(userId, 'attachments', { ...attachment, subjectId });
        await refresh(['attachments']);
      }
    } catch (error) {
      const message = messageOf(error, 'No se pudo cambiar la materia de este material.');
      setReassign((open) => (open ? { ...open, error: message } : open));
      return;
    }
    setReassign(null);
    setFilter(subjectId);
  };

  const removeSubject = async (id: string) => {
    setRemoving({ id, busy: true, error: '' });
    try {
      await store.deleteCorvelSubject(userId, id);
      if (filter === id) setFilter('');
      setPending((open) => (open && open.subjectId === id ? { ...open, subjectId: '' } : open));
      setReassign((open) => (open && open.subjectId === id ? { ...open, subjectId: '' } : open));
      setRemoving(null);
      await refresh(['subjects', 'notes', 'attachments', 'cards', 'chats', 'collections', 'planner']);
    } catch (error) {
      setRemoving({ id, busy: false, error: error instanceof Error && error.message ? error.message : 'No se pudo eliminar esta materia.' });
    }
  };

  const subjectPicker = (value: string, choose: (id: string) => void) => (
    <>
      <select aria-label="Materia" value={value} onChange={(event) => choose(event.target.value)}>
        <option value="">Sin materia</option>
        {subjects.map((subject) => (
          <option key={subject.id} value={subject.id}>
            {subject.name}
          </option>
        ))}
      </select>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void createInDialog(choose);
        }}
      >
        <input aria-label="Crear nueva materia…" placeholder="Crear nueva materia…" value={dialogSubject} onChange={(event) => setDialogSubject(event.target.value)} />
        <button type="submit">Crear</button>
      </form>
    </>
  );

  const openNote = async (note: CorvelNote) => {
    const attachment = attachmentOfNote(note, data.attachments);
    const original = attachment ? await store.getCorvelOriginal(userId, attachment.id) : undefined;
    onOpenItem({
      id: note.id,
      title: note.title,
      markdown: note.markdown,
      kind: kindOf(note, attachment),
      sourceWorkspaceId: note.source?.workspaceId,
      original,
    });
  };

  const deleteNote = async (note: CorvelNote) => {
    try {
      await store.deleteVaultNote(userId, note);
      await refresh(['notes', 'attachments']);
    } catch (error) {
      setNotice(messageOf(error, DELETE_FAILED));
    }
  };

  const deleteFile = async (attachment: CorvelAttachment) => {
    try {
      await store.deleteCorvelRecord(userId, 'attachments', attachment.id);
      await refresh(['attachments']);
    } catch (error) {
      setNotice(messageOf(error, DELETE_FAILED));
    }
  };

  useEscape(!!pending, () => setPending(null));
  useEscape(!!reassign, () => setReassign(null));
  useEscape(!!removing, () => removing && !removing.busy && setRemoving(null));

  const importing = run !== null;
  const count = notes.length + loose.length;
  const empty = count === 0;
  const value = run ? progressValue(run.progress) : undefined;

  return (
    <div className="nuvra-vault">
      <aside className="nuvra-vault-rail" aria-label="Mis materias">
        <p className="nuvra-eyebrow">Espacios</p>
        <h2>Mis materias</h2>
        <button type="button" aria-pressed={filter === ''} onClick={() => setFilter('')}>
          Todo mi Vault <span>{data.notes.length} elementos</span>
        </button>
        {subjects.map((subject) => (
          <div key={subject.id} className="nuvra-vault-subject">
            <button type="button" aria-pressed={filter === subject.id} onClick={() => setFilter(subject.id)}>
              {subject.name} <span>{plural(data.notes.filter((note) => note.subjectId === subject.id).length)}</span>
            </button>
            <button type="button" aria-label={`Eliminar materia ${subject.name}`} onClick={() => setRemoving({ id: subject.id, busy: false, error: '' })}>
              ×
            </button>
          </div>
        ))}
        {subjects.length === 0 && (
          <div className="nuvra-vault-rail-empty">
            <strong>Crea tu primera materia</strong>
            <p>Después podrás agregarle apuntes y documentos.</p>
          </div>
        )}
        <button type="button" onClick={() => setCreating((open) => !open)}>
          Crear materia
        </button>
        {creating && (
          <form
            onSubmit={(event) => {
              event.preventDefault();
              void createSubject();
            }}
          >
            <input aria-label="Nombre de la materia" placeholder="Nombre de la materia" value={newSubject} onChange={(event) => setNewSubject(event.target.value)} />
            <button type="submit">Crear</button>
          </form>
        )}
      </aside>
      <main className="nuvra-vault-main">
        <header>
          <p className="nuvra-eyebrow">Vault académico</p>
          <h1>Biblioteca</h1>
          <p className="nuvra-eyebrow">{current ? 'MATERIA' : 'BIBLIOTECA'}</p>
          <h2>{current ? current.name : 'Todos tus apuntes'}</h2>
          <p>{current ? 'Documentos, notas y materiales que guardaste en esta materia.' : 'Tu contenido reciente, organizado y listo para continuar.'}</p>
        </header>
        <div className="nuvra-vault-toolbar">
          <input type="search" aria-label="Busca un tema..." placeholder="Busca un tema..." value={query} onChange={(event) => setQuery(event.target.value)} />
          <span data-testid="vault-counter">{counterText(count, query)}</span>
          <button type="button" disabled={importing} onClick={() => chooser.current?.click()}>
            Importar archivo
          </button>
          <input
            ref={chooser}
            type="file"
            hidden
            accept={IMPORT_ACCEPT}
            data-testid="vault-file-input"
            onChange={(event) => {
              const file = event.target.files?.[0];
              event.target.value = '';
              if (file) setPending({ file, subjectId: filter });
            }}
          />
        </div>
        {run && (
          <section role="status" aria-label={`Importando ${run.name}`} className="nuvra-vault-progress">
            <strong>{run.name}</strong>
            <span>{progressText(run.progress)}</span>
            <progress aria-label="Avance de importación" max={100} value={value} />
            <button type="button" onClick={() => run.controller.abort()}>
              Cancelar
            </button>
          </section>
        )}
        {notice && (
          <div role="alert" className="nuvra-vault-notice">
            <span>{notice}</span>
            <button type="button" aria-label="Cerrar aviso de importación" onClick={() => setNotice('')}>
              ×
            </button>
          </div>
        )}
        {empty ? (
          <div className="nuvra-vault-empty">
            <h3>{query.trim() ? 'No encontramos ese tema' : current ? `${current.name} está lista para recibir contenido` : 'Tu Vault está listo'}</h3>
            <p>{query.trim() ? 'Prueba con otra palabra, etiqueta o concepto relacionado.' : 'Importa un material existente o agrégalo desde Docs, Notes o Slides.'}</p>
            {!query.trim() && (
              <button type="button" disabled={importing} onClick={() => chooser.current?.click()}>
                Importar material
              </button>
            )}
          </div>
        ) : (
          <ul className="nuvra-vault-grid">
            {notes.map((note) => {
              const info = workspaceKindInfo(kindOf(note, attachmentOfNote(note, data.attachments)));
              return (
                <li key={note.id} data-testid={`vault-note-${note.id}`}>
                  <button type="button" className="nuvra-vault-card" onClick={() => void openNote(note)}>
                    <img src={info.icon} alt="" />
                    <span>{info.label}</span>
                    <strong>{note.title}</strong>
                    <time>{cardDate(note.updatedAt)}</time>
                  </button>
                  <button type="button" onClick={() => setReassign({ note, subjectId: note.subjectId })}>
                    {subjectName(note.subjectId) ?? 'Asignar materia'}
                  </button>
                  <button type="button" aria-label={`Eliminar del Vault ${note.title}`} onClick={() => void deleteNote(note)}>
                    Eliminar del Vault
                  </button>
                </li>
              );
            })}
            {loose.map((attachment) => {
              const info = workspaceKindInfo(kindOf(undefined, attachment));
              return (
                <li key={attachment.id} data-testid={`vault-loose-${attachment.id}`}>
                  <div className="nuvra-vault-card" aria-disabled="true">
                    <img src={info.icon} alt="" />
                    <span>{info.label}</span>
                    <strong>{attachment.name}</strong>
                    <time>{cardDate(attachment.createdAt)}</time>
                  </div>
                  <button type="button" onClick={() => setReassign({ attachment, subjectId: attachment.subjectId })}>
                    {subjectName(attachment.subjectId) ?? 'Asignar materia'}
                  </button>
                  <button type="button" aria-label={`Eliminar del Vault ${attachment.name}`} onClick={() => void deleteFile(attachment)}>
                    Eliminar del Vault
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </main>
      {pending && (
        <div role="dialog" aria-modal="true" aria-label="¿A qué materia pertenece?" className="nuvra-vault-dialog">
          <p className="nuvra-eyebrow">Organizar Vault</p>
          <h2>¿A qué materia pertenece?</h2>
          <p>“{pending.file.name}” se convertirá e indexará para Dozoziv IA.</p>
          {subjectPicker(pending.subjectId, (subjectId) => setPending((open) => (open ? { ...open, subjectId } : open)))}
          <button type="button" onClick={() => setPending(null)}>
            Cancelar
          </button>
          <button type="button" onClick={() => void runImport(pending.file, pending.subjectId)}>
            Importar aquí
          </button>
        </div>
      )}
      {reassign && (
        <div role="dialog" aria-modal="true" aria-label="Cambiar materia" className="nuvra-vault-dialog">
          <h2>Cambiar materia</h2>
          <p>También actualizaremos la materia que usa Dozoziv IA para este material.</p>
          {subjectPicker(reassign.subjectId, (subjectId) => setReassign((open) => (open ? { ...open, subjectId } : open)))}
          {reassign.error && <p role="alert">{reassign.error}</p>}
          <button type="button" onClick={() => setReassign(null)}>
            Cancelar
          </button>
          <button type="button" onClick={() => void saveReassign()}>
            Guardar materia
          </button>
        </div>
      )}
      {removing && <SubjectRemoval data={data} removing={removing} onCancel={() => !removing.busy && setRemoving(null)} onConfirm={() => void removeSubject(removing.id)} />}
    </div>
  );
}

function SubjectRemoval({ data, removing, onCancel, onConfirm }: { data: CorvelData; removing: { id: string; busy: boolean; error: string }; onCancel(): void; onConfirm(): void }) {
  const name = data.subjects.find((subject) => subject.id === removing.id)?.name;
  const count = (list: readonly { subjectId?: string }[]) => list.filter((item) => item.subjectId === removing.id).length;
  return (
    <div role="alertdialog" aria-modal="true" aria-label={`¿Eliminar ${name ?? 'esta materia'}?`} className="nuvra-vault-dialog">
      <h2>¿Eliminar {name ?? 'esta materia'}?</h2>
      <p>La materia se eliminará de tu lista, pero su contenido se conservará sin materia para que puedas organizarlo después.</p>
      <p>
        {count(data.notes)} apuntes, {count(data.attachments)} archivos, {count(data.collections)} materiales y {count(data.chats)} conversaciones quedarán en “Sin materia”.
      </p>
      {removing.error && <p role="alert">{removing.error}</p>}
      <button type="button" disabled={removing.busy} onClick={onCancel}>
        Cancelar
      </button>
      <button type="button" disabled={removing.busy} onClick={onConfirm}>
        {removing.busy ? 'Eliminando…' : 'Eliminar materia'}
      </button>
    </div>
  );
}
