// The lab: today's reviews, hand-written cards, the library of study
// material and the three kinds of session that run it.
import { useEffect, useState } from 'react';
import { corvelId, corvelStore as pageStore, type CorvelStore } from '../corvelStore';
import type { CorvelCard, CorvelCollection, CorvelData, CorvelDataStore } from '../corvelTypes';
import { DIFFICULTY_LABELS } from '../tutor/tutor';
import {
  KIND_DESCRIPTIONS,
  KIND_LABELS,
  START_LABELS,
  TODAY_LIMIT,
  collectionCards,
  dailyReview,
  dueCards,
  examScore,
  examSeconds,
  manualDeckWith,
  startCollection,
  type SessionKind,
  type StudySession,
} from './labModel';
import { REVIEW_GRADES, answersMatch, buildHandwrittenCard, scheduleCardReview, type ReviewGrade } from './review';
import { userMessage as messageOf } from '../../platform/userErrors';
import { Modal } from '../../ui/Modal';
import { useEscape } from '../useEscape';

export interface LabScreenProps {
  userId: string;
  data: CorvelData;
  refresh(stores?: readonly CorvelDataStore[]): Promise<void>;
  onOpenTutor(): void;
  store?: CorvelStore;
  now?: () => Date;
}

type Filter = 'all' | SessionKind;
const FILTERS: readonly { id: Filter; label: string }[] = [
  { id: 'all', label: 'Todos' },
  { id: 'flashcards', label: 'Flashcards' },
  { id: 'exam', label: 'Exámenes' },
  { id: 'practice', label: 'Práctica' },
];

const longDate = (iso: string) => {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? '' : new Intl.DateTimeFormat('es-MX', { dateStyle: 'long' }).format(date);
};

