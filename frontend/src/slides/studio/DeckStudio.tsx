// The deck studio wizard inside the assistant's presentation conversation:
// questions for the brief, the outline to approve, the deck's generation and,
// afterwards, edits of the selected slide. The host owns the composer. A
// running job can be stopped ("Detener", Escape), which cancels its backend
// call; leaving the studio stops it too.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { NativeDocument } from '../../document/types';
import { runtimeId } from '../../platform/ids';
import {
  answerStep,
  CONFIRM_INTRO,
  CONFIRM_PLACEHOLDER,
  confirmationRows,
  DENSITY_OPTIONS,
  initialBrief,
  nextStep,
  questionOf,
  QUESTIONS,
  type BriefStep,
  type DeckBrief,
} from './deckBrief';
import {
  addSlide,
  ANSWER_HINT,
  artConcept,
  artTokens,
  BROWSER_NOTICE,
  canGenerate,
  deckRequest,
  doneNotice,
  EDIT_HINT,
  editPlaceholder,
  editRequest,
  generateLabel,
  GENERATING_NOTICE,
  LOADER_INTERVAL_MS,
  loaderText,
  NO_PRESENTATION,
  outlineRequest,
  parseDeckResult,
  parseEditResult,
  parseOutline,
  plainFailure,
  qualityNotice,
  removeSlide,
  renameDeck,
  renameSlide,
  STOPPED_NOTICE,
  STUDIO_EYEBROW,
  studioHeader,
  type DeckOutline,
  type DeckReport,
  type ModelChoice,
  type StudioActivity,
  type StudioStage,
} from './deckStudio';
import { stoppedSnapshot, type Exchange, type StudioSnapshot } from './deckSessions';
import { useGrowingHeight } from './useGrowingHeight';
import './deckStudio.css';

// Each call runs under an id that cancelStream stops.
export interface DeckStudioCalls {
  generateDeckOutline(requestJson: string, callId: string): Promise<string>;
  generateDeck(requestJson: string, callId: string): Promise<string>;
  editDeck(requestJson: string, callId: string): Promise<string>;
  cancelStream(callId: string): void;
}

export interface ComposerState {
  placeholder: string;
  disabled: boolean;
}

export interface DeckStudioProps {
  calls: DeckStudioCalls;
  desktop: boolean;
  model: ModelChoice | null;
  modelMessage: string;
  topic: string;
  answer: { id: number; value: string } | null;
  presentation: NativeDocument | null;
  selectedSlide: number;
  editing: boolean;
  onDeckReady(document: NativeDocument, report: DeckReport): void;
  onBusyChange(busy: boolean): void;
  onActivityChange(activity: StudioActivity | null): void;
  onComposerChange(state: ComposerState): void;
  onFocusComposer(): void;
  onStartOver(): void;
  onFocusSlide(slideNumber: number): void;
  // Where an earlier visit left the wizard, and where to keep it.
  saved?: StudioSnapshot | null;
  onSnapshot?(snapshot: StudioSnapshot): void;
}

// The backend job running now; a stopped one is forgotten, so whatever it
// answers later changes nothing.
interface Job {
  callId: string;
  activity: StudioActivity;
  revert?: () => void;
}

