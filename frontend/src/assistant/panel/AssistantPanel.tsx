// The floating assistant over the document, note and slide workspaces: dock
// button, chat history, prompt, model and task pickers and the status line.
// The logic lives in the modules beside it; this wires them to React.
import type { Editor } from '@tiptap/core';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { NativeDocument } from '../../document/types';
import type { PlatformAdapter } from '../../platform/types';
import { modeLabel, type ApplyResult, type DocumentAction } from '../types';
import { applyActionToEditor } from '../editorChange';
import { formatTokensPerSecond, messageHtml, streamingContent, type Phase, PHASE_TEXT } from './answer';
import { StreamRenderer } from './streamRender';
import {
  CATALOG_RETRIES,
  CATALOG_RETRY_MS,
  catalogStatusText,
  EMPTY_CATALOG,
  isLocalModel,
  isPresentationMode,
  isWriterModel,
  keptSelection,
  modelClass,
  noReadyModelsText,
  normaliseCatalog,
  PREFERRED_MODEL_KEY,
  warmupKey,
  type PanelCatalog,
} from './catalog';
import { deckModelMessage, providerLabel } from '../../platform/modelCatalog';
import { captureCurrentBlock, captureEditorContext, captureSelection } from './editorContext';
import { chatSessions, deckTopics, emptySession, newMessageId, setDeckTopic, type ChatMessage, type ChatSession } from './session';
import { initialSkill, offeredSkill, skillName, skillsFor } from './skills';
import { startTurn, type RunningTurn } from './turn';
import type { SourceSelection } from '../types';
import { VaultControl, type VaultActions } from './VaultControl';
import './panel.css';
import { userMessage as failureInWords } from '../../platform/userErrors';

export type PanelMode = 'note' | 'document' | 'presentation' | 'split' | 'index';

// What the deck studio (built beside the panel) receives in the presentation modes.
export interface DeckStudioHost {
  provider: string;
  modelId: string;
  modelMessage: string;
  topic: string;
  answer: { id: number; value: string } | null;
  presentation: NativeDocument | null;
  selectedSlide: number;
  editing: boolean;
  onBusyChange(busy: boolean): void;
  onComposerChange(state: { placeholder: string; disabled: boolean }): void;
  onStartOver(): void;
  onFocusSlide(slideNumber: number): void;
}

export interface AssistantPanelProps {
  adapter: PlatformAdapter;
  visible: boolean;
  sessionKey: string;
  mode: PanelMode;
  fileKind: 'markdown' | 'nuvradoc';
  title: string;
  editor: Editor | null;
  presentation: NativeDocument | null;
  selectedSlide: number;
  onFocusSlide(slideNumber: number): void;
  // The workspace's handling of an accepted action (compiled documents and the document model).
  onDocumentAction?(action: DocumentAction): ApplyResult;
  renderDeckStudio?(host: DeckStudioHost): ReactNode;
  // Shows the Vault control when given.
  vault?: VaultActions | null;
  storage?: Storage;
}

const EDIT_MARKER = '__edit-active-presentation__';
const handled = new Set<string>();

function examples(mode: string, kind: string): string[] {
  if (isPresentationMode(mode)) return ['“Crea un pitch de 8 slides para aprobar un nuevo producto”', '“Diseña una presentación visual para explicar este tema”', '“Necesito un deck ejecutivo con datos, gráficas y un cierre claro”'];
  if (kind === 'focus') return ['“Investiga este tema y cita las fuentes”', '“Analiza estos argumentos y compáralos”', '“Crea un borrador estructurado sobre esto”'];
  if (kind === 'local') return ['“Resume estas ideas en cinco puntos”', '“Mejora la claridad de este párrafo”', '“Explícame este tema para estudiarlo”'];
  return ['“Crea un resumen del documento”', '“Corrige el párrafo seleccionado”', '“Agrega una conclusión al final”'];
}