export function LabScreen({ userId, data, refresh, onOpenTutor, store = pageStore, now = () => new Date() }: LabScreenProps) {
  const [filter, setFilter] = useState<Filter>('all');
  const [session, setSession] = useState<StudySession | null>(null);
  const [status, setStatus] = useState('');
  const [removing, setRemoving] = useState<{ collection: CorvelCollection; busy: boolean; error: string } | null>(null);
  const [open, setOpen] = useState<string | null>(null);

  useEscape(!!removing, () => removing && !removing.busy && setRemoving(null));

  const subjectName = (id: string) => data.subjects.find((subject) => subject.id === id)?.name;
  const due = dueCards(data.cards, now());
  const today = due.slice(0, TODAY_LIMIT);
  const shown = data.collections.filter((c) => filter === 'all' || c.kind === filter);
  const count = (id: Filter) => data.collections.filter((c) => id === 'all' || c.kind === id).length;

  // Grades one card by the review rule and says when it comes back.
  const grade = async (card: CorvelCard, value: ReviewGrade) => {
    const next = scheduleCardReview(card, value, now());
    await store.putCorvelRecord(userId, 'cards', next);
    await refresh(['cards']);
    setStatus(`Próximo repaso: ${longDate(next.dueAt)}`);
    return next;
  };

  const gradeFromList = async (card: CorvelCard, value: ReviewGrade) => {
    try {
      await grade(card, value);
    } catch (failure) {
      setStatus(messageOf(failure, 'No se pudo guardar el repaso.'));
    }
  };

  const remove = async (collection: CorvelCollection) => {
    setRemoving({ collection, busy: true, error: '' });
    try {
      await store.deleteStudyCollection(userId, collection.id);
      setRemoving(null);
      await refresh(['cards', 'collections']);
    } catch (failure) {
      setRemoving({ collection, busy: false, error: messageOf(failure, 'No se pudo eliminar este material.') });
    }
  };

  if (session) {
    return (
      <div className="nuvra-lab">
        <SessionView session={session} onClose={() => setSession(null)} onGrade={grade} />
        {status && (
          <p role="status" className="nuvra-study-muted" data-testid="lab-status">
            {status}
          </p>
        )}
      </div>
    );
  }

  const review = dailyReview(data.cards, now());
  return (
    <div className="nuvra-lab">
      <header className="nuvra-lab-header">
        <div>
          <p className="nuvra-eyebrow">Laboratorio</p>
          <h1>Tu práctica</h1>
        </div>
        <button type="button" className="nuvra-study-primary" disabled={!review} onClick={() => review && setSession(review)}>
          {review ? `Repasar ${review.cards.length} pendientes` : 'Repaso al día'}
        </button>
      </header>
      {status && (
        <p role="status" className="nuvra-study-muted" data-testid="lab-status">
          {status}
        </p>
      )}
      <div className="nuvra-lab-columns">
        <section className="nuvra-lab-today" aria-label="Para hoy">
          <p className="nuvra-eyebrow">Repetición espaciada</p>
          <h2>Para hoy</h2>
          {today.length === 0 ? (
            <div className="nuvra-lab-empty">
              <strong>Todo al día</strong>
              <p>Te avisaremos cuando toque el siguiente repaso.</p>
            </div>
          ) : (
            <ul>
              {today.map((card) => (
                <li key={card.id} className="nuvra-lab-due" data-testid={`due-card-${card.id}`}>
                  <button type="button" aria-expanded={open === card.id} onClick={() => setOpen((id) => (id === card.id ? null : card.id))}>
                    {card.front}
                  </button>
                  {open === card.id && <p>{card.back}</p>}
                  <span className="nuvra-study-muted">
                    {card.repetitions} repeticiones · intervalo {card.intervalDays} días
                  </span>
                  <div className="nuvra-lab-grades" role="group" aria-label={`Calificar ${card.front}`}>
                    {REVIEW_GRADES.map((entry) => (
                      <button key={entry.grade} type="button" onClick={() => void gradeFromList(card, entry.grade)}>
                        {entry.label}
                      </button>
                    ))}
                  </div>
                </li>
              ))}
            </ul>
          )}
        </section>
        <HandwrittenCard userId={userId} data={data} refresh={refresh} store={store} now={now} />
      </div>
      <section className="nuvra-lab-library" aria-label="Biblioteca de materiales">
        <div role="tablist" aria-label="Filtrar materiales" className="nuvra-study-tabs">
          {FILTERS.map((entry) => (
            <button key={entry.id} type="button" role="tab" aria-selected={filter === entry.id} onClick={() => setFilter(entry.id)}>
              {entry.label} <span>{count(entry.id)}</span>
            </button>
          ))}
        </div>
        {shown.length === 0 ? (
          <div className="nuvra-lab-empty">
            <strong>{data.collections.length === 0 ? 'Tu laboratorio está vacío' : 'No hay materiales de este tipo'}</strong>
            <p>{data.collections.length === 0 ? 'Dozoziv te preguntará tema, objetivo, dificultad y fuente antes de crear algo.' : 'Prueba otro filtro o crea un material nuevo.'}</p>
            <button type="button" className="nuvra-study-primary" onClick={onOpenTutor}>
              Crear con Dozoziv
            </button>
          </div>
        ) : (
          <ul className="nuvra-lab-grid">
            {shown.map((collection) => {
              const cards = collectionCards(collection, data.cards);
              return (
                <li key={collection.id} className="nuvra-lab-card" data-kind={collection.kind} data-testid={`collection-${collection.id}`}>
                  <span className="nuvra-eyebrow">{KIND_LABELS[collection.kind]}</span>
                  <strong>{collection.title}</strong>
                  <p>{collection.description || KIND_DESCRIPTIONS[collection.kind]}</p>
                  <span className="nuvra-study-muted">
                    {subjectName(collection.subjectId) ?? 'Todas las materias'} · {cards.length} {collection.kind === 'flashcards' ? 'tarjetas' : 'ejercicios'}
                    {collection.difficulty ? ` · ${DIFFICULTY_LABELS[collection.difficulty]}` : ''}
                  </span>
                  <div className="nuvra-lab-card-actions">
                    <button
                      type="button"
                      className="nuvra-study-primary"
                      disabled={cards.length === 0}
                      onClick={() => {
                        const started = startCollection(collection, data.cards);
                        if (started) {
                          setStatus('');
                          setSession(started);
                        }
                      }}
                    >
                      {START_LABELS[collection.kind]}
                    </button>
                    <button type="button" aria-label={`Eliminar ${collection.title}`} onClick={() => setRemoving({ collection, busy: false, error: '' })}>
                      Eliminar
                    </button>
                  </div>
                </li>
              );
            })}
          </ul>
        )}
      </section>
      <Modal open={!!removing} role="alertdialog" label="¿Eliminar este material?" card="nuvra-study-dialog-card" showClose={false} onClose={() => removing && !removing.busy && setRemoving(null)}>
        {removing && (
          <>
            <h2>¿Eliminar este material?</h2>
            <p>“{removing.collection.title}” y sus tarjetas se borrarán de este dispositivo.</p>
            {removing.error && (
              <p role="alert" className="nuvra-study-error">
                {removing.error}
              </p>
            )}
            <div className="nuvra-study-dialog-actions">
              <button type="button" data-autofocus disabled={removing.busy} onClick={() => setRemoving(null)}>
                Cancelar
              </button>
              <button type="button" className="nuvra-study-danger" disabled={removing.busy} onClick={() => void remove(removing.collection)}>
                {removing.busy ? 'Eliminando…' : 'Eliminar'}
              </button>
            </div>
          </>
        )}
      </Modal>
    </div>
  );
}

