// Native documents made from plain text (pasted or written by the assistant).
import { plainTextToParagraphHtml, htmlToEditorPages } from './converters';
import { editorToDocument } from './editorMapping';
import { newDocument } from './nativeDocument';
import type { Block, NativeDocument } from './types';

export function documentFromPlainText(title: string, text: string, now: Date = new Date()): NativeDocument {
  if (!text.trim()) return newDocument(title, now);
  return editorToDocument(htmlToEditorPages(plainTextToParagraphHtml(text)), { title, now });
}

export function blocksFromPlainText(title: string, text: string, now: number = Date.now()): Block[] {
  const stamp = now.toString(36);
  return documentFromPlainText(title, text, new Date(now)).blocks.map((block, i) => ({ ...block, id: `ai-${stamp}-${i + 1}` }));
}
