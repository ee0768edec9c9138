import { describe, expect, it } from 'vitest';
import type { CorvelAttachment, CorvelNote } from '../corvelTypes';
import { attachmentOfNote, filesWithoutText, kindOf, progressText, progressValue, searchTokens, sizeText, visibleNotes, wikiLinks } from './vaultModel';

const note = (id: string, over: Partial<CorvelNote> = {}): CorvelNote => ({
  id, subjectId: '', title: id, markdown: '', tags: [], links: [], createdAt: '2024-01-01T00:00:00Z', updatedAt: '2024-01-01T00:00:00Z', ...over,
});
const file = (id: string, over: Partial<CorvelAttachment> = {}): CorvelAttachment => ({
  id, subjectId: '', name: `${id}.pdf`, mimeType: '', size: 1, assetCount: 0, status: 'converted', createdAt: '2024-01-01T00:00:00Z', ...over,
});

describe('Vault list', () => {
  it('ranks search hits by matched tokens, keeps six and shows them newest first', () => {
    const notes = [
      note('both-old', { markdown: 'célula mitosis', updatedAt: '2024-01-01T00:00:00Z' }),
      note('one-new', { markdown: 'mitosis', updatedAt: '2024-03-01T00:00:00Z' }),
      note('tag', { tags: ['célula'], updatedAt: '2024-02-01T00:00:00Z' }),
      ...Array.from({ length: 6 }, (_, i) => note(`n${i}`, { markdown: 'mitosis', updatedAt: `2023-0${i + 1}-01T00:00:00Z` })),
      note('other', { subjectId: 's2', markdown: 'célula mitosis' }),
    ];
    const shown = visibleNotes(notes, '', 'Célula, ¿mitosis? de').map((n) => n.id);
    expect(shown).toHaveLength(6);
    expect(shown).toContain('both-old');
    expect(shown).toContain('other');
    expect(shown.slice(0, 2)).toEqual(['one-new', 'tag']);
    expect(visibleNotes(notes, 's2', 'mitosis').map((n) => n.id)).toEqual(['other']);
    expect(visibleNotes(notes, '', 'de la y')).toEqual([]);
    expect(searchTokens('ADN-ARN 3er x2')).toEqual(['adn', 'arn', '3er']);
  });

  it('finds each note its file and lists the files no note owns', () => {
    const files = [file('a'), file('b', { sourceWorkspaceId: 'ws' }), file('c', { name: 'Resumen.final.docx' }), file('d')];
    expect(attachmentOfNote(note('x', { attachmentId: 'a' }), files)?.id).toBe('a');
    expect(attachmentOfNote(note('y', { source: { workspaceId: 'ws', kind: 'document' } }), files)?.id).toBe('b');
    expect(attachmentOfNote(note('z', { title: 'resumen.FINAL' }), files)?.id).toBe('c');
    expect(attachmentOfNote(note('w', { title: 'resumen.final', source: { workspaceId: '', kind: 'note' } }), files)).toBeUndefined();
    // A stale id falls back to the workspace link, never to the title.
    expect(attachmentOfNote(note('v', { attachmentId: 'gone', source: { workspaceId: 'ws', kind: 'document' } }), files)?.id).toBe('b');
    expect(attachmentOfNote(note('u', { attachmentId: 'gone', title: 'resumen.final' }), files)).toBeUndefined();
    expect(filesWithoutText([note('x', { attachmentId: 'a' }), note('z', { title: 'Resumen.final' })], files, '').map((f) => f.id)).toEqual(['b', 'd']);
  });

  it.each([
    [{ detectedFormat: 'pdf' }, 'pdf'],
    [{ mimeType: 'application/vnd.oasis.opendocument.presentation' }, 'presentation'],
    [{ detectedFormat: 'csv' }, 'spreadsheet'],
    [{ detectedFormat: 'rtf' }, 'document'],
    [{ mimeType: 'text/markdown' }, 'note'],
  ] as const)('kind of a file %j is %s', (over, kind) => {
    expect(kindOf(note('n'), file('f', over))).toBe(kind);
  });

  it.each([
    [512, '1 KB'],
    [1024 * 1024 - 1, '1024 KB'],
    [1.25 * 1024 * 1024, '1.3 MB'],
    [12.6 * 1024 * 1024, '13 MB'],
  ])('size %d reads %s', (bytes, expected) => expect(sizeText(bytes)).toBe(expected));

  it('reads progress and links', () => {
    expect(progressText({ stage: 'reading', completedBytes: 0, totalBytes: 0 })).toBe('Leyendo archivo · 0 KB de 0 KB (0%)');
    expect(progressText({ stage: 'extractingPdf', completedPages: 1, totalPages: 3 })).toBe('Extrayendo texto · página 1 de 3 (33%)');
    expect([progressValue({ stage: 'complete' }), progressValue({ stage: 'saving' })]).toEqual([100, undefined]);
    expect(wikiLinks('[[ A ]] [[B]] [[]] [[A]] [[ ]]')).toEqual(['A', 'B']);
  });
});
