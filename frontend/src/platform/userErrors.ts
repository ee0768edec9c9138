// What a failure tells the user: a Spanish sentence that says what happened
// and what to do, with the backend's own text kept as the detail for the log
// and the "Detalles" toggle. Texts the backend already words in Spanish pass
// through unchanged.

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

const WORD_BROKEN = FALLBACKS['open-word'];
const NATIVE_BROKEN = 'Este archivo no es un documento de Nuvra válido o está dañado.';

// Causes in the backend's words, first match wins. Each names what happened
// whatever the action was.
const CAUSES: ReadonlyArray<readonly [RegExp, string | ((match: RegExpMatchArray) => string)]> = [
  [/busy: too many calls in flight|too many dialogs open/i, 'Nuvra está ocupado. Inténtalo de nuevo en un momento.'],
  [/unsupported file type "?\.?([a-z0-9]+)"?/i, (m) => unsupportedType(m[1])],
  [/zip: not a valid zip file|not found in docx|open docx:|import docx:|read docx:/i, WORD_BROKEN],
  [/decode native document/i, NATIVE_BROKEN],
  [/invalid pdf structure|pdf header|not a pdf|invalidpdfexception/i, FALLBACKS['open-pdf']],
  [/no space left on device/i, 'No queda espacio en el disco. Libera espacio o elige otra carpeta e inténtalo de nuevo.'],
  [/file too large|efbig/i, 'El archivo es demasiado grande para guardarlo en esa carpeta.'],
  [/permission denied|operation not permitted|read-only file system/i, 'No tienes permiso para usar ese archivo o carpeta. Elige otra ubicación.'],
  [/no such file or directory|enoent/i, 'El archivo ya no existe o se movió.'],
  [/context deadline exceeded|timed? ?out|timeout/i, 'El servicio tardó demasiado en responder. Inténtalo de nuevo en unos segundos.'],
  [/connection refused|couldn'?t connect|could not connect|failed to connect|network/i, 'No se pudo conectar con el servicio. Comprueba que esté en marcha e inténtalo de nuevo.'],
  [/context canceled/i, 'La operación se canceló.'],
];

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
  const name = TYPE_NAMES[ext] ?? (ext ? `archivos .${ext}` : 'este tipo de archivo');
  return `Nuvra no puede abrir ${name}. Puede abrir ${OPENABLE}.`;
}

const ENGLISH = /\b(the|is|was|of|to|for|with|and|an|has|have|does|did|could|something|happened|unknown|wrong|bad|not|no such|failed|invalid|error|cannot|can't|unable|found|unexpected|denied|exceeded|refused|provider|request|response|status|input|missing|too|file|open|read|write|decode|encode)\b/i;
const SPANISH = /[áéíóúñ¿¡]|\b(el|la|los|las|un|una|del|no se|para|con|este|esta|ese|esa|inténtalo|archivo|documento)\b/i;

/** Whether a text already reads as a sentence for a Spanish user. */
export function readsSpanish(text: string): boolean {
  const english = (part: string) => ENGLISH.test(part) && !SPANISH.test(part);
  // A Spanish lead-in in front of a raw cause ("… : unexpected end of JSON input") is not.
  const tail = text.includes(': ') ? text.slice(text.lastIndexOf(': ') + 2) : '';
  return !english(text) && !(tail && english(tail));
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

function explain(error: unknown, whenSilent: string, otherwise: string): UserError {
  const detail = rawMessage(error).trim();
  if (!detail) return { message: whenSilent, detail: '' };
  for (const [pattern, text] of CAUSES) {
    const match = detail.match(pattern);
    if (match) return { message: typeof text === 'string' ? text : text(match), detail };
  }
  if (/\p{L}/u.test(detail) && readsSpanish(detail)) return { message: detail, detail: '' };
  return { message: otherwise, detail };
}

/** The user's sentence for a failure, with its raw text as the detail; `whenSilent` for a failure with no text. */
export function describeError(error: unknown, action: UserAction, whenSilent?: string): UserError {
  return explain(error, whenSilent ?? FALLBACKS[action], FALLBACKS[action]);
}

/** The sentence alone, `fallback` where the cause says nothing the user can act on; the raw text goes to the log. */
export function userMessage(error: unknown, fallback: string): string {
  const { message, detail } = explain(error, fallback, fallback);
  if (detail) console.warn(`[page] ${detail}`);
  return message;
}
