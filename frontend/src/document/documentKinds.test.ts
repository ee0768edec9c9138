import { describe, expect, it } from 'vitest';
import list from '../../../internal/workdoc/kinds.json';
import { DIAGRAM_FORMATS, FILE_KINDS, OPEN_ANY, fileKindOf, opensAs, opensHere } from './documentKinds';

describe('file kinds', () => {
  it('the page holds the shared list, as the backend does', () => {
    expect(FILE_KINDS).toEqual(list.kinds);
    expect(DIAGRAM_FORMATS).toEqual(list.diagramFormats);
    expect(OPEN_ANY).toEqual(list.openAny);
  });

  it.each([
    ['/d/a.nuvradoc', 'native', 'document'],
    ['/d/A.DOCX', 'word', 'document'],
    ['/d/n.md', 'note', 'note'],
    ['/d/r.Pdf', 'pdf', 'reader'],
    ['/d/t.xlsx', 'excel', ''],
    ['/d/n.markdown', undefined, ''],
    ['/d.x/sin-extension', undefined, ''],
    ['/d/.oculto', undefined, ''],
  ])('%s is %s and opens as %j', (path, kind, opens) => {
    expect(fileKindOf(path)?.kind).toBe(kind);
    expect(opensAs(path)).toBe(opens);
    expect(opensHere(path)).toBe(opens !== '');
  });
});