function HandwrittenCard({ userId, data, refresh, store, now }: Required<Omit<LabScreenProps, 'onOpenTutor'>>) {
  const [front, setFront] = useState('');
  const [back, setBack] = useState('');
  const [subjectId, setSubjectId] = useState('');
  const [error, setError] = useState('');
  const save = async () => {
    const at = now();
    const card = buildHandwrittenCard({ id: corvelId('card'), subjectId, front, back, now: at });
    if (!card) return;
    setError('');
    try {
      await store.putCorvelRecord(userId, 'cards', card);
      await store.putCorvelRecord(userId, 'collections', manualDeckWith(data.collections, card, at.toISOString(), corvelId));
      setFront('');
      setBack('');
      await refresh(['cards', 'collections']);
    } catch (failure) {
      setError(messageOf(failure, 'No se pudo guardar la tarjeta.'));
    }
  };
  return (
    <section className="nuvra-lab-handwritten" aria-label="Tarjeta a mano">
      <p className="nuvra-eyebrow">Tarjeta a mano</p>
      <h2>Escribe tu propia tarjeta</h2>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <label className="nuvra-study-label">
          Frente
          <textarea className="nuvra-study-textarea" placeholder="Ej. La capital de Francia es {{París}}" value={front} onChange={(event) => setFront(event.target.value)} />
        </label>
        <label className="nuvra-study-label">
          Reverso
          <textarea className="nuvra-study-textarea" placeholder="Opcional si usas {{llaves}} en el frente" value={back} onChange={(event) => setBack(event.target.value)} />
        </label>
        <label className="nuvra-study-label">
          Materia
          <select className="nuvra-study-select" value={subjectId} onChange={(event) => setSubjectId(event.target.value)}>
            <option value="">Sin materia</option>
            {data.subjects.map((subject) => (
              <option key={subject.id} value={subject.id}>
                {subject.name}
              </option>
            ))}
          </select>
        </label>
        <button type="submit" className="nuvra-study-primary" disabled={!front.trim()}>
          Guardar tarjeta
        </button>
        {error && (
          <p role="alert" className="nuvra-study-error">
            {error}
          </p>
        )}
      </form>
    </section>
  );
}

interface SessionViewProps {
  session: StudySession;
  onClose(): void;
  onGrade(card: CorvelCard, grade: ReviewGrade): Promise<CorvelCard>;
}

function SessionView({ session, onClose, onGrade }: SessionViewProps) {
  return (
    <section className="nuvra-lab-session" aria-label={session.title} data-kind={session.kind}>
      <header>
        <div>
          <p className="nuvra-eyebrow">{KIND_LABELS[session.kind]}</p>
          <h2>{session.title}</h2>
        </div>
        <button type="button" onClick={onClose}>
          Cerrar sesión
        </button>
      </header>
      {session.kind === 'flashcards' && <FlashcardRun cards={session.cards} onClose={onClose} onGrade={onGrade} />}
      {session.kind === 'exam' && <ExamRun session={session} />}
      {session.kind === 'practice' && <PracticeRun cards={session.cards} onClose={onClose} />}
    </section>
  );
}

