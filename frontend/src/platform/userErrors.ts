// What a failure tells the user: a Spanish sentence that says what happened
// and what to do, with the failure's own text kept as the detail for the log
// and the "Detalles" toggle. The backend says what went wrong with a code
// (nuvra-shared/base/error.h), carried on the rejected Error as `code`; a
// text already worded for the user ("user-message") shows as it is.
import { ApiError } from './errors';

export interface UserError {
  message: string;
  detail: string;
}

// What the user was doing: chooses the sentence when the cause says nothing
// the user can act on.
export type UserAction = 'open' | 'open-word' | 'open-pdf' | 'save' | 'export' | 'import' | 'model' | 'vault' | 'account' | 'study';

const FALLBACKS: Record<UserAction, string> = {
  open: 'No se pudo abrir el archivo. Comprueba que no esté dañado e inténtalo de nuevo.',
  'open-word': 'Este archivo no es un documento de Word válido o está dañado.',
  'open-pdf': 'Este archivo no es un PDF válido o está dañado.',
  save: 'No se pudo guardar el documento. Inténtalo de nuevo o guárdalo en otra carpeta.',
  export: 'No se pudo exportar el documento. Inténtalo de nuevo o elige otra carpeta.',
  import: 'No se pudo importar el archivo. Comprueba que no esté dañado e inténtalo de nuevo.',
  model: 'El modelo no respondió. Comprueba el proveedor en Ajustes e inténtalo de nuevo.',
  vault: 'No se pudo completar la operación en el Vault. Inténtalo de nuevo.',
  account: 'No se pudo conectar con tu cuenta. Comprueba la conexión e inténtalo de nuevo.',
  study: 'No se pudo completar la operación. Inténtalo de nuevo.',
};

/** The codes the backend gives its failures. */
export type ErrorCode =
  | 'cancelled'
  | 'deadline'
  | 'unsupported-type'
  | 'invalid-document'
  | 'invalid-word'
  | 'invalid-pdf'
  | 'invalid-native'
  | 'not-found'
  | 'permission'
  | 'disk-full'
  | 'too-large'
  | 'busy'
  | 'unavailable'
  | 'user-message';

const WRITING: ReadonlySet<UserAction> = new Set(['save', 'export']);
const READING: ReadonlySet<UserAction> = new Set(['open', 'open-word', 'open-pdf', 'import', 'vault', 'study']);

// Each code's sentence, whatever the action was (none for userMessage); the
// caller's own sentence (`otherwise`) where the code says no more than that
// it failed.
const SENTENCES: Record<ErrorCode, (detail: string, action: UserAction | undefined, otherwise: string) => string> = {
  cancelled: () => 'La operación se canceló.',
  deadline: () => 'El servicio tardó demasiado en responder. Inténtalo de nuevo en unos segundos.',
  'unsupported-type': (detail) => unsupportedType(/"([^"]*)"/.exec(detail)?.[1] ?? ''),
  'invalid-document': (_, _action, otherwise) => otherwise,
  'invalid-word': () => FALLBACKS['open-word'],
  'invalid-pdf': () => FALLBACKS['open-pdf'],
  'invalid-native': () => 'Este archivo no es un documento de Nuvra válido o está dañado.',
  'not-found': () => 'El archivo ya no existe o se movió.',
  permission: () => 'No tienes permiso para usar ese archivo o carpeta. Elige otra ubicación.',
  'disk-full': () => 'No queda espacio en el disco. Libera espacio o elige otra carpeta e inténtalo de nuevo.',
  'too-large': (_, action) =>
    action && WRITING.has(action)
      ? 'El archivo es demasiado grande para guardarlo en esa carpeta.'
      : action && READING.has(action)
        ? 'El archivo es demasiado grande para abrirlo.'
        : 'El archivo es demasiado grande.',
  busy: () => 'Nuvra está ocupado. Inténtalo de nuevo en un momento.',
  unavailable: () => 'No se pudo conectar con el servicio. Comprueba que esté en marcha e inténtalo de nuevo.',
  'user-message': (detail) => detail,
};

const isCode = (value: unknown): value is ErrorCode => typeof value === 'string' && Object.hasOwn(SENTENCES, value);

/** A failure whose text is already the Spanish sentence the user reads. */
export function userFailure(message: string): Error {
  return Object.assign(new Error(message), { code: 'user-message' as const });
}

/** The backend's code a failure carries, or undefined. */
export function errorCode(error: unknown): ErrorCode | undefined {
  // The cloud's codes are its own; its texts are written for the user.
  if (error instanceof ApiError) return 'user-message';
  const code = error && typeof error === 'object' ? (error as { code?: unknown }).code : undefined;
  return isCode(code) ? code : undefined;
}

const TYPE_NAMES: Record<string, string> = {
  xlsx: 'hojas de cálculo de Excel (.xlsx)',
  xls: 'hojas de cálculo de Excel (.xls)',
  pptx: 'presentaciones de PowerPoint (.pptx)',
  ppt: 'presentaciones de PowerPoint (.ppt)',
  doc: 'documentos de Word antiguos (.doc)',
  odt: 'documentos de texto OpenDocument (.odt)',
  csv: 'archivos CSV (.csv)',
};

const OPENABLE = 'documentos Nuvra (.nuvradoc), Word (.docx), apuntes Markdown (.md) y PDF';

/** The sentence for a file type that does not open here, named. */
export function unsupportedType(extension: string): string {
  const ext = extension.replace(/^\./, '').toLowerCase();
  const name = TYPE_NAMES[ext] ?? (/^[a-z0-9]+$/.test(ext) ? `archivos .${ext}` : 'este tipo de archivo');
  return `Nuvra no puede abrir ${name}. Puede abrir ${OPENABLE}.`;
}

/** A failure's own text as it came, or `fallback` when it carries none. */
export function rawMessage(error: unknown, fallback = ''): string {
  const text =
    error instanceof Error
      ? error.message
      : typeof error === 'string'
        ? error
        : error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string'
          ? (error as { message: string }).message
          : '';
  return text.trim() ? text : fallback;
}

function explain(error: unknown, whenSilent: string, otherwise: string, action: UserAction | undefined): UserError {
  const detail = rawMessage(error).trim();
  const code = errorCode(error);
  if (code === 'user-message') return detail ? { message: detail, detail: '' } : { message: whenSilent, detail: '' };
  if (code) return { message: SENTENCES[code](detail, action, otherwise), detail };
  if (!detail) return { message: whenSilent, detail: '' };
  return { message: otherwise, detail };
}

/** The user's sentence for a failure, with its raw text as the detail; `whenSilent` for a failure with no text. */
export function describeError(error: unknown, action: UserAction, whenSilent?: string): UserError {
  return explain(error, whenSilent ?? FALLBACKS[action], FALLBACKS[action], action);
}

/** The sentence alone, `fallback` where the cause says nothing the user can act on; the raw text goes to the log. */
export function userMessage(error: unknown, fallback: string): string {
  const { message, detail } = explain(error, fallback, fallback, undefined);
  if (detail) console.warn(`[page] ${detail}`);
  return message;
}
