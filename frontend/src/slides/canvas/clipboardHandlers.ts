// Copy and paste handlers of the presentation pane. The copy is kept in
// memory too, so a paste works where the system clipboard holds nothing of ours.
import type { NativeDocument } from '../../document/types';
import type { BlockFrame } from '../presentationState';
import { deriveSlides } from '../slideModel';
import { copiedStatus, copyPayload, CLIPBOARD_TYPE, parsePayload, pastedStatus, pastePayload, payloadPlainText, type ClipboardPayload } from './slideClipboard';
import { insertPictureFile, PASTE_FAILURE, pictureAssetId } from './slideImages';

export interface ClipboardContext {
  document(): NativeDocument | undefined;
  selectedSlide(): number; // 0-based
  selectedBlockIds(): string[];
  insertFrame(): BlockFrame;
  // `expected` is the document the operation started on: a late image read
  // must not land on another tab.
  apply(document: NativeDocument, expected: NativeDocument, selectIds?: string[]): void;
  status(text: string): void;
}

function isTyping(target: EventTarget | null): boolean {
  const element = target as HTMLElement | null;
  if (!element || typeof element.closest !== 'function') return false;
  return !!element.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"]');
}

export function createClipboardHandlers(context: ClipboardContext) {
  let memory: ClipboardPayload | undefined;

  function onCopy(event: ClipboardEvent): void {
    if (isTyping(event.target)) return;
    const document = context.document();
    if (!document) return;
    const slide = deriveSlides(document)[context.selectedSlide()];
    const payload = slide && copyPayload(slide, context.selectedBlockIds());
    if (!payload) return;
    memory = payload;
    event.preventDefault();
    event.clipboardData?.setData(CLIPBOARD_TYPE, JSON.stringify(payload));
    event.clipboardData?.setData('text/plain', payloadPlainText(payload));
    context.status(copiedStatus(payload.blocks.length));
  }

  function onPaste(event: ClipboardEvent): void {
    if (isTyping(event.target)) return;
    const document = context.document();
    if (!document) return;
    const data = event.clipboardData;
    const files = data ? Array.from(data.files ?? []) : [];
    const payload = parsePayload(data?.getData(CLIPBOARD_TYPE)) ?? (files.length ? undefined : memory);
    const slide = context.selectedSlide() + 1;
    if (payload) {
      event.preventDefault();
      const pasted = pastePayload(document, slide, payload, () => pictureAssetId());
      context.apply(pasted.document, document, pasted.ids);
      context.status(pastedStatus(pasted.ids.length));
      return;
    }
    const image = files.find((file) => file.type.startsWith('image/'));
    if (!image) return;
    event.preventDefault();
    void insertPictureFile(document, image, { kind: 'block', slide, insertFrame: context.insertFrame(), ratio: 1, alt: image.name || 'Imagen pegada' }, PASTE_FAILURE).then((result) => {
      if ('error' in result) return context.status(result.error);
      context.apply(result.document, document, result.blockId ? [result.blockId] : []);
      context.status(`Imagen pegada en la diapositiva ${slide}.`);
    });
  }

  return { onCopy, onPaste, copied: () => memory };
}
