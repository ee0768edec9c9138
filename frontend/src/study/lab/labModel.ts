// The lab's plain rules: which cards are due, how a collection becomes a
// session, the exam's time and score, and where a hand-written card goes.
import type { CorvelCard, CorvelCollection } from '../corvelTypes';
import { answersMatch } from './review';

export type SessionKind = CorvelCollection['kind'];

export interface StudySession {
  kind: SessionKind;
  title: string;
  cards: CorvelCard[];
  collection?: CorvelCollection;
}

export const TODAY_LIMIT = 6;
export const DAILY_REVIEW_TITLE = 'Repaso de hoy';
export const MANUAL_DECK_TITLE = 'Mis flashcards';
export const MANUAL_DECK_DESCRIPTION = 'Tarjetas creadas manualmente para repaso activo.';

export const isDue = (card: CorvelCard, now: Date) => Date.parse(card.dueAt) <= now.getTime();

// Due cards in due order (the snapshot keeps cards sorted by due time).
export const dueCards = (cards: readonly CorvelCard[], now: Date) =>
  cards.filter((card) => isDue(card, now)).sort((a, b) => Date.parse(a.dueAt) - Date.parse(b.dueAt));

export function collectionCards(collection: CorvelCollection, cards: readonly CorvelCard[]): CorvelCard[] {
  const byId = new Map(cards.map((card) => [card.id, card]));
  return collection.cardIds.map((id) => byId.get(id)).filter((card): card is CorvelCard => !!card);
}

export function startCollection(collection: CorvelCollection, cards: readonly CorvelCard[]): StudySession | undefined {
  const list = collectionCards(collection, cards);
  if (list.length === 0) return undefined;
  return { kind: collection.kind, title: collection.title, cards: list, collection };
}

export function dailyReview(cards: readonly CorvelCard[], now: Date): StudySession | undefined {
  const due = dueCards(cards, now);
  return due.length ? { kind: 'flashcards', title: DAILY_REVIEW_TITLE, cards: due } : undefined;
}

export function examSeconds(session: StudySession): number {
  const minutes = session.collection?.timeLimitMinutes ?? Math.max(5, session.cards.length);
  return minutes * 60;
}

export const examScore = (cards: readonly CorvelCard[], answers: Readonly<Record<string, string>>) =>
  cards.filter((card) => answersMatch(answers[card.id] ?? '', card.back)).length;

// The hand-written deck of a subject after adding a card: the existing one
// extended, or a new one.
export function manualDeckWith(
  collections: readonly CorvelCollection[],
  card: CorvelCard,
  at: string,
  newId: (prefix: string) => string,
): CorvelCollection {
  const deck = collections.find((c) => c.kind === 'flashcards' && c.createdBy === 'manual' && c.subjectId === card.subjectId);
  if (deck) return { ...deck, cardIds: [...deck.cardIds, card.id], updatedAt: at };
  return {
    id: newId('study-collection'),
    title: MANUAL_DECK_TITLE,
    description: MANUAL_DECK_DESCRIPTION,
    subjectId: card.subjectId,
    kind: 'flashcards',
    cardIds: [card.id],
    createdBy: 'manual',
    createdAt: at,
    updatedAt: at,
  };
}

export const KIND_LABELS: Record<SessionKind, string> = { exam: 'Examen simulado', flashcards: 'Flashcards', practice: 'Práctica guiada' };
export const KIND_DESCRIPTIONS: Record<SessionKind, string> = {
  exam: 'Mide lo que sabes y recibe un resultado al terminar.',
  flashcards: 'Recuerda activamente y programa tus próximos repasos.',
  practice: 'Resuelve un reto a la vez con pistas y explicación.',
};
export const START_LABELS: Record<SessionKind, string> = { exam: 'Iniciar examen', flashcards: 'Estudiar mazo', practice: 'Comenzar práctica' };
