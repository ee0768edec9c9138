// The presentation conversation of the assistant, shown over the slide
// views: the deck-capable model, the topic and the composer that feed the
// deck studio wizard. The conversation is kept per tab (`sessionKey`).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { NativeDocument } from '../../document/types';
import type { PlatformAdapter } from '../../platform/types';
import { DEFAULT_TOPIC } from './deckBrief';
import { DeckStudio, type ComposerState } from './DeckStudio';
import { deckModels, NO_DECK_MODELS, type DeckModel } from './deckModels';
import { loadConversation, saveConversation, type StudioSnapshot } from './deckSessions';
import { composerIntent, deckModelMessage, EDIT_ACTIVE_PRESENTATION, TOPIC_PLACEHOLDER, type DeckReport } from './deckStudio';
import { useGrowingHeight } from './useGrowingHeight';
import { rawMessage } from '../../platform/userErrors';

export interface DeckStudioOverlayProps {
  adapter: PlatformAdapter;
  // The tab whose conversation this is.
  sessionKey: string;
  open: boolean;
  title: string;
  presentation: NativeDocument | null;
  // The workspace's document is already a presentation: the first message edits it.
  editsExisting: boolean;
  selectedSlide: number;
  onDeckReady(document: NativeDocument, report: DeckReport): void;
  onFocusSlide(slideNumber: number): void;
  onClose(): void;
}

const EXAMPLES = ['“Crea un pitch de 8 slides para aprobar un nuevo producto”', '“Diseña una presentación visual para explicar este tema”', '“Necesito un deck ejecutivo con datos, gráficas y un cierre claro”'];

