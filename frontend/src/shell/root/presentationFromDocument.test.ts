import { describe, expect, it, vi } from 'vitest';
import { newDocument } from '../../document/nativeDocument';
import type { NativeDocument } from '../../document/types';
import type { PlatformAdapter } from '../../platform/types';
import { presentationFromDocument } from './presentationFromDocument';
import { liveEditorTabs } from './liveEditorTabs';

const doc = (): NativeDocument => ({ ...newDocument('Informe', new Date(0)), blocks: [{ id: 'h', type: 'heading', level: 1, content: [{ text: 'Hola' }] }] });
const serialize = async (value: unknown) => JSON.stringify(value);
const adapter = (deckStudio: boolean, build: (document: string, theme: string) => Promise<string>) =>
  ({ capabilities: { deckStudio }, exports: { buildPresentationFromDocument: build } }) as unknown as Pick<PlatformAdapter, 'capabilities' | 'exports'>;

describe('a presentation from a document', () => {
  it('converts locally without the deck studio', async () => {
    const build = vi.fn();
    const result = await presentationFromDocument(doc(), adapter(false, build), serialize, () => {});
    expect(build).not.toHaveBeenCalled();
    expect([result.document?.kind, result.status]).toEqual(['presentation', 'Sin puente nativo: se usó la conversión básica.']);
  });

  it('has the backend build it with the deck theme, normalising its components', async () => {
    const statuses: string[] = [];
    const built = { ...doc(), kind: 'presentation', blocks: [{ id: 'x', type: 'component', componentId: 'nope' }] };
    const build = vi.fn(async (_document: string, _theme: string) => JSON.stringify(built));
    const result = await presentationFromDocument(doc(), adapter(true, build), serialize, (s) => statuses.push(s));
    expect(statuses).toEqual(['Generando presentación...']);
    expect(JSON.parse(build.mock.calls[0][1]).id).toBe('blank');
    expect(result.status).toBe('Presentación generada desde el documento.');
    // An unknown component arrives as a paragraph with the same id.
    expect(result.document?.blocks[0]).toMatchObject({ id: 'x', type: 'paragraph' });
  });

  it('reports a failure of the backend and keeps the document', async () => {
    const result = await presentationFromDocument(doc(), adapter(true, async () => Promise.reject(new Error('sin modelo'))), serialize, () => {});
    expect(result).toEqual({ document: null, status: 'No se pudo generar la presentación: sin modelo' });
  });

});

describe('parked editors', () => {
  const tab = (id: string, kind = 'document') => ({ id, title: id, path: '', pageCount: 1, version: 1, contentKind: 'document', nativeDocument: { ...doc(), kind } }) as never;
  it('keep the most recent text tabs, the active one first, and drop closed or self-drawn tabs', () => {
    const tabs = [tab('a'), tab('b'), tab('s', 'spreadsheet'), tab('c'), tab('d'), tab('e')];
    let live = liveEditorTabs([], tabs, 'a');
    for (const id of ['b', 's', 'c', 'd', 'e']) live = liveEditorTabs(live, tabs, id === 's' ? null : id);
    expect(live).toEqual(['e', 'd', 'c', 'b']);
    expect(liveEditorTabs(live, tabs.filter((t: { id: string }) => t.id !== 'd'), 'b')).toEqual(['b', 'e', 'c']);
  });
});
