// The deck studio wizard inside the assistant's presentation conversation:
// questions for the brief, the outline to approve, the deck's generation and,
// afterwards, edits of the selected slide. The host owns the composer.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { NativeDocument } from '../../document/types';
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
  failureText,
  generateLabel,
  GENERATING_NOTICE,
  LOADER_INTERVAL_MS,
  loaderText,
  NO_PRESENTATION,
  outlineRequest,
  parseDeckResult,
  parseEditResult,
  parseOutline,
  qualityNotice,
  removeSlide,
  renameDeck,
  renameSlide,
  STUDIO_EYEBROW,
  studioHeader,
  type DeckOutline,
  type DeckReport,
  type ModelChoice,
  type StudioActivity,
  type StudioStage,
} from './deckStudio';
import './deckStudio.css';

export interface DeckStudioCalls {
  generateDeckOutline(requestJson: string): Promise<string>;
  generateDeck(requestJson: string): Promise<string>;
  editDeck(requestJson: string): Promise<string>;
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
}

interface Exchange {
  question: string;
  answer: string;
}

export function DeckStudio(props: DeckStudioProps) {
  const { calls, desktop, model, modelMessage, topic, answer, selectedSlide, editing } = props;
  const [stage, setStage] = useState<StudioStage>(editing ? 'done' : 'brief');
  const [brief, setBrief] = useState<DeckBrief>(() => initialBrief(topic));
  const [step, setStep] = useState<BriefStep>(QUESTIONS[0].step);
  const [exchanges, setExchanges] = useState<Exchange[]>([]);
  const [outline, setOutline] = useState<DeckOutline | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [activity, setActivity] = useState<StudioActivity | null>(null);
  const [summary, setSummary] = useState('');
  const [tick, setTick] = useState(0);
  const mounted = useRef(true);
  const latest = useRef(props);
  latest.current = props;
  const handled = useRef(0);
  const focusTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimeout(focusTimer.current);
      latest.current.onBusyChange(false);
      latest.current.onActivityChange(null);
    };
  }, []);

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

  // Runs one backend job: busy and activity start and always end.
  const run = useCallback(async (next: StudioActivity, job: () => Promise<void>, onFailure?: () => void) => {
    setBusy(true);
    setActivity(next);
    setError('');
    latest.current.onBusyChange(true);
    latest.current.onActivityChange(next);
    try {
      await job();
    } catch (failure) {
      if (mounted.current) {
        setError(failureText(failure));
        onFailure?.();
      }
    } finally {
      if (mounted.current) {
        setBusy(false);
        setActivity(null);
        latest.current.onBusyChange(false);
        latest.current.onActivityChange(null);
      }
    }
  }, []);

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
      void run({ phase: 'editing', slideCount: 1 }, async () => {
        const result = parseEditResult(await calls.editDeck(editRequest(choice, brief, document, slide, instruction)));
        if (!mounted.current) return;
        latest.current.onDeckReady(result.document, result.report);
        latest.current.onFocusSlide(result.slideIndex);
        setSummary(result.summary);
      });
    },
    [busy, brief, calls, run, slide],
  );

  // A new composer answer (ids grow): a question's answer, or an edit.
  useEffect(() => {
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
  };

  const proposeOutline = () => {
    const choice = model;
    if (!choice) return;
    void run({ phase: 'outline', slideCount: brief.slideCount }, async () => {
      const next = parseOutline(await calls.generateDeckOutline(outlineRequest(choice, brief)));
      if (!mounted.current) return;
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
      async () => {
        const result = parseDeckResult(await calls.generateDeck(deckRequest(choice, brief, outline)));
        if (!mounted.current) return;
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
    <section className="nuvra-deck-studio" data-stage={stage} aria-label="Estudio de presentaciones" aria-busy={busy}>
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
            <input value={outline.title} disabled={busy} onChange={(event) => setOutline(renameDeck(outline, event.target.value))} />
          </label>
          {outline.artDirection ? (
            <section className="nuvra-deck-studio__art" aria-label="Dirección de arte">
              <h4>Dirección de arte</h4>
              <p>{artConcept(outline.artDirection)}</p>
              <ul>
                {artTokens(outline.artDirection).map((token) => (
                  <li key={token}>{token}</li>
                ))}
              </ul>
            </section>
          ) : null}
          <ol className="nuvra-deck-studio__slides">
            {outline.slides.map((entry, i) => (
              <li key={entry.id}>
                <input aria-label={`Título de la diapositiva ${i + 1}`} value={entry.title} disabled={busy} onChange={(event) => setOutline(renameSlide(outline, entry.id, event.target.value))} />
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
        <p className="nuvra-deck-studio__loader" role="status" data-phase={activity.phase}>
          {loaderText(activity.phase, tick)}
        </p>
      ) : null}
    </section>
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