function Message({ message, note, busy, onAccept, onReject }: { message: ChatMessage; note: boolean; busy: boolean; onAccept(): void; onReject(): void }) {
  // The raw reply is shown without its envelope.
  const html = useMemo(() => (message.role === 'assistant' ? messageHtml(streamingContent(message.content), note) : ''), [message.content, message.role, note]);
  const preview = useMemo(() => (message.action ? messageHtml(message.action.content ?? '', note) : ''), [message.action, note]);
  return (
    <li className="nuvra-ai__message" data-role={message.role} data-message-id={message.id} data-accepted={message.accepted === undefined ? 'pending' : String(message.accepted)}>
      <div className="nuvra-ai__message-head">
        <strong>{message.role === 'user' ? 'Tu' : 'Asistente'}</strong>
        {message.action ? <span className="nuvra-ai__badge">{modeLabel(message.action.mode)}</span> : null}
        {message.tokensPerSecond ? (
          <span className="nuvra-ai__badge" data-testid="ai-tokens-per-second" title="Tokens por segundo generados por el modelo">
            {formatTokensPerSecond(message.tokensPerSecond)}
          </span>
        ) : null}
        {message.accepted === true ? <span className="nuvra-ai__badge" data-state="applied">Aplicado</span> : null}
        {message.accepted === false ? <span className="nuvra-ai__badge" data-state="rejected">Descartado</span> : null}
      </div>
      {message.role === 'user' ? <p className="nuvra-ai__text">{message.content}</p> : message.action ? null : <div className="nuvra-ai__html" dangerouslySetInnerHTML={{ __html: html }} />}
      {message.action ? (
        <details className="nuvra-ai__proposal">
          <summary>Ver contenido propuesto</summary>
          {preview ? <div className="nuvra-ai__html" dangerouslySetInnerHTML={{ __html: preview }} /> : <p>(sin contenido)</p>}
        </details>
      ) : null}
      {message.action && message.accepted === undefined ? (
        <div className="nuvra-ai__decision">
          <button type="button" onClick={onReject} disabled={busy}>
            Rechazar
          </button>
          <button type="button" className="nuvra-ai__primary" onClick={onAccept} disabled={busy}>
            Aceptar
          </button>
        </div>
      ) : null}
    </li>
  );
}

