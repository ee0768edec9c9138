// Records of the study area, one interface per object store, and the loaded
// snapshot the screens read. Times are ISO 8601 UTC texts; subjectId "" means
// "no subject".

export interface CorvelSubject {
  id: string;
  name: string;
  color: string;
  createdAt: string;
}

export interface CorvelNoteSource {
  workspaceId: string;
  kind: string;
}

export interface CorvelNote {
  id: string;
  subjectId: string;
  title: string;
  markdown: string;
  tags: string[];
  links: string[];
  attachmentId?: string;
  createdAt: string;
  updatedAt: string;
  source?: CorvelNoteSource;
}

export type CorvelAttachmentStatus = 'converted' | 'unreadable';

export interface CorvelAttachment {
  id: string;
  subjectId: string;
  name: string;
  mimeType: string;
  size: number;
  detectedFormat?: string;
  markdown?: string;
  assetCount: number;
  status: CorvelAttachmentStatus;
  error?: string;
  sourceWorkspaceId?: string;
  createdAt: string;
  /** Transient: the imported file. Never stored in the record itself. */
  original?: Blob;
}

export type CorvelQuestionType = 'flashcard' | 'open' | 'multiple-choice' | 'true-false' | 'guided';

export interface CorvelCard {
  id: string;
  subjectId: string;
  front: string;
  back: string;
  questionType: CorvelQuestionType;
  options?: string[];
  explanation?: string;
  hint?: string;
  dueAt: string;
  repetitions: number;
  intervalDays: number;
  ease: number;
  createdAt: string;
}

export interface CorvelCollection {
  id: string;
  title: string;
  subjectId: string;
  kind: 'flashcards' | 'exam' | 'practice';
  cardIds: string[];
  description?: string;
  topic?: string;
  objective?: string;
  difficulty?: 'foundations' | 'intermediate' | 'advanced';
  sourceMode?: 'vault' | 'conversation' | 'general';
  examFormat?: 'mixed' | 'multiple-choice' | 'open';
  practiceMode?: 'guided' | 'challenge' | 'mastery';
  timeLimitMinutes?: number;
  createdBy: 'ai' | 'manual';
  createdAt: string;
  updatedAt: string;
}

export interface CorvelChatMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  createdAt: string;
}

export interface CorvelChat {
  id: string;
  title: string;
  subjectId: string;
  confidence: number;
  modelProvider?: string;
  modelId?: string;
  messages: CorvelChatMessage[];
  archived: boolean;
  createdAt: string;
  updatedAt: string;
}

// No screen writes these; their other fields are kept as they come.
export interface CorvelPlannerEntry {
  id: string;
  startsAt: string;
  subjectId?: string;
  [field: string]: unknown;
}

export interface CorvelHabit {
  id: string;
  [field: string]: unknown;
}

export interface CorvelReference {
  id: string;
  createdAt: string;
  [field: string]: unknown;
}

export interface CorvelSettings {
  reducedMotion: boolean;
  contrast: string;
  breakEveryMinutes: number;
}

export const DEFAULT_CORVEL_SETTINGS: Readonly<CorvelSettings> = Object.freeze({
  reducedMotion: false,
  contrast: 'default',
  breakEveryMinutes: 120,
});

/** Stores whose records carry their own `id`. */
export interface CorvelRecords {
  subjects: CorvelSubject;
  notes: CorvelNote;
  attachments: CorvelAttachment;
  cards: CorvelCard;
  chats: CorvelChat;
  collections: CorvelCollection;
  planner: CorvelPlannerEntry;
  habits: CorvelHabit;
  references: CorvelReference;
}

export type CorvelRecordStore = keyof CorvelRecords;

export type CorvelData = { [S in CorvelRecordStore]: CorvelRecords[S][] } & { settings: CorvelSettings };

/** Names a reload can ask for: every list of the snapshot plus "settings". */
export type CorvelDataStore = keyof CorvelData;

export const CORVEL_RECORD_STORES: readonly CorvelRecordStore[] = [
  'subjects',
  'notes',
  'attachments',
  'cards',
  'chats',
  'collections',
  'planner',
  'habits',
  'references',
];

export const CORVEL_DATA_STORES: readonly CorvelDataStore[] = [...CORVEL_RECORD_STORES, 'settings'];

export function emptyCorvelData(): CorvelData {
  return {
    subjects: [],
    notes: [],
    attachments: [],
    cards: [],
    chats: [],
    collections: [],
    planner: [],
    habits: [],
    references: [],
    settings: { ...DEFAULT_CORVEL_SETTINGS },
  };
}

export interface CorvelChangeDetail {
  userId: string;
  stores: CorvelDataStore[];
}

export const CORVEL_DATA_CHANGED_EVENT = 'nuvra:corvel-data-changed';