export function DeckStudio(props: DeckStudioProps) {
  const { calls, desktop, model, modelMessage, topic, answer, selectedSlide, editing, saved } = props;
  const [stage, setStage] = useState<StudioStage>(saved?.stage ?? (editing ? 'done' : 'brief'));
  const [brief, setBrief] = useState<DeckBrief>(() => saved?.brief ?? initialBrief(topic));
  const [step, setStep] = useState<BriefStep>(saved?.step ?? QUESTIONS[0].step);
  const [exchanges, setExchanges] = useState<Exchange[]>(saved?.exchanges ?? []);
  const [outline, setOutline] = useState<DeckOutline | null>(saved?.outline ?? null);
  const [error, setError] = useState(saved?.error ?? '');
  const [notice, setNotice] = useState(saved?.notice ?? '');
  const [busy, setBusy] = useState(false);
  const [activity, setActivity] = useState<StudioActivity | null>(null);
  const [summary, setSummary] = useState(saved?.summary ?? '');
  const [tick, setTick] = useState(0);
  const mounted = useRef(true);
  const latest = useRef(props);
  latest.current = props;
  const handled = useRef(0);
  const focusTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const job = useRef<Job | null>(null);
  const snapshot: StudioSnapshot = { stage, brief, step, exchanges, outline, error, notice, summary };
  const latestSnapshot = useRef(snapshot);
  latestSnapshot.current = snapshot;
  const top = useRef<HTMLElement>(null);
  const tail = useRef<HTMLDivElement>(null);
  const shownStage = useRef(stage);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimeout(focusTimer.current);
      // Leaving the studio (its tab closed or switched) stops the job: its
      // result would have nowhere to go.
      const running = job.current;
      job.current = null;
      if (running) {
        latest.current.calls.cancelStream(running.callId);
        latest.current.onSnapshot?.(stoppedSnapshot(latestSnapshot.current, running.activity.phase));
      }
      latest.current.onBusyChange(false);
      latest.current.onActivityChange(null);
    };
  }, []);

  useEffect(() => {
    latest.current.onSnapshot?.({ stage, brief, step, exchanges, outline, error, notice, summary });
  }, [stage, brief, step, exchanges, outline, error, notice, summary]);

  // The newest question, summary or state in view; a fresh outline from its
  // top. Scrolled before the change is painted: scrolled a task later, the
  // new content would first show where it then leaves, and a click aimed at
  // a reply there lands on whatever scrolls under it.
  useLayoutEffect(() => {
    const fromTop = stage === 'outline' && shownStage.current !== 'outline';
    shownStage.current = stage;
    const target = fromTop ? top.current : tail.current;
    target?.scrollIntoView?.({ block: fromTop ? 'start' : 'nearest' });
  }, [stage, exchanges.length, step, busy, error, notice]);

  const slide = Math.max(1, Math.round(selectedSlide || 1));

  useEffect(() => {
    const question = questionOf(step);
    let state;
    if (stage === 'done') state = { placeholder: editPlaceholder(slide), disabled: busy };
    else if (stage === 'brief' && question) state = { placeholder: question.placeholder, disabled: busy };
    else state = { placeholder: CONFIRM_PLACEHOLDER, disabled: true };
    latest.current.onComposerChange(state);
  }, [stage, step, busy, slide]);

  useEffect(() => {
    if (!activity) return;
    setTick(0);
    const timer = setInterval(() => setTick((n) => n + 1), LOADER_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [activity]);

  const settle = useCallback(() => {
    setBusy(false);
    setActivity(null);
    latest.current.onBusyChange(false);
    latest.current.onActivityChange(null);
  }, []);

  // Runs one backend job under a fresh call id: busy and activity start and
  // always end. `work` reports whether the job is still the current one
  // before it hands anything over.
  const run = useCallback(
    async (next: StudioActivity, work: (callId: string, current: () => boolean) => Promise<void>, revert?: () => void) => {
      const mine: Job = { callId: runtimeId('deck'), activity: next, revert };
      job.current = mine;
      const current = () => mounted.current && job.current === mine;
      setBusy(true);
      setActivity(next);
      setError('');
      setNotice('');
      latest.current.onBusyChange(true);
      latest.current.onActivityChange(next);
      try {
        await work(mine.callId, current);
      } catch (failure) {
        if (current()) {
          setError(plainFailure(failure));
          revert?.();
        }
      } finally {
        if (current()) {
          job.current = null;
          settle();
        }
      }
    },
    [settle],
  );

  // Cancels the running job's backend call at once and gives the studio back.
  const stop = useCallback(() => {
    const running = job.current;
    if (!running) return;
    job.current = null;
    latest.current.calls.cancelStream(running.callId);
    running.revert?.();
    setError('');
    setNotice(STOPPED_NOTICE);
    settle();
  }, [settle]);

  const answerQuestion = useCallback(
    (value: string) => {
      if (busy || stage !== 'brief' || step === 'confirm') return;
      const outcome = answerStep(brief, step, value);
      if (!outcome.ok) {
        setError(outcome.error);
        return;
      }
      setBrief(outcome.brief);
      setExchanges((list) => [...list, { question: questionOf(step)!.question, answer: outcome.shown }]);
      setStep(nextStep(step));
      setError('');
      clearTimeout(focusTimer.current);
      focusTimer.current = setTimeout(() => latest.current.onFocusComposer(), 50);
    },
    [busy, stage, step, brief],
  );

  const editSlide = useCallback(
    (instruction: string) => {
      if (busy) return;
      const document = latest.current.presentation;
      if (!document) {
        setError(NO_PRESENTATION);
        return;
      }
      const choice = latest.current.model;
      if (!choice) return;
      void run({ phase: 'editing', slideCount: 1 }, async (callId, current) => {
        const result = parseEditResult(await calls.editDeck(editRequest(choice, brief, document, slide, instruction), callId));
        if (!current()) return;
        latest.current.onDeckReady(result.document, result.report);
        latest.current.onFocusSlide(result.slideIndex);
        setSummary(result.summary);
      });
    },
    [busy, brief, calls, run, slide],
  );

  // A new composer answer (ids grow): a question's answer, or an edit. Taken
  // in the commit that brings it, so the question it answers and that
  // question's replies are never shown, and clickable, once it is sent.
  useLayoutEffect(() => {
    if (!answer || answer.id <= handled.current) return;
    handled.current = answer.id;
    if (stage === 'done') {
      if (answer.value.trim()) editSlide(answer.value.trim());
      return;
    }
    answerQuestion(answer.value);
  }, [answer, stage, answerQuestion, editSlide]);

  const restartQuestions = () => {
    setBrief(initialBrief(topic));
    setStep(QUESTIONS[0].step);
    setExchanges([]);
    setError('');
    setNotice('');
  };

  const proposeOutline = () => {
    const choice = model;
    if (!choice) return;
    void run({ phase: 'outline', slideCount: brief.slideCount }, async (callId, current) => {
      const next = parseOutline(await calls.generateDeckOutline(outlineRequest(choice, brief), callId));
      if (!current()) return;
      setOutline(next);
      setStage('outline');
    });
  };

  const generate = () => {
    const choice = model;
    if (!choice || !outline) return;
    setStage('generating');
    void run(
      { phase: 'generating', slideCount: outline.slides.length },
      async (callId, current) => {
        const result = parseDeckResult(await calls.generateDeck(deckRequest(choice, brief, outline), callId));
        if (!current()) return;
        latest.current.onDeckReady(result.document, result.report);
        setSummary('');
        setStage('done');
      },
      () => setStage('outline'),
    );
  };

  const startOver = () => {
    setOutline(null);
    setSummary('');
    restartQuestions();
    setStage('brief');
    latest.current.onStartOver();
  };

  const header = studioHeader(stage);
  const question = questionOf(step);
  const canPropose = !busy && desktop && !modelMessage && !!model;

  return (
    <section
      ref={top}
      className="nuvra-deck-studio"
      data-stage={stage}
      aria-label="Estudio de presentaciones"
      aria-busy={busy}
      onKeyDown={(event) => {
        if (event.key !== 'Escape' || !job.current) return;
        // Escape stops the job instead of minimising the studio.
        event.preventDefault();
        event.stopPropagation();
        stop();
      }}
    >
      <header className="nuvra-deck-studio__header">
        <p className="nuvra-deck-studio__eyebrow">{STUDIO_EYEBROW}</p>
        <h3>{header.title}</h3>
        <p>{header.subtitle}</p>
      </header>

      {!desktop ? <p className="nuvra-deck-studio__notice">{BROWSER_NOTICE}</p> : modelMessage ? <p role="alert">{modelMessage}</p> : model ? <p className="nuvra-deck-studio__notice">{qualityNotice(model.model)}</p> : null}
      {error ? (
        <p role="alert" className="nuvra-deck-studio__error">
          {error}
        </p>
      ) : null}
      {notice ? (
        <p className="nuvra-deck-studio__notice" data-testid="deck-studio-state">
          {notice}
        </p>
      ) : null}

      {stage === 'brief' ? (
        <div className="nuvra-deck-studio__conversation">
          {exchanges.map((exchange, i) => (
            <div key={i} className="nuvra-deck-studio__exchange">
              <Bubble who="Nuvra AI" text={exchange.question} />
              <Bubble who="Tú" text={exchange.answer} mine />
            </div>
          ))}
          {question ? (
            <>
              <Bubble who="Nuvra AI" text={question.question} />
              {question.step === 'density' ? (
                <div className="nuvra-deck-studio__densities" role="group" aria-label="Cantidad de texto">
                  {DENSITY_OPTIONS.map((option) => (
                    <button key={option.id} type="button" className="nuvra-deck-studio__density" disabled={busy} onClick={() => answerQuestion(option.id)}>
                      <span className="nuvra-deck-studio__grid" style={{ gridTemplateColumns: `repeat(${option.columns}, 1fr)` }} aria-hidden="true">
                        {Array.from({ length: option.columns * option.rows }, (_, i) => (
                          <span key={i} />
                        ))}
                      </span>
                      <strong>{option.name}</strong>
                      <span>{option.detail}</span>
                    </button>
                  ))}
                </div>
              ) : question.quickReplies.length ? (
                <div className="nuvra-deck-studio__replies" role="group" aria-label="Respuestas rápidas">
                  {question.quickReplies.map((reply) => (
                    <button key={reply} type="button" disabled={busy} onClick={() => answerQuestion(reply)}>
                      {reply}
                    </button>
                  ))}
                </div>
              ) : null}
              <p className="nuvra-deck-studio__hint">{ANSWER_HINT}</p>
            </>
          ) : (
            <div className="nuvra-deck-studio__confirm">
              <Bubble who="Nuvra AI" text={CONFIRM_INTRO} />
              <dl>
                {confirmationRows(brief).map((row) => (
                  <div key={row.label}>
                    <dt>{row.label}</dt>
                    <dd>{row.value}</dd>
                  </div>
                ))}
              </dl>
              <div className="nuvra-deck-studio__actions">
                <button type="button" disabled={busy} onClick={restartQuestions}>
                  Cambiar respuestas
                </button>
                <button type="button" className="nuvra-deck-studio__primary" disabled={!canPropose} onClick={proposeOutline}>
                  Proponer estructura
                </button>
              </div>
            </div>
          )}
        </div>
      ) : null}

      {(stage === 'outline' || stage === 'generating') && outline ? (
        <form className="nuvra-deck-studio__outline" onSubmit={(event) => event.preventDefault()}>
          <label>
            <span>Título del deck</span>
            <TitleField label="Título del deck" value={outline.title} disabled={busy} onChange={(title) => setOutline(renameDeck(outline, title))} />
          </label>
          {outline.artDirection ? (
            <section className="nuvra-deck-studio__art" aria-label="Dirección de arte">
              <h4>Dirección de arte</h4>
              <p>{artConcept(outline.artDirection)}</p>
              <ul>
                {artTokens(outline.artDirection).map((token) => (
                  <li key={token.label}>
                    <span className="nuvra-deck-studio__art-label">{token.label}:</span> {token.value}
                  </li>
                ))}
              </ul>
            </section>
          ) : null}
          <ol className="nuvra-deck-studio__slides">
            {outline.slides.map((entry, i) => (
              <li key={entry.id}>
                <TitleField label={`Título de la diapositiva ${i + 1}`} value={entry.title} disabled={busy} onChange={(title) => setOutline(renameSlide(outline, entry.id, title))} />
                <button type="button" aria-label={`Quitar diapositiva ${i + 1}`} disabled={busy} onClick={() => setOutline(removeSlide(outline, entry.id))}>
                  ×
                </button>
                {entry.visualIntent ? <small>{entry.visualIntent}</small> : null}
              </li>
            ))}
          </ol>
          <div className="nuvra-deck-studio__actions">
            <button type="button" disabled={busy} onClick={() => setOutline(addSlide(outline, Date.now()))}>
              Añadir diapositiva
            </button>
            <button
              type="button"
              disabled={busy}
              onClick={() => {
                setStage('brief');
                setError('');
              }}
            >
              Cambiar el encargo
            </button>
            <button type="button" className="nuvra-deck-studio__primary" disabled={!canGenerate(outline, busy)} onClick={generate}>
              {generateLabel(outline)}
            </button>
          </div>
        </form>
      ) : null}

      {stage === 'generating' ? <p className="nuvra-deck-studio__notice">{GENERATING_NOTICE}</p> : null}

      {stage === 'done' ? (
        <div className="nuvra-deck-studio__done">
          <p className="nuvra-deck-studio__notice" data-testid="deck-studio-notice">
            {doneNotice(summary, slide)}
          </p>
          <p className="nuvra-deck-studio__hint">{EDIT_HINT}</p>
          <button type="button" disabled={busy} onClick={startOver}>
            Crear otra desde el chat
          </button>
        </div>
      ) : null}

      {activity ? (
        <div className="nuvra-deck-studio__running">
          <p className="nuvra-deck-studio__loader" role="status" data-phase={activity.phase}>
            {loaderText(activity.phase, tick)}
          </p>
          <button type="button" autoFocus title="Detener (Esc)" onClick={stop}>
            Detener
          </button>
        </div>
      ) : null}
      <div ref={tail} aria-hidden="true" />
    </section>
  );
}

// A title shown whole: it wraps and grows, and stays one line of text.
function TitleField({ label, value, disabled, onChange }: { label: string; value: string; disabled: boolean; onChange(value: string): void }) {
  const box = useRef<HTMLTextAreaElement>(null);
  useGrowingHeight(box, value);
  return (
    <textarea
      ref={box}
      className="nuvra-deck-studio__title"
      rows={1}
      aria-label={label}
      value={value}
      disabled={disabled}
      onChange={(event) => onChange(event.target.value.replace(/\s*\n\s*/g, ' '))}
      onKeyDown={(event) => {
        if (event.key === 'Enter') event.preventDefault();
      }}
    />
  );
}

function Bubble({ who, text, mine }: { who: string; text: string; mine?: boolean }) {
  return (
    <div className={mine ? 'nuvra-deck-studio__bubble nuvra-deck-studio__bubble--mine' : 'nuvra-deck-studio__bubble'}>
      <span className="nuvra-deck-studio__who">{who}</span>
      <p>{text}</p>
    </div>
  );
}
