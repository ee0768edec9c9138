import { describe, expect, it, vi } from 'vitest';
import { createBlankSpreadsheetDocument } from '../../spreadsheet';
import { workspaceDocumentKinds, workspaceKindInfo } from '../../document/documentKinds';
import type { OpenDocument } from '../flows/openDocuments';
import { openDocumentKind } from './openDocument';
import { closeSessionIn, documentView, saveBeforeClose, type SaveBeforeCloseDeps } from './tabClosing';
import { tabIndexForKey } from './tabNavigation';

const record = (id: string, extra: Partial<OpenDocument> = {}): OpenDocument => ({
  id,
  title: id,
  path: '',
  lastSavedNativeJson: '',
  contentKind: 'document',
  pageCount: 1,
  version: 1,
  ...extra,
});

describe('kind table', () => {
  it('gives each kind its label and icon, unknown kinds as a document', () => {
    expect(Object.entries(workspaceDocumentKinds).map(([kind, info]) => [kind, info.label, info.icon])).toEqual([
      ['note', 'Apunte', '/icons/nv-notes.svg'],
      ['document', 'Documento', '/icons/nv-docs.svg'],
      ['presentation', 'Presentación', '/icons/nv-slides.svg'],
      ['spreadsheet', 'Hoja de cálculo', '/icons/nv-sheets.svg'],
      ['diagram', 'Diagrams', '/icons/nv-diagrams.svg'],
      ['pdf', 'PDF', '/icons/nv-pdfs.svg'],
    ]);
    expect(workspaceKindInfo('toString')).toBe(workspaceDocumentKinds.document);
    expect(workspaceKindInfo(undefined)).toBe(workspaceDocumentKinds.document);
  });

  it('derives a tab kind from content kind, PDF payload and native kind', () => {
    const sheet = createBlankSpreadsheetDocument();
    const cases: [Partial<OpenDocument>, string][] = [
      [{ contentKind: 'note', nativeDocument: sheet }, 'note'],
      [{ pdf: { path: '/a.pdf', title: 'a', data: '', annotations: {} } }, 'pdf'],
      [{ nativeDocument: sheet }, 'spreadsheet'],
      [{ nativeDocument: { ...sheet, kind: 'presentation' } }, 'presentation'],
      [{ nativeDocument: { ...sheet, kind: 'weird' } }, 'document'],
      [{}, 'document'],
    ];
    for (const [extra, kind] of cases) expect(openDocumentKind(record('x', extra))).toBe(kind);
  });

});

describe('tab keyboard', () => {
  it('wraps arrows and jumps with Home and End', () => {
    const cases: [string, number, number | undefined][] = [
      ['ArrowLeft', 0, 2],
      ['ArrowRight', 2, 0],
      ['ArrowRight', 0, 1],
      ['Home', 2, 0],
      ['End', 0, 2],
      ['Enter', 1, undefined],
    ];
    for (const [key, from, to] of cases) expect(tabIndexForKey(key, from, 3)).toBe(to);
  });
});

describe('closing a tab', () => {
  const three = [record('a'), record('b'), record('c')];

  it('activates the tab at the same position, else the one before, else none', () => {
    const cases: [string | null, string, string | null, string | undefined][] = [
      ['b', 'b', 'c', 'c'],
      ['c', 'c', 'b', 'b'],
      ['a', 'c', 'a', undefined],
    ];
    for (const [active, closing, nextActive, activated] of cases) {
      const result = closeSessionIn(three, active, closing);
      expect(result.documents.map((d) => d.id)).toEqual(three.map((d) => d.id).filter((id) => id !== closing));
      expect([result.activeId, result.activate?.id, result.lastClosed]).toEqual([nextActive, activated, false]);
    }
    expect(closeSessionIn([record('a')], 'a', 'a')).toEqual({ documents: [], activeId: null, lastClosed: true });
  });

  it('shows the active tab with the live workspace fields', () => {
    const live = { title: 'Vivo', path: '/v.nuvradoc', pageCount: 4, version: 9 };
    expect(documentView(record('a'), 'a', live)).toMatchObject(live);
    expect(documentView(record('b'), 'a', live).title).toBe('b');
  });
});

function fakeDocuments(answer: { path: string; title?: string } | string | Error) {
  const reply = () => (answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer));
  const result = () =>
    answer instanceof Error ? Promise.reject(answer) : Promise.resolve(typeof answer === 'string' ? { path: answer, title: '', document: '' } : { title: '', document: '', ...answer });
  return {
    savePdfAnnotations: vi.fn(reply) as unknown as SaveBeforeCloseDeps['documents']['savePdfAnnotations'],
    saveMarkdown: vi.fn(result),
    saveMarkdownAt: vi.fn(result),
    saveNativeDocument: vi.fn(result),
    saveNativeDocumentAt: vi.fn(result),
  };
}

