// The tutor: conversations grounded in the Vault, and the designer that turns
// a topic into flashcards, a mock exam or guided practice for the lab.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { cleanAssistantContent } from '../../document/contentCleaner';
import type { PlatformAdapter } from '../../platform/types';
import { corvelId, corvelStore as pageStore, type CorvelStore } from '../corvelStore';
import type { CorvelChat, CorvelChatMessage, CorvelData, CorvelDataStore } from '../corvelTypes';
import { chooseModel, readyModels, storedPreference, storePreference, type ReadyModel } from './models';
import { retrieveVaultChunks, sourcesText } from './retrieval';
import { useEscape } from '../useEscape';
import { sanitizeMessageHtml } from '../../document/sanitize';
import {
  ASK_TEMPERATURE,
  DEFAULT_LEVEL,
  DESIGN_TEMPERATURE,
  DIFFICULTY_LABELS,
  NEW_CHAT_TITLE,
  TIME_LIMITS,
  TUTOR_LEVELS,
  askSystemText,
  chatTitleFor,
  clampCount,
  conversationSources,
  designerDefaults,
  designerSystemText,
  lastMessages,
  materialChatTitle,
  materialRecords,
  materialReplyText,
  materialRequestText,
  parseGeneratedMaterial,
  type MaterialKind,
  type MaterialRequest,
} from './tutor';
import { userMessage as messageOf } from '../../platform/userErrors';

export interface TutorScreenProps {
  userId: string;
  data: CorvelData;
  refresh(stores?: readonly CorvelDataStore[]): Promise<void>;
  onOpenLab(): void;
  ai?: Pick<PlatformAdapter['ai'], 'listModels' | 'chat'>;
  store?: CorvelStore;
  now?: () => Date;
}

const FOLLOW_DISTANCE = 120;
const SUGGESTIONS = ['Explícame este tema con un ejemplo', '¿Qué me falta dominar?', 'Conecta dos conceptos de mis apuntes'];
const RUNNING_MATERIAL: Record<MaterialKind, string> = { exam: 'tu examen', flashcards: 'tus flashcards', practice: 'tu práctica' };
const DESIGNER_TITLE: Record<MaterialKind, string> = {
  exam: 'Configurar examen simulado',
  flashcards: 'Configurar flashcards',
  practice: 'Configurar práctica guiada',
};
const DESIGNER_SUMMARY: Record<MaterialKind, [string, string]> = {
  exam: ['Evaluación con resultado final', 'Puede combinar opción múltiple y respuestas abiertas.'],
  flashcards: ['Recuerdo activo, frente y reverso', 'Una idea por tarjeta para memorizar y repasar.'],
  practice: ['Ejercicios con pistas y feedback inmediato', 'Avanza paso a paso y aprende de cada respuesta.'],
};

const byUpdated = (a: CorvelChat, b: CorvelChat) => (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0);

function loadPlatformAi(): Promise<Pick<PlatformAdapter['ai'], 'listModels' | 'chat'>> {
  return import('../../platform').then((module) => module.platform.ai);
}

export function assistantHtml(content: string): string {
  return sanitizeMessageHtml(cleanAssistantContent(content, { contentFormat: 'markdown', allowPageBreaks: false }));
}

type Running = { kind: 'ask' } | { kind: 'design'; material: MaterialKind };

