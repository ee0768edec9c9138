import { describe, expect, it } from 'vitest';
import type { CorvelNote } from '../corvelTypes';
import { queryTokens, retrieveVaultChunks, sourcesText, splitIntoChunks } from './retrieval';

const note = (id: string, title: string, markdown: string, over: Partial<CorvelNote> = {}): CorvelNote => ({
  id, subjectId: 's1', title, markdown, tags: [], links: [], createdAt: '', updatedAt: '', ...over,
});

describe('splitIntoChunks', () => {
  it.each([
    ['one long paragraph is sliced', 'a'.repeat(2500), [1100, 1100, 300]],
    ['two of 600 do not fit together', `${'a'.repeat(600)}\n\n${'b'.repeat(600)}`, [600, 600]],
    ['two of 549 fit with the blank line', `${'a'.repeat(549)}\r\n\r\n\n${'b'.repeat(549)}`, [1100]],
    ['a long paragraph flushes the current chunk first', `corto\n\n${'x'.repeat(1101)}\n\nfin`, [5, 1100, 1, 3]],
    ['blank pieces are dropped', '\n\n  \n\n', []],
  ])('%s', (_label, markdown, lengths) => {
    expect(splitIntoChunks(markdown).map((chunk) => chunk.length)).toEqual(lengths);
  });
});

describe('retrieveVaultChunks', () => {
  const notes = [
    note('n1', 'Mitosis', `La célula se divide. ${'x'.repeat(1060)}\n\nfases fases fases fases fases fases fases fases fases fases`),
    note('n2', 'Anatomía', 'El corazón tiene fases.', { tags: ['célula'] }),
    note('n3', 'Botánica', 'Nada que ver.', { subjectId: 's2' }),
  ];

  it('scores capped hits, title and tags, and orders by score, title and chunk', () => {
    const chunks = retrieveVaultChunks(notes, 'Fases de la CÉLULA, fases', 's1');
    // Ten hits of a token count three; a tag match counts two; ties go by title.
    expect(chunks.map((c) => [c.noteId, c.chunkIndex, c.score])).toEqual([
      ['n2', 0, 3],
      ['n1', 1, 3],
      ['n1', 0, 1],
    ]);
    expect(queryTokens('Fases de la CÉLULA, fases')).toEqual(['fases', 'célula']);
  });

  it('counts the title and keeps every chunk in title order when nothing matches', () => {
    expect(retrieveVaultChunks(notes, 'mitosis')[0]).toMatchObject({ noteId: 'n1', score: 3 + 0 });
    expect(retrieveVaultChunks(notes, 'xyz ab').map((c) => c.title)).toEqual(['Anatomía', 'Botánica', 'Mitosis', 'Mitosis']);
  });

  it('formats sources with note ids and 1-based chunk numbers', () => {
    const [chunk] = retrieveVaultChunks(notes, 'corazón');
    expect(sourcesText([chunk, chunk])).toBe('[#n2:1] Anatomía\nEl corazón tiene fases.\n\n[#n2:1] Anatomía\nEl corazón tiene fases.');
  });
});
