import { describe, expect, it } from 'vitest';
import type { CorvelCard } from '../corvelTypes';
import { answersMatch, buildHandwrittenCard, normalizeAnswer, parseClozeText, scheduleCardReview, type ReviewGrade } from './review';

const NOW = new Date(2024, 2, 30, 9, 0, 0);
const card = (over: Partial<CorvelCard> = {}): CorvelCard => ({
  id: 'card-1', subjectId: 's', front: 'F', back: 'B', questionType: 'flashcard', dueAt: NOW.toISOString(),
  repetitions: 0, intervalDays: 0, ease: 2.5, createdAt: NOW.toISOString(), ...over,
});

const gradeTimes = (grade: ReviewGrade, times: number) => {
  const seen: { interval: number; ease: number }[] = [];
  let current = card();
  for (let i = 0; i < times; i++) {
    current = scheduleCardReview(current, grade, NOW);
    seen.push({ interval: current.intervalDays, ease: current.ease });
  }
  return seen;
};

describe('card review rule', () => {
  it.each([
    [3, [1, 4, 8], [2.5, 2.5, 2.5]],
    [4, [1, 4, 13], [2.6, 2.7, 2.8]],
    [2, [1, 4, 7], [2.36, 2.22, 2.08]],
  ] as const)('grade %d three times gives intervals %j', (grade, intervals, eases) => {
    const seen = gradeTimes(grade, 3);
    expect(seen.map((s) => s.interval)).toEqual(intervals);
    expect(seen.map((s) => s.ease)).toEqual(eases);
  });

  it('a forgotten card is due in ten minutes with no repetitions, and its ease stops at 1.3', () => {
    const forgotten = scheduleCardReview(card({ repetitions: 5, intervalDays: 30, ease: 1.4 }), 1, NOW);
    expect(forgotten).toMatchObject({ repetitions: 0, intervalDays: 0, ease: 1.3, front: 'F', back: 'B' });
    expect(new Date(forgotten.dueAt).getTime() - NOW.getTime()).toBe(10 * 60 * 1000);
  });

  it('adds calendar days in local time', () => {
    const due = new Date(scheduleCardReview(card({ repetitions: 1, intervalDays: 1 }), 3, NOW).dueAt);
    expect([due.getFullYear(), due.getMonth(), due.getDate(), due.getHours()]).toEqual([2024, 3, 3, 9]);
  });
});

describe('hand-written cards and answers', () => {
  it.each([
    ['La {{mitocondria}} produce energía', { prompt: 'La _____ produce energía', answer: 'mitocondria' }],
    ['{{ H }}{{}} y {{O}}', { prompt: '__________ y _____', answer: 'H · O' }],
    ['Sin huecos', { prompt: 'Sin huecos', answer: '' }],
  ])('parses %j', (front, expected) => expect(parseClozeText(front)).toEqual(expected));

  it('builds a card from a cloze front, or refuses one without an answer', () => {
    expect(buildHandwrittenCard({ id: 'c', subjectId: '', front: ' El {{ADN}} ', back: '  ', now: NOW })).toMatchObject({
      front: ' El _____ ', back: 'ADN', ease: 2.5, repetitions: 0, intervalDays: 0, questionType: 'flashcard', dueAt: NOW.toISOString(),
    });
    expect(buildHandwrittenCard({ id: 'c', subjectId: '', front: ' Pregunta ', back: ' Respuesta ', now: NOW })).toMatchObject({ front: 'Pregunta', back: 'Respuesta' });
    expect(buildHandwrittenCard({ id: 'c', subjectId: '', front: 'Pregunta', back: ' ', now: NOW })).toBeUndefined();
    expect(buildHandwrittenCard({ id: 'c', subjectId: '', front: '  ', back: 'x', now: NOW })).toBeUndefined();
  });

  it.each([
    ['  Fotosíntesis   de la  CÉLULA ', 'fotosintesis de la celula', true],
    ['Ñandú', 'nandu', true],
    ['mitosis', 'meiosis', false],
  ])('%j against %j matches: %s', (given, expected, match) => {
    expect(answersMatch(given, expected)).toBe(match);
  });

  it('normalises to one lower-case form', () => expect(normalizeAnswer(' Árbol\t\nVerde ')).toBe('arbol verde'));
});
