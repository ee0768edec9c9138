// Chat state per session key ("<document id or title>::<mode>"), kept for the
// page's life so closing the panel or switching tabs restores it.
import { runtimeId } from '../../platform/ids';
import type { DocumentAction, SourceSelection } from '../types';

export interface ChatMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  timestamp: number;
  action?: DocumentAction;
  parsed?: boolean;
  // undefined: undecided; true: applied; false: rejected.
  accepted?: boolean;
  tokensPerSecond?: number;
  sourceSelection?: SourceSelection | null;
}

export interface ChatSession {
  messages: ChatMessage[];
  modelId: string;
  skillId: string;
  draft: string;
  pendingActionId: string | null;
}

export const chatSessions = new Map<string, ChatSession>();
export const deckTopics = new Map<string, string>();

export const newMessageId = (now = Date.now(), random?: () => number) => runtimeId('msg', now, random);

export function emptySession(skillId: string): ChatSession {
  return { messages: [], modelId: '', skillId, draft: '', pendingActionId: null };
}

export function setDeckTopic(key: string, topic: string): void {
  if (topic) deckTopics.set(key, topic);
  else deckTopics.delete(key);
}

// A closed document leaves nothing behind in either map, in any mode.
export function forgetDocumentChats(id: string): void {
  for (const map of [chatSessions, deckTopics] as Map<string, unknown>[]) {
    for (const key of [...map.keys()]) if (key === id || key.startsWith(`${id}::`)) map.delete(key);
  }
}