export function AssistantPanel(props: AssistantPanelProps) {
  const { adapter, visible, sessionKey, mode, editor } = props;
  const storage = props.storage ?? (typeof localStorage !== 'undefined' ? localStorage : undefined);
  const presentation = isPresentationMode(mode);
  const note = mode === 'note';
  const [session, setSessionState] = useState<ChatSession>(() => chatSessions.get(sessionKey) ?? emptySession(initialSkill(mode)));
  const [open, setOpen] = useState(false);
  const [catalog, setCatalog] = useState<PanelCatalog>(EMPTY_CATALOG);
  const [catalogStatus, setCatalogStatus] = useState('');
  const [phase, setPhase] = useState<Phase>('idle');
  const [status, setStatus] = useState('');
  const [busy, setBusy] = useState(false);
  const [streaming, setStreaming] = useState(false);
  const settledRef = useRef<HTMLDivElement>(null);
  const tailRef = useRef<HTMLDivElement>(null);
  const renderer = useRef<StreamRenderer | null>(null);
  const [picker, setPicker] = useState<'model' | 'task' | null>(null);
  const [deckTopic, setDeckTopicState] = useState(() => deckTopics.get(sessionKey) ?? '');
  const [deckAnswer, setDeckAnswer] = useState<{ id: number; value: string } | null>(null);
  const [deckBusy, setDeckBusy] = useState(false);
  const [composer, setComposer] = useState<{ placeholder: string; disabled: boolean } | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const prompt = useRef<HTMLTextAreaElement>(null);
  const running = useRef<RunningTurn | null>(null);
  const captured = useRef<{ selection: SourceSelection | null; currentBlock: SourceSelection | null }>({ selection: null, currentBlock: null });
  const mounted = useRef(true);
  const frame = useRef<{ id: number; text: string } | null>(null);
  const retries = useRef(0);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Another key: that session's state, or a fresh one.
  useEffect(() => {
    setSessionState(chatSessions.get(sessionKey) ?? emptySession(initialSkill(mode)));
    setDeckTopicState(deckTopics.get(sessionKey) ?? '');
  }, [sessionKey]);

  const setSession = useCallback(
    (change: (current: ChatSession) => ChatSession) => {
      setSessionState((current) => {
        const next = change(current);
        chatSessions.set(sessionKey, next);
        return next;
      });
    },
    [sessionKey],
  );

  const model = catalog.models.find((m) => m.id === session.modelId) ?? null;
  const skills = skillsFor(mode, model);
  const skillId = offeredSkill(mode, model, session.skillId);
  const readyModels = catalog.models.filter((m) => m.ready);

  useEffect(() => {
    if (skillId !== session.skillId) setSession((s) => ({ ...s, skillId }));
  }, [skillId, session.skillId, setSession]);

  // ---------- catalog ----------

  const refresh = useCallback(async () => {
    try {
      const raw = await adapter.ai.listModels();
      if (!mounted.current) return;
      const next = normaliseCatalog(raw, mode);
      console.info('[ai] useAiSession.refreshModels', { status: next.status, providers: next.providers.length, models: next.models.length, ready: next.models.filter((m) => m.ready).length });
      setCatalog(next);
      setCatalogStatus(catalogStatusText(next, mode));
      setSession((s) => ({ ...s, modelId: keptSelection(next, s.modelId) }));
    } catch (error) {
      if (!mounted.current) return;
      const empty = { ...EMPTY_CATALOG, status: 'error' };
      console.info('[ai] useAiSession.refreshModels', { status: 'error', providers: 0, models: 0, ready: 0 });
      setCatalog(empty);
      setCatalogStatus(failureInWords(error, 'Error cargando modelos.'));
    }
  }, [adapter, mode, setSession]);

  useEffect(() => {
    if (!visible) return;
    retries.current = 0;
    void refresh();
  }, [visible, refresh]);

  useEffect(() => {
    if (!visible || catalog.models.length > 0 || retries.current >= CATALOG_RETRIES) return;
    const timer = setTimeout(() => {
      retries.current += 1;
      void refresh();
    }, CATALOG_RETRY_MS);
    return () => clearTimeout(timer);
  }, [visible, catalog, refresh]);

  // The preferred model, and a warm-up once per model.
  useEffect(() => {
    if (model?.provider && model.id) storage?.setItem(PREFERRED_MODEL_KEY, JSON.stringify({ provider: model.provider, model: model.id }));
  }, [model?.provider, model?.id, storage]);

  useEffect(() => {
    if (!visible || !model?.ready) return;
    const pair = `${model.provider}::${model.id}`;
    if (handled.has(pair)) return;
    handled.add(pair);
    if (storage?.getItem(warmupKey(model)) === '1' || isWriterModel(model)) return;
    void adapter.ai.warmup(model.provider, model.id).then(
      () => storage?.setItem(warmupKey(model), '1'),
      () => undefined,
    );
  }, [visible, model, adapter, storage]);

  // ---------- editor context ----------

  const capture = useCallback(() => {
    captured.current = { selection: captureSelection(editor), currentBlock: captureCurrentBlock(editor) };
  }, [editor]);

  useEffect(() => {
    if (!editor || editor.isDestroyed) return;
    const onBlur = () => capture();
    editor.on('blur', onBlur);
    return () => {
      editor.off('blur', onBlur);
    };
  }, [editor, capture]);

  // ---------- opening and closing ----------

  const openPanel = () => {
    setOpen(true);
    setTimeout(() => prompt.current?.focus(), 80);
  };

  useEffect(() => {
    if (!visible) setOpen(false);
  }, [visible]);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      if (picker) setPicker(null);
      else setOpen(false);
    };
    document.addEventListener('pointerdown', onPointer);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('pointerdown', onPointer);
      document.removeEventListener('keydown', onKey);
    };
  }, [open, picker]);

  // ---------- a turn ----------

  const showText = (text: string) => {
    // Chunks arrive faster than frames: the live bubble is drawn once per frame.
    if (frame.current) {
      frame.current.text = text;
      return;
    }
    const pending = { id: 0, text };
    frame.current = pending;
    pending.id = requestAnimationFrame(() => {
      frame.current = null;
      if (!mounted.current || !settledRef.current || !tailRef.current) return;
      if (!renderer.current) renderer.current = new StreamRenderer({ settled: settledRef.current, tail: tailRef.current }, note);
      renderer.current.update(pending.text);
    });
  };

  const send = () => {
    const draft = session.draft;
    if (!draft.trim() || running.current) return;
    if (!model?.ready) {
      setStatus('Selecciona un modelo listo antes de enviar.');
      return;
    }
    const live = captureEditorContext(editor);
    const selection = live.selection ?? captured.current.selection;
    const currentBlock = selection ? null : (captured.current.currentBlock ?? live.currentBlock);
    captured.current = { selection: null, currentBlock: null };
    const history = session.messages;
    const userMessage: ChatMessage = { id: newMessageId(), role: 'user', content: draft, timestamp: Date.now() };
    setSession((s) => ({ ...s, draft: '', messages: [...s.messages, userMessage] }));
    setBusy(true);
    renderer.current = null;
    setStreaming(true);
    const turn = startTurn(
      {
        model,
        skillId,
        history,
        prompt: draft,
        context: { ...live, selection, currentBlock },
        title: props.title,
        mode: mode === 'index' ? 'document' : mode,
        fileKind: props.fileKind,
        activeSlide: props.selectedSlide,
      },
      {
        stream: (request, onChunk) => adapter.ai.stream(request, onChunk),
        generateWriter: (request) => adapter.account.generateWriter(request),
        on: adapter.capabilities.nativeEvents ? (name, cb) => adapter.on(name, cb) : undefined,
        now: Date.now,
        every: (ms, tick) => {
          const id = setInterval(tick, ms);
          return () => clearInterval(id);
        },
        after: (ms, fire) => {
          const id = setTimeout(fire, ms);
          return () => clearTimeout(id);
        },
      },
      {
        onPhase: (next, text) => {
          if (!mounted.current) return;
          setPhase(next);
          setStatus(text);
        },
        onText: showText,
      },
    );
    running.current = turn;
    void turn.done.then((outcome) => {
      running.current = null;
      if (frame.current) cancelAnimationFrame(frame.current.id);
      frame.current = null;
      if (!mounted.current) return;
      setBusy(false);
      renderer.current = null;
      setStreaming(false);
      setPhase(outcome.phase);
      setStatus(outcome.status);
      setSession((s) => ({
        ...s,
        draft: outcome.restoreDraft && !s.draft ? draft : s.draft,
        messages: outcome.message ? [...s.messages, outcome.message] : s.messages,
        pendingActionId: outcome.proposal && outcome.message ? outcome.message.id : s.pendingActionId,
      }));
    });
  };

  const submit = () => {
    if (presentation) {
      const draft = session.draft.trim();
      if (!draft) return;
      if (deckTopic) {
        if (composer?.disabled) return;
        setDeckAnswer((a) => ({ id: (a?.id ?? 0) + 1, value: draft }));
      } else if (props.presentation?.kind === 'presentation' && props.presentation.extensions?.presentation) {
        setDeckTopicState(EDIT_MARKER);
        setDeckTopic(sessionKey, EDIT_MARKER);
        setDeckAnswer((a) => ({ id: (a?.id ?? 0) + 1, value: draft }));
      } else {
        setDeckTopicState(draft);
        setDeckTopic(sessionKey, draft);
      }
      setSession((s) => ({ ...s, draft: '' }));
      return;
    }
    if (running.current) {
      running.current.cancel();
      return;
    }
    send();
  };

  const decide = (message: ChatMessage, accept: boolean) => {
    if (!accept) {
      setSession((s) => ({ ...s, pendingActionId: null, messages: s.messages.map((m) => (m.id === message.id ? { ...m, accepted: false } : m)) }));
      setPhase('idle');
      setStatus('Cambio descartado.');
      return;
    }
    const result = message.action
      ? applyActionToEditor(editor, message.action, { allowPageBreaks: !note, contentFormat: note ? 'markdown' : 'html', sourceSelection: message.sourceSelection ?? null })
      : { ok: false, reason: 'no hay patch para aplicar' };
    // The workspace may still refuse it (a compiled document that does not
    // validate); then the proposal stays open.
    const installed = result.ok && message.action ? props.onDocumentAction?.(message.action) : undefined;
    const refusal = !result.ok ? result : installed && !installed.ok ? installed : null;
    if (refusal) {
      setStatus(`No se pudo aplicar el patch: ${refusal.reason || 'sin detalle'}.`);
      return;
    }
    setSession((s) => ({ ...s, pendingActionId: null, messages: s.messages.map((m) => (m.id === message.id ? { ...m, accepted: true } : m)) }));
    setPhase('applied');
    setStatus(PHASE_TEXT.applied!);
  };

  // ---------- drawing ----------

  const word = note ? 'Apunte' : presentation ? 'Presentación' : 'Documento';
  const pickerDisabled = busy || deckBusy;
  const modelMessage = deckModelMessage(model);
  const statusText = status || catalogStatus;
  const buttonBusy = busy && !presentation;
  const composerDisabled = presentation && !!deckTopic && !!composer?.disabled;
  const placeholder = (presentation && composer?.placeholder) || 'Escribe una instrucción…';

  const vaultControl = props.vault ? <VaultControl vault={props.vault} /> : null;
  if (!visible) return vaultControl;
  if (!open) {
    return (
      <>
        <div className="nuvra-ai nuvra-ai--docked" data-testid="assistant-panel" data-open="false">
          <button type="button" className="nuvra-ai__dock" aria-label="Abrir asistente AI" onClick={openPanel}>
            <span className="nuvra-ai__orb" />
          </button>
        </div>
        {vaultControl}
      </>
    );
  }

  const modelKind = modelClass(model);
  return (
    <div ref={root} className="nuvra-ai" data-testid="assistant-panel" data-open="true" data-mode={mode} onPointerDownCapture={capture}>
      <header className="nuvra-ai__header">
        <span className="nuvra-ai__orb nuvra-ai__orb--small" />
        <div>
          <strong>Nuvra AI</strong>
          <span>Copiloto de {word}</span>
        </div>
        <span className="nuvra-ai__badge">{word}</span>
        <button type="button" className="nuvra-ai__minimise" aria-label="Minimizar asistente" title="Minimizar" onClick={() => setOpen(false)}>
          –
        </button>
      </header>
      <div className="nuvra-ai__body">
        {presentation && deckTopic ? (
          <div className="nuvra-ai__deck">
            {deckTopic !== EDIT_MARKER ? (
              <div className="nuvra-ai__message" data-role="user">
                <strong>Tú</strong>
                <p>{deckTopic}</p>
              </div>
            ) : null}
            {props.renderDeckStudio ? (
              props.renderDeckStudio({
                provider: model?.provider ?? '',
                modelId: model?.id ?? '',
                modelMessage,
                topic: deckTopic,
                answer: deckAnswer,
                presentation: props.presentation,
                selectedSlide: props.selectedSlide,
                editing: deckTopic === EDIT_MARKER,
                onBusyChange: setDeckBusy,
                onComposerChange: setComposer,
                onStartOver: () => {
                  setDeckTopicState('');
                  setDeckTopic(sessionKey, '');
                  setDeckAnswer(null);
                  setComposer({ placeholder: 'Describe la presentación que necesitas…', disabled: false });
                  setTimeout(() => prompt.current?.focus(), 60);
                },
                onFocusSlide: props.onFocusSlide,
              })
            ) : (
              <p className="nuvra-ai__empty">El estudio de presentaciones todavía no está disponible en esta versión.</p>
            )}
          </div>
        ) : session.messages.length || streaming ? (
          <ol className="nuvra-ai__history" aria-label="Conversación">
            {session.messages.map((m) => (
              <Message key={m.id} message={m} note={note} busy={busy} onAccept={() => decide(m, true)} onReject={() => decide(m, false)} />
            ))}
            {streaming ? (
              <li className="nuvra-ai__message" data-role="assistant" data-streaming="true" data-testid="ai-streaming">
                <div className="nuvra-ai__message-head">
                  <strong>Asistente</strong>
                </div>
                {/* Drawn by the stream renderer, outside React. */}
                <div className="nuvra-ai__html">
                  <div ref={settledRef} />
                  <div ref={tailRef} />
                </div>
              </li>
            ) : null}
          </ol>
        ) : (
          <div className="nuvra-ai__welcome">
            <p>Prueba con</p>
            <ul>
              {examples(mode, modelKind).map((e) => (
                <li key={e}>{e}</li>
              ))}
            </ul>
          </div>
        )}
      </div>
      <form
        className="nuvra-ai__composer"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <textarea
          ref={prompt}
          rows={1}
          aria-label="Instrucción para la IA"
          placeholder={placeholder}
          value={session.draft}
          disabled={composerDisabled}
          onChange={(event) => {
            const draft = event.target.value;
            setSession((s) => ({ ...s, draft }));
          }}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && (event.metaKey || event.ctrlKey)) {
              event.preventDefault();
              submit();
            }
          }}
        />
        <button type="submit" className="nuvra-ai__send" title="Enviar (Ctrl+Enter)" disabled={composerDisabled || (!buttonBusy && !session.draft.trim())}>
          {buttonBusy ? 'Cancelar' : 'Enviar'}
        </button>
      </form>
      <footer className="nuvra-ai__footer">
        <div className="nuvra-ai__pickers">
          <div className="nuvra-ai__picker">
            <button type="button" aria-haspopup="menu" aria-expanded={picker === 'model'} disabled={pickerDisabled} onClick={() => setPicker(picker === 'model' ? null : 'model')}>
              {model?.name || (readyModels.length ? 'Seleccionar modelo' : 'Sin modelos listos')}
            </button>
            {picker === 'model' ? (
              <div role="menu" aria-label="Modelos disponibles" className="nuvra-ai__menu">
                <div className="nuvra-ai__menu-head">
                  <span>Modelo activo</span>
                  <button type="button" title="Actualizar modelos" onClick={() => void refresh()}>
                    ↻
                  </button>
                </div>
                {readyModels.length ? (
                  readyModels.map((m) => (
                    <button
                      key={`${m.provider}:${m.id}`}
                      type="button"
                      role="menuitem"
                      aria-checked={m.id === model?.id}
                      onClick={() => {
                        setSession((s) => ({ ...s, modelId: m.id }));
                        setPicker(null);
                      }}
                    >
                      <span>{m.name}</span>
                      <small>{providerLabel(m.provider)}</small>
                      {m.id === model?.id ? <span aria-hidden="true">✓</span> : null}
                    </button>
                  ))
                ) : (
                  <div className="nuvra-ai__menu-empty">
                    <p>{noReadyModelsText(catalog)}</p>
                    <button type="button" onClick={() => void refresh()}>
                      Actualizar
                    </button>
                  </div>
                )}
              </div>
            ) : null}
          </div>
          <div className="nuvra-ai__picker">
            <button type="button" aria-haspopup="menu" aria-expanded={picker === 'task'} title={`Trabajo: ${skillName(skillId)}`} disabled={pickerDisabled} onClick={() => setPicker(picker === 'task' ? null : 'task')}>
              {skillName(skillId)}
            </button>
            {picker === 'task' ? (
              <div role="menu" aria-label="Trabajo de la IA" className="nuvra-ai__menu">
                <div className="nuvra-ai__menu-head">
                  <span>{modelKind === 'focus' ? 'Tarea Focus' : modelKind === 'local' ? 'Tarea local' : 'Trabajo de la IA'}</span>
                  <small>{isLocalModel(model) ? 'Optimizada' : 'Opcional'}</small>
                </div>
                {skills.map((s) => (
                  <button
                    key={s.id}
                    type="button"
                    role="menuitem"
                    aria-checked={s.id === skillId}
                    onClick={() => {
                      setSession((current) => ({ ...current, skillId: s.id }));
                      setPicker(null);
                    }}
                  >
                    <span>{s.name}</span>
                    <small>{s.description}</small>
                  </button>
                ))}
              </div>
            ) : null}
          </div>
        </div>
        <div className="nuvra-ai__status" role="status" data-testid="ai-status" data-phase={phase}>
          {statusText || (
            <>
              <kbd>Ctrl</kbd>+<kbd>Enter</kbd>
            </>
          )}
        </div>
      </footer>
    </div>
  );
}

export default AssistantPanel;