function FlashcardRun({ cards, onClose, onGrade }: { cards: CorvelCard[]; onClose(): void; onGrade: SessionViewProps['onGrade'] }) {
  const [position, setPosition] = useState(0);
  const [revealed, setRevealed] = useState(false);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const card = cards[position];
  const grade = async (value: ReviewGrade) => {
    setBusy(true);
    setError('');
    try {
      await onGrade(card, value);
      if (position + 1 >= cards.length) onClose();
      else {
        setPosition(position + 1);
        setRevealed(false);
      }
    } catch (failure) {
      setError(messageOf(failure, 'No se pudo guardar el repaso.'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="nuvra-lab-flashcard">
      <span className="nuvra-study-muted">
        {position + 1} de {cards.length}
      </span>
      <div className="nuvra-lab-face" data-revealed={revealed}>
        <strong data-testid="flashcard-front">{card.front}</strong>
        {revealed ? (
          <>
            <p data-testid="flashcard-back">{card.back}</p>
            {card.explanation && <p className="nuvra-study-muted">{card.explanation}</p>}
          </>
        ) : (
          <p className="nuvra-study-muted">Piensa la respuesta antes de voltear</p>
        )}
      </div>
      {revealed ? (
        <div className="nuvra-lab-grades" role="group" aria-label="Calificar tarjeta">
          {REVIEW_GRADES.map((entry) => (
            <button key={entry.grade} type="button" disabled={busy} onClick={() => void grade(entry.grade)}>
              {entry.grade === 1 ? 'No la recordé' : entry.label}
            </button>
          ))}
        </div>
      ) : (
        <button type="button" className="nuvra-study-primary" onClick={() => setRevealed(true)}>
          Voltear tarjeta
        </button>
      )}
      <button
        type="button"
        disabled={position === 0}
        onClick={() => {
          setPosition(position - 1);
          setRevealed(false);
        }}
      >
        Anterior
      </button>
      {error && (
        <p role="alert" className="nuvra-study-error">
          {error}
        </p>
      )}
    </div>
  );
}

function ExamRun({ session }: { session: StudySession }) {
  const [answers, setAnswers] = useState<Record<string, string>>({});
  const [remaining, setRemaining] = useState(() => examSeconds(session));
  const [submitted, setSubmitted] = useState(false);

  useEffect(() => {
    if (submitted) return;
    const timer = setInterval(() => setRemaining((seconds) => Math.max(0, seconds - 1)), 1000);
    return () => clearInterval(timer);
  }, [submitted]);
  useEffect(() => {
    if (remaining === 0) setSubmitted(true);
  }, [remaining]);

  const answer = (id: string, value: string) => setAnswers((all) => ({ ...all, [id]: value }));
  const clock = `${Math.floor(remaining / 60)}:${String(remaining % 60).padStart(2, '0')}`;
  return (
    <div className="nuvra-lab-exam">
      {!submitted ? (
        <p className="nuvra-lab-timer" role="timer" aria-label="Tiempo restante">
          {clock}
        </p>
      ) : (
        <p className="nuvra-lab-result" role="status">
          Resultado: {examScore(session.cards, answers)} de {session.cards.length}
        </p>
      )}
      <ol>
        {session.cards.map((card) => {
          const given = answers[card.id] ?? '';
          const choice = card.questionType === 'multiple-choice' && card.options?.length;
          return (
            <li key={card.id}>
              <strong>{card.front}</strong>
              {choice ? (
                <div role="radiogroup" aria-label={card.front}>
                  {card.options!.map((option) => (
                    <label key={option}>
                      <input type="radio" name={card.id} value={option} disabled={submitted} checked={given === option} onChange={() => answer(card.id, option)} />
                      {option}
                    </label>
                  ))}
                </div>
              ) : (
                <input className="nuvra-study-input" aria-label={`Respuesta: ${card.front}`} disabled={submitted} value={given} onChange={(event) => answer(card.id, event.target.value)} />
              )}
              {submitted && (
                <div className="nuvra-lab-feedback" data-correct={answersMatch(given, card.back)}>
                  {answersMatch(given, card.back) ? (
                    <strong>Correcto</strong>
                  ) : (
                    <>
                      <strong>Respuesta esperada</strong> <span>{card.back}</span>
                    </>
                  )}
                  {card.explanation && <p>{card.explanation}</p>}
                </div>
              )}
            </li>
          );
        })}
      </ol>
      {!submitted && (
        <button type="button" className="nuvra-study-primary" onClick={() => setSubmitted(true)}>
          Entregar examen
        </button>
      )}
    </div>
  );
}

function PracticeRun({ cards, onClose }: { cards: CorvelCard[]; onClose(): void }) {
  const [position, setPosition] = useState(0);
  const [answer, setAnswer] = useState('');
  const [checked, setChecked] = useState(false);
  const [hint, setHint] = useState(false);
  const card = cards[position];
  const right = answersMatch(answer, card.back);
  const last = position + 1 >= cards.length;
  return (
    <div className="nuvra-lab-practice">
      <span className="nuvra-study-muted">
        {position + 1} de {cards.length}
      </span>
      <strong>{card.front}</strong>
      {card.hint && !checked && (
        <>
          {hint ? (
            <p className="nuvra-lab-hint">{card.hint}</p>
          ) : (
            <button type="button" onClick={() => setHint(true)}>
              Necesito una pista
            </button>
          )}
        </>
      )}
      <textarea className="nuvra-study-textarea" aria-label="Tu respuesta" disabled={checked} value={answer} onChange={(event) => setAnswer(event.target.value)} />
      {!checked ? (
        <button type="button" className="nuvra-study-primary" disabled={!answer.trim()} onClick={() => setChecked(true)}>
          Comprobar respuesta
        </button>
      ) : (
        <div className="nuvra-lab-feedback" data-correct={right}>
          <strong>{right ? 'Bien resuelto' : 'Revisa este enfoque'}</strong>
          <p>{card.explanation || card.back}</p>
          {!right && card.explanation && <p>Respuesta esperada: {card.back}</p>}
          <button
            type="button"
            className="nuvra-study-primary"
            onClick={() => {
              if (last) onClose();
              else {
                setPosition(position + 1);
                setAnswer('');
                setChecked(false);
                setHint(false);
              }
            }}
          >
            {last ? 'Finalizar práctica' : 'Siguiente reto'}
          </button>
        </div>
      )}
    </div>
  );
}