export function DeckStudioOverlay({ adapter, sessionKey, open, title, presentation, editsExisting, selectedSlide, onDeckReady, onFocusSlide, onClose }: DeckStudioOverlayProps) {
  const [saved] = useState(() => loadConversation(sessionKey));
  const [models, setModels] = useState<DeckModel[]>([]);
  const [status, setStatus] = useState('');
  const [selected, setSelected] = useState(saved.modelKey);
  const [topic, setTopic] = useState(saved.topic);
  const [fresh, setFresh] = useState(saved.fresh);
  const [answer, setAnswer] = useState<{ id: number; value: string } | null>(null);
  const [draft, setDraft] = useState(saved.draft);
  const [composer, setComposer] = useState<ComposerState>({ placeholder: TOPIC_PLACEHOLDER, disabled: false });
  const [busy, setBusy] = useState(false);
  const box = useRef<HTMLTextAreaElement>(null);
  const answerIds = useRef(0);
  const studio = useRef<StudioSnapshot | null>(saved.studio);
  useGrowingHeight(box, draft);

  const remember = useCallback(() => {
    saveConversation(sessionKey, { topic, fresh, draft, modelKey: selected, studio: studio.current });
  }, [sessionKey, topic, fresh, draft, selected]);
  useEffect(remember, [remember]);
  const rememberStudio = useCallback(
    (snapshot: StudioSnapshot) => {
      studio.current = snapshot;
      remember();
    },
    [remember],
  );

  const refresh = useCallback(async () => {
    try {
      const catalog = await adapter.ai.listModels();
      const list = deckModels(catalog);
      setModels(list);
      setSelected((current) => (list.some((m) => m.key === current) ? current : (list[0]?.key ?? '')));
      setStatus(list.length ? '' : NO_DECK_MODELS);
    } catch (failure) {
      setModels([]);
      setStatus(rawMessage(failure, 'Error cargando modelos.'));
    }
  }, [adapter]);

  useEffect(() => {
    if (open) void refresh();
  }, [open, refresh]);

  useEffect(() => {
    if (open) setTimeout(() => box.current?.focus(), 80);
  }, [open]);

  const model = useMemo(() => models.find((m) => m.key === selected) ?? null, [models, selected]);
  const choice = model ? { provider: model.provider, model: model.id } : null;
  const editing = topic === EDIT_ACTIVE_PRESENTATION;
  const studioTopic = editing ? title.trim() || DEFAULT_TOPIC : topic;

  const submit = () => {
    const text = draft.trim();
    if (!text) return;
    const intent = composerIntent(topic, editsExisting, fresh);
    if (intent === 'answer') {
      if (composer.disabled) return;
      answerIds.current += 1;
      setAnswer({ id: answerIds.current, value: text });
    } else {
      studio.current = null;
      setFresh(false);
      if (intent === 'edit') {
        setTopic(EDIT_ACTIVE_PRESENTATION);
        answerIds.current += 1;
        setAnswer({ id: answerIds.current, value: text });
      } else {
        setTopic(text);
      }
    }
    setDraft('');
  };

  const startOver = () => {
    studio.current = null;
    setTopic('');
    setFresh(true);
    setAnswer(null);
    setComposer({ placeholder: TOPIC_PLACEHOLDER, disabled: false });
    setDraft('');
    setTimeout(() => box.current?.focus(), 60);
  };

  const placeholder = topic ? composer.placeholder : TOPIC_PLACEHOLDER;
  const boxDisabled = !!topic && composer.disabled;

  return (
    <aside
      className="nuvra-deck-overlay"
      aria-label="Asistente de presentaciones"
      hidden={!open}
      onKeyDown={(event) => {
        if (event.key === 'Escape') onClose();
      }}
    >
      <header className="nuvra-deck-overlay__header">
        <strong>Nuvra AI</strong>
        <span>Copiloto de Presentación</span>
        <button type="button" aria-label="Minimizar asistente" title="Minimizar" onClick={onClose}>
          –
        </button>
      </header>
      <div className="nuvra-deck-overlay__body">
        {topic ? (
          <>
            {editing ? null : (
              <div className="nuvra-deck-studio__bubble nuvra-deck-studio__bubble--mine">
                <span className="nuvra-deck-studio__who">Tú</span>
                <p>{topic}</p>
              </div>
            )}
            <DeckStudio
              key={topic}
              calls={adapter.ai}
              desktop={adapter.capabilities.deckStudio}
              model={choice}
              modelMessage={deckModelMessage(choice)}
              topic={studioTopic}
              answer={answer}
              presentation={presentation}
              selectedSlide={selectedSlide}
              editing={editing}
              onDeckReady={onDeckReady}
              onBusyChange={setBusy}
              onActivityChange={() => undefined}
              onComposerChange={setComposer}
              onFocusComposer={() => box.current?.focus()}
              onStartOver={startOver}
              onFocusSlide={onFocusSlide}
              saved={studio.current}
              onSnapshot={rememberStudio}
            />
          </>
        ) : (
          <div className="nuvra-deck-overlay__welcome">
            <p>Prueba con</p>
            <ul>
              {EXAMPLES.map((example) => (
                <li key={example}>{example}</li>
              ))}
            </ul>
          </div>
        )}
      </div>
      <footer className="nuvra-deck-overlay__footer">
        <label className="nuvra-deck-overlay__model">
          <span>Modelo activo</span>
          <select aria-label="Modelo activo" value={selected} disabled={busy || !models.length} onChange={(event) => setSelected(event.target.value)}>
            {models.length ? null : <option value="">Sin modelos listos</option>}
            {models.map((m) => (
              <option key={m.key} value={m.key}>
                {m.name} · {m.providerLabel}
              </option>
            ))}
          </select>
        </label>
        <button type="button" title="Actualizar modelos" aria-label="Actualizar modelos" disabled={busy} onClick={() => void refresh()}>
          ↻
        </button>
        <textarea
          ref={box}
          rows={2}
          aria-label="Instrucción para la IA"
          placeholder={placeholder}
          disabled={boxDisabled}
          value={draft}
          onChange={(event) => setDraft(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
              event.preventDefault();
              submit();
            }
          }}
        />
        <button type="button" title="Enviar (Ctrl+Enter)" disabled={boxDisabled || !draft.trim()} onClick={submit}>
          Enviar
        </button>
        <p className="nuvra-deck-overlay__status" role="status">
          {status}
        </p>
      </footer>
    </aside>
  );
}