describe('saving before close', () => {
  const sheet = createBlankSpreadsheetDocument('Ventas');

  async function run(view: OpenDocument, answer: Parameters<typeof fakeDocuments>[0]) {
    const documents = fakeDocuments(answer);
    const statuses: string[] = [];
    const outcome = await saveBeforeClose(view, { documents, buildNativeDocument: () => sheet, setStatus: (s) => statuses.push(s) });
    return { documents, statuses, outcome };
  }

  it('saves each kind in place or through a dialog and reports a recent entry', async () => {
    const note = await run(record('n', { contentKind: 'note', path: '/a/Plan.MD', markdown: '# Plan' }), { path: '/a/Plan.MD', title: 'Plan' });
    expect(note.documents.saveMarkdownAt).toHaveBeenCalledWith('/a/Plan.MD', '# Plan', 'n');
    expect(note.documents.saveMarkdown).not.toHaveBeenCalled();
    expect(note.statuses).toEqual(['Guardando apunte Markdown antes de cerrar...', 'Apunte guardado y cerrado']);
    expect(note.outcome).toEqual({ saved: true, recent: { path: '/a/Plan.MD', title: 'Plan', kind: 'note' } });

    const newNote = await run(record('n', { contentKind: 'note', path: '/a/plan.txt' }), { path: '/b/x.md' });
    expect(newNote.documents.saveMarkdown).toHaveBeenCalledWith('', 'n');
    expect(newNote.outcome.recent).toEqual({ path: '/b/x.md', title: 'n', kind: 'note' });

    const native = await run(record('s', { nativeDocument: sheet, path: '/a/Ventas.NUVRADOC' }), { path: '/a/Ventas.NUVRADOC' });
    expect(native.documents.saveNativeDocumentAt).toHaveBeenCalledWith('/a/Ventas.NUVRADOC', JSON.stringify(sheet, null, 2));
    expect(native.outcome.recent).toEqual({ path: '/a/Ventas.NUVRADOC', title: 'Ventas', kind: 'spreadsheet' });
    expect(native.statuses.at(-1)).toBe('Documento guardado y cerrado');

    const imported = await run(record('s', { nativeDocument: sheet, path: '/a/Ventas.docx' }), { path: '/b/Otro.nuvradoc' });
    expect(imported.documents.saveNativeDocument).toHaveBeenCalled();
    expect(imported.outcome.recent?.title).toBe('Otro');

    const pdf = await run(record('p', { path: '/a/x.pdf', pdf: { path: '/a/x.pdf', title: 'x', data: '', annotations: { version: 2 } } }), '/a/x.pdf.json');
    expect(pdf.documents.savePdfAnnotations).toHaveBeenCalledWith('/a/x.pdf', '{"version":2}');
    expect(pdf.outcome).toEqual({ saved: true, recent: { path: '/a/x.pdf', title: 'p', kind: 'pdf' } });
    expect(pdf.statuses.at(-1)).toBe('Resaltados guardados y PDF cerrado');
  });

  it('keeps the tab open on a cancelled dialog or a failure; a PDF without a path only closes the prompt', async () => {
    const cases: [OpenDocument, Parameters<typeof fakeDocuments>[0], string, boolean][] = [
      [record('s', { nativeDocument: sheet }), { path: '' }, 'Guardado cancelado', false],
      [record('n', { contentKind: 'note' }), { path: '' }, 'Guardado cancelado', false],
      [record('p', { pdf: { path: '/x.pdf', title: 'x', data: '', annotations: {} } }), '', 'Guardado cancelado', false],
      [record('s', { nativeDocument: sheet }), new Error('disco lleno'), 'disco lleno', false],
      [record('s', { nativeDocument: sheet }), new Error(''), 'No se pudo guardar el documento', false],
      [record('p', { pdf: { path: '', title: 'x', data: '', annotations: {} } }), '', 'Este PDF no tiene una ruta de guardado', true],
    ];
    for (const [view, answer, status, dismiss] of cases) {
      const { statuses, outcome } = await run(view, answer);
      expect(statuses.at(-1)).toBe(status);
      expect(outcome.saved).toBe(false);
      expect(Boolean(outcome.dismissPrompt)).toBe(dismiss);
    }
  });
});
