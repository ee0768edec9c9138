// The cloud writer's quick actions on a selection, offered by the editor's
// selection menu: the request by kind, Vault sources for the Vault kind, and
// the result written over the selection.
import type { Editor } from '@tiptap/core';
import type { JsonObject } from '../../platform/types';
import type { VaultChunk } from '../../study/tutor/retrieval';
import type { ApplyOptions, ApplyResult, DocumentAction } from '../types';
import { browserLocale, requestId, writerQuickRequest, type WriterKind, type WriterSource } from './request';

export interface WriterQuickDeps {
  generateWriter(request: JsonObject): Promise<JsonObject>;
  // The Vault's chunks relevant to the text.
  vaultChunks(text: string): Promise<VaultChunk[]>;
  applyToEditor(editor: Editor, action: DocumentAction, options: ApplyOptions): ApplyResult;
  random?: () => number;
  locale?: string;
}

export interface WriterQuickInput {
  editor: Editor | null;
  kind: WriterKind;
  selection: { from: number; to: number; text: string };
  title: string;
  note: boolean;
}

export const vaultSources = (chunks: VaultChunk[]): WriterSource[] =>
  chunks.map((c) => ({ id: `vault-${c.noteId}-${c.chunkIndex}`, kind: 'vault', title: c.title, excerpt: c.text }));

// Refusals come back as { ok: false, reason }; the call's own failure throws.
export async function runWriterQuickAction(input: WriterQuickInput, deps: WriterQuickDeps): Promise<ApplyResult> {
  const { editor, selection } = input;
  if (!editor || editor.isDestroyed || !selection.text.trim()) return { ok: false, reason: 'selecciona texto antes de usar Writer' };
  let sources: WriterSource[] = [];
  if (input.kind === 'vault') {
    sources = vaultSources(await deps.vaultChunks(selection.text));
    if (!sources.length) return { ok: false, reason: 'no encontré fragmentos relevantes en tu Vault' };
  }
  const request = writerQuickRequest(input.kind, selection.text, input.title, input.note, requestId(deps.random), deps.locale ?? browserLocale(), sources);
  const answer = await deps.generateWriter(request);
  const result = (answer.result && typeof answer.result === 'object' ? answer.result : answer) as JsonObject;
  const content = typeof result.content === 'string' ? result.content : '';
  if (!content.trim()) return { ok: false, reason: 'Writer no devolvió contenido' };
  const format = result.format === 'markdown' ? 'markdown' : 'html';
  return deps.applyToEditor(editor, { mode: 'replaceSelection', content }, { allowPageBreaks: !input.note, contentFormat: format, sourceSelection: selection });
}
