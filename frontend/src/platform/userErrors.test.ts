import { describe, expect, it } from 'vitest';
import { ApiError, NotAvailableError } from './errors';
import { describeError, errorCode, unsupportedType, userFailure, userMessage } from './userErrors';
import { callFailure } from './pageRuntime';

// A failure as the page runtime rejects with it: the backend's text and code.
const coded = (error: string, code?: string) => callFailure(JSON.stringify(code ? { error, code } : { error }));

const WORD = 'Este archivo no es un documento de Word válido o está dañado.';
const NATIVE = 'Este archivo no es un documento de Nuvra válido o está dañado.';
const BUSY = 'Nuvra está ocupado. Inténtalo de nuevo en un momento.';

describe('describeError', () => {
  it.each([
    ['open docx: zip: not a valid zip file', 'invalid-word', 'open', WORD],
    ['decode native document: unexpected end of JSON input', 'invalid-native', 'open', NATIVE],
    ['el archivo no parece ser un PDF válido', 'invalid-pdf', 'open', 'Este archivo no es un PDF válido o está dañado.'],
    ['write /d/a.docx: no space left on device', 'disk-full', 'export', 'No queda espacio en el disco. Libera espacio o elige otra carpeta e inténtalo de nuevo.'],
    ['open /d/a.md: permission denied', 'permission', 'save', 'No tienes permiso para usar ese archivo o carpeta. Elige otra ubicación.'],
    ['open /d/a.md: no such file or directory', 'not-found', 'open', 'El archivo ya no existe o se movió.'],
    ['write /d/a.md: file too large', 'too-large', 'save', 'El archivo es demasiado grande para guardarlo en esa carpeta.'],
    ['file too large', 'too-large', 'open', 'El archivo es demasiado grande para abrirlo.'],
    ['context deadline exceeded', 'deadline', 'model', 'El servicio tardó demasiado en responder. Inténtalo de nuevo en unos segundos.'],
    ['context canceled', 'cancelled', 'model', 'La operación se canceló.'],
    ['Failed to connect to 127.0.0.1 port 1: Connection refused', 'unavailable', 'model', 'No se pudo conectar con el servicio. Comprueba que esté en marcha e inténtalo de nuevo.'],
    ['busy: too many calls in flight', 'busy', 'open', BUSY],
    ['too many dialogs open', 'busy', 'save', BUSY],
    ['unsupported file type ".xlsx"', 'unsupported-type', 'open', 'Nuvra no puede abrir hojas de cálculo de Excel (.xlsx). Puede abrir documentos Nuvra (.nuvradoc), Word (.docx), apuntes Markdown (.md) y PDF.'],
    ['unsupported file type "/d/LEEME"', 'unsupported-type', 'open', 'Nuvra no puede abrir este tipo de archivo. Puede abrir documentos Nuvra (.nuvradoc), Word (.docx), apuntes Markdown (.md) y PDF.'],
    // A document the page sent that does not decode: the action's sentence.
    ['decode native document: blocks: bad', 'invalid-document', 'save', 'No se pudo guardar el documento. Inténtalo de nuevo o guárdalo en otra carpeta.'],
    // No code: the action's sentence, whatever the text seems to say.
    ['open /d/a.md: permission denied', undefined, 'save', 'No se pudo guardar el documento. Inténtalo de nuevo o guárdalo en otra carpeta.'],
    ['documento editorial inválido: compiled document is invalid', undefined, 'open', 'No se pudo abrir el archivo. Comprueba que no esté dañado e inténtalo de nuevo.'],
    ['something odd happened', 'a-code-from-elsewhere', 'save', 'No se pudo guardar el documento. Inténtalo de nuevo o guárdalo en otra carpeta.'],
  ] as const)('%s (%s) while %s reads in Spanish and keeps the cause as detail', (raw, code, action, message) => {
    expect(describeError(coded(raw, code), action)).toEqual({ message, detail: raw });
  });

  it('shows a text worded for the user as it is, with no detail', () => {
    const texts = [
      coded('El apunte es demasiado grande: un apunte Markdown admite hasta 8 MB.', 'user-message'),
      userFailure('Nuvra no puede abrir archivos .zzz.'),
      new ApiError(401, 'invalid_credentials', 'El correo o la contraseña no son correctos.'),
      new NotAvailableError('Importar DOCX'),
    ];
    for (const error of texts) expect(describeError(error, 'save')).toEqual({ message: error.message, detail: '' });
  });

  it('gives the action sentence for a failure with no text', () => {
    expect(describeError(new Error(''), 'import').message).toMatch(/^No se pudo importar/);
    expect(describeError(undefined, 'open-word').message).toBe(WORD);
    expect(describeError(coded('', 'user-message'), 'open', 'Nada que abrir.').message).toBe('Nada que abrir.');
  });
});

describe('userMessage', () => {
  it('says the code, the text for the user, or the fallback', () => {
    expect(userMessage(coded('busy: too many calls in flight', 'busy'), 'No se pudo.')).toBe(BUSY);
    expect(userMessage(coded('write /x: file too large', 'too-large'), 'No se pudo.')).toBe('El archivo es demasiado grande.');
    expect(userMessage(coded('decode native document: x', 'invalid-document'), 'No se pudo renombrar.')).toBe('No se pudo renombrar.');
    expect(userMessage(coded('ese modelo ya se está descargando', 'user-message'), 'No se pudo.')).toBe('ese modelo ya se está descargando');
    expect(userMessage(new TypeError('Failed to fetch'), 'No se pudo.')).toBe('No se pudo.');
  });
});

describe('error codes', () => {
  it('reads the backend codes only', () => {
    expect(errorCode(coded('x', 'not-found'))).toBe('not-found');
    expect(errorCode({ message: 'x', code: 'permission' })).toBe('permission');
    expect(errorCode({ code: 'toString' })).toBeUndefined();
    expect(errorCode(new ApiError(0, 'network_error', 'No fue posible conectar con Nuvra Cloud.'))).toBe('user-message');
    expect(errorCode('busy')).toBeUndefined();
  });
});

describe('file types', () => {
  it('names an unsupported type and what does open', () => {
    expect(unsupportedType('.PPTX')).toMatch(/^Nuvra no puede abrir presentaciones de PowerPoint \(\.pptx\)\./);
    expect(unsupportedType('zzz')).toMatch(/^Nuvra no puede abrir archivos \.zzz\./);
    expect(unsupportedType('')).toMatch(/^Nuvra no puede abrir este tipo de archivo\./);
  });
});
