import { describe, expect, it } from 'vitest';
import { describeError, readsSpanish, unsupportedType } from './userErrors';

describe('describeError', () => {
  it.each([
    ['open docx: zip: not a valid zip file', 'open', 'Este archivo no es un documento de Word válido o está dañado.'],
    ['word/document.xml not found in docx', 'open', 'Este archivo no es un documento de Word válido o está dañado.'],
    ['decode native document: unexpected end of JSON input', 'open', 'Este archivo no es un documento de Nuvra válido o está dañado.'],
    ['decode native document: blocks: unexpected end of JSON input', 'open', 'Este archivo no es un documento de Nuvra válido o está dañado.'],
    ['Invalid PDF structure.', 'open-pdf', 'Este archivo no es un PDF válido o está dañado.'],
    ['write /d/a.docx: no space left on device', 'export', 'No queda espacio en el disco. Libera espacio o elige otra carpeta e inténtalo de nuevo.'],
    ['open /d/a.md: permission denied', 'save', 'No tienes permiso para usar ese archivo o carpeta. Elige otra ubicación.'],
    ['context deadline exceeded', 'model', 'El servicio tardó demasiado en responder. Inténtalo de nuevo en unos segundos.'],
    ['unsupported file type ".xlsx"', 'open', 'Nuvra no puede abrir hojas de cálculo de Excel (.xlsx). Puede abrir documentos Nuvra (.nuvradoc), Word (.docx), apuntes Markdown (.md) y PDF.'],
    ['busy: too many calls in flight', 'open', 'Nuvra está ocupado. Inténtalo de nuevo en un momento.'],
    ['too many dialogs open', 'save', 'Nuvra está ocupado. Inténtalo de nuevo en un momento.'],
    ['something odd happened', 'save', 'No se pudo guardar el documento. Inténtalo de nuevo o guárdalo en otra carpeta.'],
    ['documento editorial inválido: compiled document is invalid', 'open', 'No se pudo abrir el archivo. Comprueba que no esté dañado e inténtalo de nuevo.'],
  ] as const)('%s while %s reads in Spanish and keeps the cause as detail', (raw, action, message) => {
    const described = describeError(new Error(raw), action);
    expect(described.message).toBe(message);
    expect(described.detail).toBe(raw);
  });

  it.each(['El archivo Nuvra no tiene un documento nativo válido.', 'disco lleno', 'No se pudo agregar. Inténtalo de nuevo.'])(
    'passes a Spanish text through with no detail: %s',
    (raw) => expect(describeError(new Error(raw), 'save')).toEqual({ message: raw, detail: '' }),
  );

  it('gives the action sentence for a failure with no text', () => {
    expect(describeError(new Error(''), 'import').message).toMatch(/^No se pudo importar/);
    expect(describeError(undefined, 'open-word').message).toBe('Este archivo no es un documento de Word válido o está dañado.');
  });
});

describe('file types', () => {
  it('names an unsupported type and what does open', () => {
    expect(unsupportedType('.PPTX')).toMatch(/^Nuvra no puede abrir presentaciones de PowerPoint \(\.pptx\)\./);
    expect(unsupportedType('zzz')).toMatch(/^Nuvra no puede abrir archivos \.zzz\./);
    expect(unsupportedType('')).toMatch(/^Nuvra no puede abrir este tipo de archivo\./);
  });


  it('tells a Spanish sentence from a raw cause behind a Spanish lead-in', () => {
    expect(readsSpanish('No se pudo abrir: unexpected end of JSON input')).toBe(false);
    expect(readsSpanish('No se pudo abrir el archivo.')).toBe(true);
  });
});