export function TutorScreen({ userId, data, refresh, onOpenLab, ai: givenAi, store = pageStore, now = () => new Date() }: TutorScreenProps) {
  const [subjectId, setSubjectId] = useState('');
  const [level, setLevel] = useState(DEFAULT_LEVEL);
  const [draft, setDraft] = useState('');
  const [chats, setChats] = useState<CorvelChat[]>(data.chats);
  const [selectedId, setSelectedId] = useState('');
  const [startedNew, setStartedNew] = useState(false);
  const [renaming, setRenaming] = useState<{ id: string; text: string } | null>(null);
  const [deleting, setDeleting] = useState<{ chat: CorvelChat; busy: boolean } | null>(null);
  const [running, setRunning] = useState<Running | null>(null);
  const [designer, setDesigner] = useState<MaterialRequest | null>(null);
  const [notice, setNotice] = useState('');
  const [models, setModels] = useState<ReadyModel[]>([]);
  const [modelsLoading, setModelsLoading] = useState(true);
  const [modelKey, setModelKey] = useState('');
  const [error, setError] = useState('');
  const [following, setFollowing] = useState(true);
  const listRef = useRef<HTMLDivElement>(null);
  const aiRef = useRef(givenAi);
  aiRef.current = givenAi;
  const ai = useCallback(async () => aiRef.current ?? (await loadPlatformAi()), []);

  useEffect(() => setChats(data.chats), [data.chats]);

  const loadModels = useCallback(async () => {
    setModelsLoading(true);
    try {
      const catalog = await (await ai()).listModels();
      const ready = readyModels(catalog);
      setModels(ready);
      setModelKey(chooseModel(ready, storedPreference()));
    } catch (failure) {
      setError(messageOf(failure, 'No se pudieron cargar los modelos disponibles.'));
    } finally {
      setModelsLoading(false);
    }
  }, [ai]);

  useEffect(() => {
    void loadModels();
  }, [loadModels]);

  const active = useMemo(() => chats.filter((chat) => !chat.archived).sort(byUpdated), [chats]);
  const archived = useMemo(() => chats.filter((chat) => chat.archived).sort(byUpdated), [chats]);
  const selected = chats.find((chat) => chat.id === selectedId);
  const current = selected ?? (startedNew ? undefined : active[0]);
  const model = models.find((m) => m.key === modelKey);
  const subjectName = (id: string) => data.subjects.find((subject) => subject.id === id)?.name;
  const notesIn = (id: string) => (id ? data.notes.filter((note) => note.subjectId === id).length : data.notes.length);

  const select = (chat: CorvelChat) => {
    setSelectedId(chat.id);
    setStartedNew(false);
    setSubjectId(chat.subjectId);
    setLevel(chat.confidence || DEFAULT_LEVEL);
    if (chat.modelProvider && chat.modelId) setModelKey(`${chat.modelProvider}::${chat.modelId}`);
    setFollowing(true);
  };

  const startNew = () => {
    setSelectedId('');
    setStartedNew(true);
    setError('');
  };

  const upsert = (chat: CorvelChat) => setChats((list) => [chat, ...list.filter((other) => other.id !== chat.id)]);

  // Stores the conversation; a failure is shown and answers false.
  const keep = async (chat: CorvelChat): Promise<boolean> => {
    try {
      await store.putCorvelRecord(userId, 'chats', chat);
    } catch (failure) {
      setError(messageOf(failure, 'No se pudo guardar este chat localmente.'));
      return false;
    }
    upsert(chat);
    setSelectedId(chat.id);
    setStartedNew(false);
    return true;
  };

  const message = (role: CorvelChatMessage['role'], content: string): CorvelChatMessage => ({
    id: corvelId('study-message'),
    role,
    content,
    createdAt: now().toISOString(),
  });

  const conversationFor = (title: string, chosenSubject: string): CorvelChat => {
    const at = now().toISOString();
    return current ?? { id: corvelId('study-chat'), title, subjectId: chosenSubject, confidence: level, messages: [], archived: false, createdAt: at, updatedAt: at };
  };

  const ask = async (text: string) => {
    if (!text.trim() || !model || running) return;
    setError('');
    setRunning({ kind: 'ask' });
    setFollowing(true);
    try {
      const chunks = retrieveVaultChunks(data.notes, text, subjectId || undefined);
      const base = conversationFor(chatTitleFor(text), subjectId);
      let chat: CorvelChat = {
        ...base,
        messages: [...base.messages, message('user', text)],
        subjectId,
        confidence: level,
        modelProvider: model.provider,
        modelId: model.id,
        updatedAt: now().toISOString(),
      };
      if (!(await keep(chat))) return;
      setDraft('');
      try {
        const result = await (await ai()).chat({
          provider: model.provider,
          model: model.id,
          temperature: ASK_TEMPERATURE,
          messages: [{ role: 'system', content: askSystemText(level, chunks) }, ...lastMessages(chat.messages).map(({ role, content }) => ({ role, content }))],
        });
        chat = { ...chat, messages: [...chat.messages, message('assistant', result.content)], updatedAt: now().toISOString() };
        await keep(chat);
      } catch (failure) {
        setError(messageOf(failure, 'No se pudo consultar Dozoziv IA.'));
      }
    } finally {
      setRunning(null);
    }
  };

  const openDesigner = (kind: MaterialKind) => {
    setError('');
    setDesigner(designerDefaults(kind, current, subjectId, data.notes.length > 0, level));
  };

  const design = async (request: MaterialRequest) => {
    if (!request.topic.trim() || !model || running) return;
    setError('');
    setNotice('');
    setRunning({ kind: 'design', material: request.kind });
    setFollowing(true);
    try {
      const subject = subjectName(request.subjectId) ?? 'Todas las materias';
      const previous = current?.messages ?? [];
      const base = conversationFor(materialChatTitle(request), request.subjectId);
      let chat: CorvelChat = {
        ...base,
        messages: [...base.messages, message('user', materialRequestText(request))],
        subjectId: request.subjectId,
        confidence: level,
        modelProvider: model.provider,
        modelId: model.id,
        updatedAt: now().toISOString(),
      };
      if (!(await keep(chat))) return;
      try {
        const sources =
          request.sourceMode === 'vault'
            ? sourcesText(retrieveVaultChunks(data.notes, `${request.topic} ${request.objective}`, request.subjectId || undefined))
            : request.sourceMode === 'conversation'
              ? conversationSources(previous)
              : '';
        const startedAt = now().toISOString();
        const result = await (await ai()).chat({
          provider: model.provider,
          model: model.id,
          temperature: DESIGN_TEMPERATURE,
          messages: [
            { role: 'system', content: designerSystemText(request, subject, sources) },
            { role: 'user', content: materialRequestText(request) },
          ],
        });
        const material = parseGeneratedMaterial(result.content, clampCount(request.count));
        const { cards, collection } = materialRecords(material, request, startedAt, corvelId);
        for (const card of cards) await store.putCorvelRecord(userId, 'cards', card);
        await store.putCorvelRecord(userId, 'collections', collection);
        chat = { ...chat, messages: [...chat.messages, message('assistant', materialReplyText(material, request.kind))], updatedAt: now().toISOString() };
        await keep(chat);
        await refresh(['cards', 'collections']);
        setDesigner(null);
        setNotice(`${material.title} · ${cards.length} elementos guardados`);
      } catch (failure) {
        setError(messageOf(failure, 'No se pudo generar el material de estudio.'));
      }
    } finally {
      setRunning(null);
    }
  };

  const rename = async (chat: CorvelChat, text: string) => {
    setRenaming(null);
    const title = text.trim();
    if (!title) return;
    const next = { ...chat, title: title.slice(0, 90) };
    try {
      await store.putCorvelRecord(userId, 'chats', next);
      setChats((list) => list.map((other) => (other.id === chat.id ? next : other)));
    } catch (failure) {
      setError(messageOf(failure, 'No se pudo guardar este chat localmente.'));
    }
  };

  const setArchived = async (chat: CorvelChat, value: boolean) => {
    const next = { ...chat, archived: value, updatedAt: now().toISOString() };
    try {
      await store.putCorvelRecord(userId, 'chats', next);
      setChats((list) => list.map((other) => (other.id === chat.id ? next : other)));
      if (value && current?.id === chat.id) startNew();
    } catch (failure) {
      setError(messageOf(failure, 'No se pudo guardar este chat localmente.'));
    }
  };

  const remove = async (chat: CorvelChat) => {
    setDeleting({ chat, busy: true });
    setChats((list) => list.filter((other) => other.id !== chat.id));
    try {
      await store.deleteCorvelRecord(userId, 'chats', chat.id);
    } catch (failure) {
      setChats((list) => [...list.filter((other) => other.id !== chat.id), chat].sort(byUpdated));
      setError(messageOf(failure, 'No se pudo eliminar este chat.'));
    } finally {
      setDeleting(null);
    }
  };

  // Follow new messages only while the reader is near the bottom.
  const messages = current?.messages ?? [];
  const scrollToEnd = () => {
    const list = listRef.current;
    if (list) list.scrollTop = list.scrollHeight;
  };
  useLayoutEffect(() => {
    scrollToEnd();
    setFollowing(true);
  }, [current?.id]);
  useLayoutEffect(() => {
    if (following) scrollToEnd();
  }, [messages.length, running, following]);

  const composerKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      void ask(draft);
    }
  };

  useEscape(!!deleting && !designer, () => deleting && !deleting.busy && setDeleting(null));
  useEscape(!!designer, () => !running && setDesigner(null));

  const noModel = !model;
  const notes = notesIn(subjectId);

  return (
    <div className="nuvra-tutor">
      <aside className="nuvra-tutor-sidebar" aria-label="Conversaciones de Dozoziv IA">
        <div className="nuvra-tutor-brand">
          <strong>Dozoziv IA</strong>
          <span>Entrenamiento</span>
        </div>
        <button type="button" className="nuvra-study-primary" onClick={startNew}>
          Nueva conversación
        </button>
        <h3>Recientes</h3>
        {active.length === 0 && <p className="nuvra-study-muted">Tus conversaciones aparecerán aquí.</p>}
        <ul>
          {active.map((chat) => (
            <ChatRow
              key={chat.id}
              chat={chat}
              current={current?.id === chat.id}
              subject={subjectName(chat.subjectId) ?? 'Todas las materias'}
              renaming={renaming?.id === chat.id ? renaming.text : null}
              onSelect={() => select(chat)}
              onRenameStart={() => setRenaming({ id: chat.id, text: chat.title })}
              onRenameText={(text) => setRenaming({ id: chat.id, text })}
              onRenameDone={(text) => void rename(chat, text)}
              onRenameCancel={() => setRenaming(null)}
              onArchive={() => void setArchived(chat, true)}
              onDelete={() => setDeleting({ chat, busy: false })}
            />
          ))}
        </ul>
        {archived.length > 0 && (
          <details className="nuvra-tutor-archived">
            <summary>Archivados ({archived.length})</summary>
            <ul>
              {archived.map((chat) => (
                <li key={chat.id} className="nuvra-tutor-row" data-current={current?.id === chat.id}>
                  <button type="button" className="nuvra-tutor-row-main" onClick={() => select(chat)}>
                    <strong>{chat.title}</strong>
                    <span>Archivado</span>
                  </button>
                  <button type="button" onClick={() => void setArchived(chat, false)}>
                    Recuperar
                  </button>
                  <button type="button" aria-label={`Eliminar ${chat.title}`} onClick={() => setDeleting({ chat, busy: false })}>
                    Eliminar
                  </button>
                </li>
              ))}
            </ul>
          </details>
        )}
      </aside>
      <section className="nuvra-tutor-main" aria-label={current?.title ?? NEW_CHAT_TITLE}>
        <header className="nuvra-tutor-header">
          <div>
            <h2>{current?.title ?? NEW_CHAT_TITLE}</h2>
            <p className="nuvra-study-muted">
              {subjectName(subjectId) ?? 'Todas las materias'} · {notes} {notes === 1 ? 'apunte' : 'apuntes'} del Vault · Solo en este dispositivo
            </p>
          </div>
          <div className="nuvra-tutor-controls">
            <label>
              Materia
              <select className="nuvra-study-select" value={subjectId} onChange={(event) => setSubjectId(event.target.value)}>
                <option value="">Todas</option>
                {data.subjects.map((subject) => (
                  <option key={subject.id} value={subject.id}>
                    {subject.name}
                  </option>
                ))}
              </select>
            </label>
            <label>
              Modelo
              <select
                className="nuvra-study-select"
                value={modelKey}
                disabled={modelsLoading || models.length === 0}
                onChange={(event) => {
                  setModelKey(event.target.value);
                  storePreference(event.target.value);
                }}
              >
                {modelsLoading ? (
                  <option value="">Cargando…</option>
                ) : models.length === 0 ? (
                  <option value="">Sin modelos</option>
                ) : (
                  models.map((m) => (
                    <option key={m.key} value={m.key}>
                      {m.name}
                    </option>
                  ))
                )}
              </select>
            </label>
            <label>
              Nivel
              <select className="nuvra-study-select" value={level} onChange={(event) => setLevel(Number(event.target.value))}>
                {TUTOR_LEVELS.map((entry) => (
                  <option key={entry.level} value={entry.level}>
                    {entry.label}
                  </option>
                ))}
              </select>
            </label>
            <button type="button" onClick={() => void loadModels()}>
              Actualizar
            </button>
          </div>
        </header>
        <div
          className="nuvra-tutor-messages"
          ref={listRef}
          data-testid="tutor-messages"
          onScroll={(event) => {
            const list = event.currentTarget;
            setFollowing(list.scrollHeight - list.scrollTop - list.clientHeight <= FOLLOW_DISTANCE);
          }}
        >
          {messages.length === 0 && !running ? (
            <div className="nuvra-tutor-empty">
              <h3>¿Qué quieres entender hoy?</h3>
              <p>Pregunta sobre cualquier materia. Dozoziv IA usará lo que ya guardaste en tu Vault.</p>
              <div>
                {SUGGESTIONS.map((suggestion) => (
                  <button key={suggestion} type="button" onClick={() => setDraft(suggestion)}>
                    {suggestion}
                  </button>
                ))}
              </div>
            </div>
          ) : (
            messages.map((entry) =>
              entry.role === 'user' ? (
                <div key={entry.id} className="nuvra-tutor-message" data-role="user">
                  {entry.content}
                </div>
              ) : (
                <div key={entry.id} className="nuvra-tutor-message" data-role="assistant" dangerouslySetInnerHTML={{ __html: assistantHtml(entry.content) }} />
              ),
            )
          )}
          {running && (
            <div className="nuvra-tutor-message" data-role="assistant" role="status">
              {running.kind === 'design' ? `Creando ${RUNNING_MATERIAL[running.material]}…` : 'Estoy revisando tu Vault…'}
            </div>
          )}
        </div>
        {!following && (
          <button
            type="button"
            className="nuvra-tutor-jump"
            onClick={() => {
              scrollToEnd();
              setFollowing(true);
            }}
          >
            Último mensaje
          </button>
        )}
        {notice && (
          <div role="status" className="nuvra-study-notice">
            <span>{notice}</span>
            <button type="button" onClick={onOpenLab}>
              Abrir Laboratorio
            </button>
            <button type="button" aria-label="Cerrar aviso" onClick={() => setNotice('')}>
              ×
            </button>
          </div>
        )}
        <footer className="nuvra-tutor-composer">
          <div className="nuvra-tutor-design-row" role="group" aria-label="Diseñar material">
            <span>Diseñar material</span>
            {(['exam', 'flashcards', 'practice'] as const).map((kind) => (
              <button key={kind} type="button" disabled={!!running || noModel} onClick={() => openDesigner(kind)}>
                {kind === 'exam' ? 'Examen simulado' : kind === 'flashcards' ? 'Flashcards' : 'Práctica guiada'}
              </button>
            ))}
          </div>
          <form
            onSubmit={(event) => {
              event.preventDefault();
              void ask(draft);
            }}
          >
            <textarea
              className="nuvra-study-textarea"
              aria-label="Pregunta lo que quieras…"
              placeholder="Pregunta lo que quieras…"
              value={draft}
              onChange={(event) => setDraft(event.target.value)}
              onKeyDown={composerKey}
            />
            <button type="submit" className="nuvra-study-primary" disabled={!!running || !draft.trim() || noModel}>
              Enviar pregunta
            </button>
          </form>
          <p className="nuvra-study-muted">Dozoziv IA puede equivocarse. Comprueba los datos importantes.</p>
          {error && (
            <p role="alert" className="nuvra-study-error">
              {error}
            </p>
          )}
        </footer>
      </section>
      {designer && (
        <Designer
          request={designer}
          data={data}
          running={running?.kind === 'design'}
          error={error}
          canCreate={!running && !noModel && !!designer.topic.trim()}
          onChange={setDesigner}
          onCancel={() => !running && setDesigner(null)}
          onCreate={() => void design(designer)}
          notesIn={notesIn}
        />
      )}
      {deleting && (
        <div
          role="alertdialog"
          aria-modal="true"
          aria-label="¿Eliminar esta conversación?"
          className="nuvra-study-dialog"
        >
          <div className="nuvra-study-dialog-card">
            <h2>¿Eliminar esta conversación?</h2>
            <p>“{deleting.chat.title}” y todos sus mensajes se borrarán de este dispositivo.</p>
            <div className="nuvra-study-dialog-actions">
              <button type="button" autoFocus disabled={deleting.busy} onClick={() => setDeleting(null)}>
                Cancelar
              </button>
              <button type="button" className="nuvra-study-danger" disabled={deleting.busy} onClick={() => void remove(deleting.chat)}>
                {deleting.busy ? 'Eliminando…' : 'Eliminar'}
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}

interface ChatRowProps {
  chat: CorvelChat;
  current: boolean;
  subject: string;
  renaming: string | null;
  onSelect(): void;
  onRenameStart(): void;
  onRenameText(text: string): void;
  onRenameDone(text: string): void;
  onRenameCancel(): void;
  onArchive(): void;
  onDelete(): void;
}

function ChatRow({ chat, current, subject, renaming, onSelect, onRenameStart, onRenameText, onRenameDone, onRenameCancel, onArchive, onDelete }: ChatRowProps) {
  return (
    <li className="nuvra-tutor-row" data-current={current}>
      {renaming !== null ? (
        <input
          className="nuvra-study-input"
          aria-label="Cambiar nombre"
          autoFocus
          maxLength={90}
          value={renaming}
          onChange={(event) => onRenameText(event.target.value)}
          onBlur={(event) => onRenameDone(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') onRenameDone(event.currentTarget.value);
            if (event.key === 'Escape') onRenameCancel();
          }}
        />
      ) : (
        <button type="button" className="nuvra-tutor-row-main" aria-current={current || undefined} onClick={onSelect}>
          <strong>{chat.title}</strong>
          <span>{subject}</span>
        </button>
      )}
      <div className="nuvra-tutor-row-actions">
        <button type="button" title="Cambiar nombre" aria-label={`Cambiar nombre ${chat.title}`} onClick={onRenameStart}>
          Cambiar nombre
        </button>
        <button type="button" title="Archivar" aria-label={`Archivar ${chat.title}`} onClick={onArchive}>
          Archivar
        </button>
        <button type="button" title="Eliminar" aria-label={`Eliminar ${chat.title}`} onClick={onDelete}>
          Eliminar
        </button>
      </div>
    </li>
  );
}

interface DesignerProps {
  request: MaterialRequest;
  error: string;
  data: CorvelData;
  running: boolean;
  canCreate: boolean;
  onChange(request: MaterialRequest): void;
  onCancel(): void;
  onCreate(): void;
  notesIn(subjectId: string): number;
}

function Designer({ request, error, data, running, canCreate, onChange, onCancel, onCreate, notesIn }: DesignerProps) {
  const set = <K extends keyof MaterialRequest>(key: K, value: MaterialRequest[K]) => onChange({ ...request, [key]: value });
  const [summary, detail] = DESIGNER_SUMMARY[request.kind];
  const sourceLine =
    request.sourceMode === 'vault'
      ? `Dozoziv buscará fragmentos relevantes entre ${notesIn(request.subjectId)} materiales del Vault.`
      : request.sourceMode === 'conversation'
        ? 'Dozoziv tomará el tema y el contexto reciente de esta conversación.'
        : 'El material no dependerá de documentos guardados.';
  return (
    <div role="dialog" aria-modal="true" aria-label={DESIGNER_TITLE[request.kind]} className="nuvra-study-dialog">
      <form
        className="nuvra-study-dialog-card nuvra-tutor-designer"
        onSubmit={(event) => {
          event.preventDefault();
          if (canCreate) onCreate();
        }}
      >
        <p className="nuvra-eyebrow">Diseñar material</p>
        <h2>{DESIGNER_TITLE[request.kind]}</h2>
        <p>Dozoziv usará estas decisiones para crear una experiencia de estudio específica, no una lista genérica de preguntas.</p>
        <div className="nuvra-tutor-designer-summary">
          <strong>{summary}</strong>
          <span>{detail}</span>
        </div>
        <label className="nuvra-study-label">
          ¿Qué tema o contenido quieres trabajar?
          <textarea className="nuvra-study-textarea" autoFocus placeholder="Ej. Funciones, ciclos y arreglos de la unidad 2" value={request.topic} onChange={(event) => set('topic', event.target.value)} />
        </label>
        <label className="nuvra-study-label">
          ¿Qué debería lograr el estudiante?
          <input className="nuvra-study-input" placeholder="Ej. Detectar en qué conceptos todavía cometo errores" value={request.objective} onChange={(event) => set('objective', event.target.value)} />
        </label>
        <div className="nuvra-tutor-designer-grid">
          <label className="nuvra-study-label">
            Materia
            <select className="nuvra-study-select" value={request.subjectId} onChange={(event) => set('subjectId', event.target.value)}>
              <option value="">Todas las materias</option>
              {data.subjects.map((subject) => (
                <option key={subject.id} value={subject.id}>
                  {subject.name}
                </option>
              ))}
            </select>
          </label>
          <label className="nuvra-study-label">
            Basado en
            <select className="nuvra-study-select" value={request.sourceMode} onChange={(event) => set('sourceMode', event.target.value as MaterialRequest['sourceMode'])}>
              <option value="vault">Mis materiales del Vault</option>
              <option value="conversation">Tema y conversación actual</option>
              <option value="general">Conocimiento general</option>
            </select>
          </label>
          <label className="nuvra-study-label">
            Dificultad
            <select className="nuvra-study-select" value={request.difficulty} onChange={(event) => set('difficulty', event.target.value as MaterialRequest['difficulty'])}>
              {(Object.keys(DIFFICULTY_LABELS) as MaterialRequest['difficulty'][]).map((id) => (
                <option key={id} value={id}>
                  {DIFFICULTY_LABELS[id]}
                </option>
              ))}
            </select>
          </label>
          <label className="nuvra-study-label">
            Cantidad
            <input
              className="nuvra-study-input"
              type="number"
              min={3}
              max={30}
              value={request.count}
              onChange={(event) => {
                const n = Number.parseInt(event.target.value, 10);
                set('count', Number.isNaN(n) ? 3 : n);
              }}
            />
          </label>
          {request.kind === 'exam' && (
            <>
              <label className="nuvra-study-label">
                Tipo de preguntas
                <select className="nuvra-study-select" value={request.examFormat} onChange={(event) => set('examFormat', event.target.value as MaterialRequest['examFormat'])}>
                  <option value="mixed">Mixto</option>
                  <option value="multiple-choice">Opción múltiple</option>
                  <option value="open">Preguntas abiertas</option>
                </select>
              </label>
              <label className="nuvra-study-label">
                Tiempo límite
                <select className="nuvra-study-select" value={request.timeLimitMinutes} onChange={(event) => set('timeLimitMinutes', Number(event.target.value))}>
                  {TIME_LIMITS.map((minutes) => (
                    <option key={minutes} value={minutes}>
                      {minutes} minutos
                    </option>
                  ))}
                </select>
              </label>
            </>
          )}
          {request.kind === 'practice' && (
            <label className="nuvra-study-label">
              Dinámica
              <select className="nuvra-study-select" value={request.practiceMode} onChange={(event) => set('practiceMode', event.target.value as MaterialRequest['practiceMode'])}>
                <option value="guided">Guiada con pistas</option>
                <option value="challenge">Retos aplicados</option>
                <option value="mastery">Dominio progresivo</option>
              </select>
            </label>
          )}
        </div>
        <p className="nuvra-study-muted">{sourceLine}</p>
        {error && (
          <p role="alert" className="nuvra-study-error">
            {error}
          </p>
        )}
        <div className="nuvra-study-dialog-actions">
          <button type="button" disabled={running} onClick={onCancel}>
            Cancelar
          </button>
          <button type="submit" className="nuvra-study-primary" disabled={!canCreate}>
            Crear material
          </button>
        </div>
      </form>
    </div>
  );
}
