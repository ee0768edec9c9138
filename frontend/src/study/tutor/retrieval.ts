// Keyword retrieval over the Vault's notes, cut into paragraph chunks.
import type { CorvelNote } from '../corvelTypes';

export interface VaultChunk {
  noteId: string;
  title: string;
  subjectId: string;
  chunkIndex: number;
  text: string;
  score: number;
}

export const CHUNK_LIMIT = 1100;
export const RETRIEVED_CHUNKS = 5;
const MAX_HITS_PER_TOKEN = 3;

export function splitIntoChunks(markdown: string): string[] {
  const paragraphs = markdown
    .replace(/\r\n/g, '\n')
    .split(/\n{2,}/)
    .map((piece) => piece.trim())
    .filter(Boolean);
  const chunks: string[] = [];
  let current = '';
  for (const paragraph of paragraphs) {
    if (paragraph.length > CHUNK_LIMIT) {
      if (current) chunks.push(current);
      current = '';
      for (let start = 0; start < paragraph.length; start += CHUNK_LIMIT) chunks.push(paragraph.slice(start, start + CHUNK_LIMIT));
    } else if (current && current.length + paragraph.length + 2 > CHUNK_LIMIT) {
      chunks.push(current);
      current = paragraph;
    } else {
      current = current ? `${current}\n\n${paragraph}` : paragraph;
    }
  }
  if (current) chunks.push(current);
  return chunks;
}

export function queryTokens(query: string): string[] {
  return [...new Set(query.toLowerCase().match(/[\p{L}\p{N}]{3,}/gu) ?? [])];
}

const occurrences = (text: string, token: string) => text.split(token).length - 1;

export function retrieveVaultChunks(notes: readonly CorvelNote[], query: string, subjectId?: string): VaultChunk[] {
  const tokens = queryTokens(query);
  const candidates: VaultChunk[] = [];
  for (const note of notes) {
    if (subjectId && note.subjectId !== subjectId) continue;
    const title = note.title.toLowerCase();
    const tags = note.tags.join(' ').toLowerCase();
    splitIntoChunks(note.markdown).forEach((text, chunkIndex) => {
      const lower = text.toLowerCase();
      let score = 0;
      for (const token of tokens) {
        score += Math.min(MAX_HITS_PER_TOKEN, occurrences(lower, token));
        if (title.includes(token)) score += 3;
        if (tags.includes(token)) score += 2;
      }
      candidates.push({ noteId: note.id, title: note.title, subjectId: note.subjectId, chunkIndex, text, score });
    });
  }
  const scored = candidates.filter((chunk) => chunk.score > 0);
  return (scored.length ? scored : candidates)
    .sort((a, b) => b.score - a.score || a.title.localeCompare(b.title) || a.chunkIndex - b.chunkIndex)
    .slice(0, RETRIEVED_CHUNKS);
}

export function sourcesText(chunks: readonly VaultChunk[]): string {
  return chunks.map((chunk) => `[#${chunk.noteId}:${chunk.chunkIndex + 1}] ${chunk.title}\n${chunk.text}`).join('\n\n');
}
