// The deck conversation of each presentation tab, kept for the page's life
// (as the assistant keeps its chats) so a tab switch restores it.
import type { BriefStep, DeckBrief } from './deckBrief';
import { STOPPED_NOTICE, stageAfterStop, type ActivityPhase, type DeckOutline, type StudioStage } from './deckStudio';

export interface Exchange {
  question: string;
  answer: string;
}

// What the wizard needs to carry on where it was.
export interface StudioSnapshot {
  stage: StudioStage;
  brief: DeckBrief;
  step: BriefStep;
  exchanges: Exchange[];
  outline: DeckOutline | null;
  error: string;
  notice: string;
  summary: string;
}

export interface DeckConversation {
  topic: string;
  // "Crear otra desde el chat" was chosen: the next text starts a new deck.
  fresh: boolean;
  draft: string;
  modelKey: string;
  studio: StudioSnapshot | null;
}

const conversations = new Map<string, DeckConversation>();

export const emptyConversation = (): DeckConversation => ({ topic: '', fresh: false, draft: '', modelKey: '', studio: null });

export const loadConversation = (key: string): DeckConversation => conversations.get(key) ?? emptyConversation();

export function saveConversation(key: string, conversation: DeckConversation): void {
  if (key) conversations.set(key, conversation);
}

// A closed tab leaves nothing behind.
export function forgetConversation(key: string): void {
  conversations.delete(key);
}

// The wizard as a job stopped in `phase` leaves it.
export function stoppedSnapshot(snapshot: StudioSnapshot, phase: ActivityPhase): StudioSnapshot {
  return { ...snapshot, stage: stageAfterStop(phase), error: '', notice: STOPPED_NOTICE };
}
