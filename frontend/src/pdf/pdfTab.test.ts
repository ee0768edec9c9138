import { describe, expect, it, vi } from 'vitest';
import { addHighlight, EMPTY_PDF_ANNOTATIONS, serializePdfAnnotations } from './annotations';
import { isPdfDirty, openPdfResult, savePdfTabAnnotations } from './pdfTab';

const annotated = addHighlight(EMPTY_PDF_ANNOTATIONS, 0, { x: 0, y: 0, width: 0.5, height: 0.1 }).value;
const tab = { path: '/docs/Informe.final.pdf', title: 'Informe.final', annotations: annotated };

describe('opening a PDF into a tab', () => {
  it('starts clean even when the side-car needed repair', () => {
    const sidecar = JSON.stringify({ version: 2, highlights: [{ id: 'x', pageIndex: 0 }], notes: [] });
    const opened = openPdfResult({ path: '/docs/a.pdf', title: '', data: 'JVBERi0=', annotations: sidecar });
    if (!opened.opened) throw new Error(opened.status);
    expect(opened.title).toBe('a');
    expect(opened.status).toBe('PDF abierto: a');
    expect(opened.annotations).toEqual(EMPTY_PDF_ANNOTATIONS);
    expect(isPdfDirty(opened.annotations, opened.lastSavedPdfJson)).toBe(false);
    expect(isPdfDirty(annotated, opened.lastSavedPdfJson)).toBe(true);
  });

  it('refuses a result without a path', () => {
    expect(openPdfResult({ path: '', title: '', data: '', annotations: '' })).toEqual({ opened: false, status: 'No se pudo cargar ese PDF.' });
  });
});

describe('saving a tab’s annotations', () => {
  it('writes the serialised value to the side-car and records it as saved', async () => {
    const savePdfAnnotations = vi.fn(async (_path: string, json: string) => json);
    const outcome = await savePdfTabAnnotations({ savePdfAnnotations }, tab);
    expect(savePdfAnnotations).toHaveBeenCalledWith(tab.path, serializePdfAnnotations(annotated));
    expect(outcome).toEqual({
      saved: true,
      lastSavedPdfJson: serializePdfAnnotations(annotated),
      recent: { path: tab.path, title: 'Informe.final', kind: 'pdf' },
      status: 'Resaltados guardados',
    });
    if (outcome.saved) expect(isPdfDirty(annotated, outcome.lastSavedPdfJson)).toBe(false);
    expect((await savePdfTabAnnotations({ savePdfAnnotations }, tab, 'close')).status).toBe('Resaltados guardados y PDF cerrado');
  });

  it.each([
    ['no path', { ...tab, path: '  ' }, async () => 'x', 'Este PDF no tiene una ruta de guardado.'],
    ['an empty answer', tab, async () => '', 'Guardado cancelado'],
    ['a backend error', tab, async () => Promise.reject(new Error('las anotaciones no son JSON válido')), 'las anotaciones no son JSON válido'],
    ['an error without text', tab, async () => Promise.reject(new Error('')), 'No se pudo guardar el documento'],
  ])('with %s keeps the tab unsaved and says why', async (_, given, answer, status) => {
    const savePdfAnnotations = vi.fn(answer);
    const outcome = await savePdfTabAnnotations({ savePdfAnnotations }, given);
    expect(outcome).toEqual({ saved: false, status });
    if (!given.path.trim()) expect(savePdfAnnotations).not.toHaveBeenCalled();
  });
});
