// The card review rule, hand-written cloze cards and answer comparison.
import type { CorvelCard } from '../corvelTypes';

export type ReviewGrade = 1 | 2 | 3 | 4;

export const REVIEW_GRADES: readonly { grade: ReviewGrade; label: string }[] = [
  { grade: 1, label: 'Olvidé' },
  { grade: 2, label: 'Difícil' },
  { grade: 3, label: 'Bien' },
  { grade: 4, label: 'Fácil' },
];

const MIN_EASE = 1.3;
const RELEARN_MINUTES = 10;

export function scheduleCardReview(card: CorvelCard, grade: ReviewGrade, now: Date): CorvelCard {
  const miss = 4 - grade;
  const ease = Math.max(MIN_EASE, card.ease + 0.1 - miss * (0.08 + miss * 0.02));
  const passed = grade >= 2;
  const repetitions = passed ? card.repetitions + 1 : 0;
  let intervalDays = 0;
  if (passed) {
    if (repetitions === 1) intervalDays = 1;
    else if (repetitions === 2) intervalDays = 4;
    else intervalDays = Math.max(1, Math.round(card.intervalDays * ease * (grade === 4 ? 1.15 : 0.82)));
  }
  const due = new Date(now.getTime());
  if (intervalDays === 0) due.setMinutes(due.getMinutes() + RELEARN_MINUTES);
  else due.setDate(due.getDate() + intervalDays);
  return { ...card, ease: Math.round(ease * 100) / 100, repetitions, intervalDays, dueAt: due.toISOString() };
}

export const CLOZE_BLANK = '_____';

export function parseClozeText(front: string): { prompt: string; answer: string } {
  const answers: string[] = [];
  const prompt = front.replace(/\{\{([\s\S]*?)\}\}/g, (_whole, inner: string) => {
    const answer = inner.trim();
    if (answer) answers.push(answer);
    return CLOZE_BLANK;
  });
  return { prompt, answer: answers.join(' · ') };
}

export function normalizeAnswer(answer: string): string {
  return answer
    .trim()
    .toLocaleLowerCase()
    .normalize('NFD')
    .replace(/\p{M}+/gu, '')
    .replace(/\s+/g, ' ');
}

export const answersMatch = (given: string, expected: string) => normalizeAnswer(given) === normalizeAnswer(expected);

export interface HandwrittenCardInput {
  id: string;
  subjectId: string;
  front: string;
  back: string;
  now: Date;
}

// Undefined when the card cannot be saved: a blank front, or no back and no cloze answer.
export function buildHandwrittenCard({ id, subjectId, front, back, now }: HandwrittenCardInput): CorvelCard | undefined {
  if (!front.trim()) return undefined;
  const cloze = parseClozeText(front);
  const answer = back.trim() || cloze.answer;
  if (!answer) return undefined;
  const at = now.toISOString();
  return {
    id,
    subjectId,
    front: cloze.answer ? cloze.prompt : front.trim(),
    back: answer,
    questionType: 'flashcard',
    dueAt: at,
    repetitions: 0,
    intervalDays: 0,
    ease: 2.5,
    createdAt: at,
  };
}
