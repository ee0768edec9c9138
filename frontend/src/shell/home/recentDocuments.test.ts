import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../../platform/testHarness';
import {
  addRecentDocument,
  entryKind,
  fileNameOfPath,
  formatSize,
  greeting,
  isDroppableFile,
  loadPinnedPaths,
  loadRecentDocuments,
  refreshRecentDocuments,
  relativeTime,
  rowMenuPosition,
  storeRecentDocuments,
  togglePinnedPath,
  visibleRecentDocuments,
  type RecentDocument,
} from './recentDocuments';

const entry = (path: string, openedAt: string, title = fileNameOfPath(path)): RecentDocument => ({ path, title, kind: '', openedAt });

describe('recent documents list', () => {
  it('thirteen opens keep twelve, newest first, one entry per path', () => {
    let list: RecentDocument[] = [];
    for (let i = 1; i <= 13; i++) list = addRecentDocument(list, { path: `/d/${i}.nuvradoc`, kind: 'document' }, new Date(Date.UTC(2025, 0, i)));
    list = addRecentDocument(list, { path: '/d/5.nuvradoc', title: '  ', kind: 'document' }, new Date(Date.UTC(2025, 1, 1)));
    expect(list).toHaveLength(12);
    expect(list.map((e) => e.path.slice(3, -9))).toEqual(['5', '13', '12', '11', '10', '9', '8', '7', '6', '4', '3', '2']);
    expect(list[0]).toEqual({ path: '/d/5.nuvradoc', title: '5', kind: 'document', openedAt: '2025-02-01T00:00:00.000Z' });
  });

  it('reads only complete entries, at most twelve, and survives bad storage', () => {
    const storage = new MemoryStorage();
    storage.setItem('nuvra-recent-documents', '{bad');
    expect(loadRecentDocuments(storage)).toEqual([]);
    const stored = [{ path: '/a.md', title: 'A', kind: 'note', openedAt: 'x', size: 10 }, { path: '', title: 'B', openedAt: 'x' }, { path: '/c', openedAt: 'x' }, 'junk'];
    storage.setItem('nuvra-recent-documents', JSON.stringify([...stored, ...Array.from({ length: 14 }, (_, i) => entry(`/f${i}`, 'x'))]));
    const read = loadRecentDocuments(storage);
    expect(read).toHaveLength(12);
    expect(read[0]).toEqual({ path: '/a.md', title: 'A', kind: 'note', openedAt: 'x', size: 10 });
    storeRecentDocuments([...read, ...read], storage);
    expect(JSON.parse(storage.getItem('nuvra-recent-documents')!)).toHaveLength(12);
  });

  it('refresh drops missing files, updates present ones and keeps failed checks', async () => {
    const list = [entry('/gone', 'x'), entry('/here', 'x'), entry('/error', 'x')];
    const refreshed = await refreshRecentDocuments(list, async (path) => {
      if (path === '/error') throw new Error('io');
      return { path, exists: path === '/here', size: 2048, modifiedAt: '2025-03-01T00:00:00Z' };
    });
    expect(refreshed).toEqual([{ ...list[1], size: 2048, modifiedAt: '2025-03-01T00:00:00Z' }, list[2]]);
  });

  it.each([
    ['/a/b/Informe final.nuvradoc', 'Informe final'],
    ['C:\\docs\\plan.v2.docx', 'plan.v2'],
    ['/a/b/', 'Documento'],
    ['', 'Documento'],
  ])('file name of %s is %s', (path, name) => expect(fileNameOfPath(path)).toBe(name));
});

describe('pinned paths and the visible list', () => {
  const now = Date.UTC(2025, 5, 15, 12);
  const ago = (minutes: number) => new Date(now - minutes * 60000).toISOString();

  it.each([
    ['not a list', '{"a":1}', []],
    ['mixed items', '["/a", 3]', []],
    ['unreadable', '[', []],
    ['a list', '["/a","/b","/a"]', ['/a', '/b']],
  ])('pinned storage %s reads as %j', (_label, text, paths) => {
    const storage = new MemoryStorage();
    storage.setItem('nuvra-pinned-recent-documents', text);
    expect(loadPinnedPaths(storage)).toEqual(paths);
  });

  it('toggles a path in and out', () => {
    expect(togglePinnedPath(['/a'], '/b')).toEqual(['/a', '/b']);
    expect(togglePinnedPath(['/a', '/b'], '/a')).toEqual(['/b']);
  });

  it('puts a month-old pinned entry before a fresh unpinned one, then newest first', () => {
    const list = [entry('/fresh', ago(1)), entry('/old-pinned', ago(43200)), entry('/mid', ago(60)), entry('/bad-date', 'nunca')];
    expect(visibleRecentDocuments(list, '', ['/old-pinned']).map((e) => e.path)).toEqual(['/old-pinned', '/fresh', '/mid', '/bad-date']);
  });

  it('searches title and path, trimmed and in any case, and shows at most eight', () => {
    const list = [entry('/home/ana/Proyectos/uno.md', ago(1), 'Uno'), entry('/tmp/dos.md', ago(2), 'Proyecto dos'), entry('/tmp/tres.md', ago(3), 'Tres')];
    expect(visibleRecentDocuments(list, '  PROYECT ', []).map((e) => e.title)).toEqual(['Uno', 'Proyecto dos']);
    const nine = Array.from({ length: 9 }, (_, i) => entry(`/f${i}`, ago(i)));
    const shown = visibleRecentDocuments(nine, '', []);
    expect(shown).toHaveLength(8);
    expect(shown.some((e) => e.path === '/f8')).toBe(false);
  });
});

describe('row texts', () => {
  const now = new Date(Date.UTC(2025, 5, 15, 12));
  const before = (ms: number) => new Date(now.getTime() - ms).toISOString();
  it.each([
    ['garbage', 'Sin fecha'],
    [before(30_000), 'Ahora'],
    [before(5 * 60_000), 'Hace 5 min'],
    [before(3 * 3600_000), 'Hace 3 h'],
    [before(30 * 3600_000), 'Ayer'],
    [before(3 * 86400_000), 'Hace 3 días'],
  ])('opened %s reads %s', (openedAt, text) => expect(relativeTime(openedAt, now)).toBe(text));

  it('older dates show day and short month in Mexican Spanish', () => {
    expect(relativeTime('2025-03-02T12:00:00Z', now)).toMatch(/^2 mar/);
  });

  it.each([
    [512, '512 B'],
    [1536, '2 KB'],
    [5 * 1024 * 1024 + 300_000, '5.3 MB'],
  ])('size %s is %s', (size, text) => expect(formatSize(size)).toBe(text));

  it.each([
    [0, 'Buenas noches'],
    [5, 'Buenas noches'],
    [6, 'Buenos días'],
    [12, 'Buenas tardes'],
    [18, 'Buenas tardes'],
    [19, 'Buenas noches'],
  ])('hour %s greets %s', (hour, text) => expect(greeting(hour)).toBe(text));

  it.each([
    ['/a/x.md', '', 'note'],
    ['/a/x.PDF', '', 'pdf'],
    ['/a/x.excalidraw', '', 'diagram'],
    ['/a/x.ods', '', 'spreadsheet'],
    ['/a/x.docx', '', 'document'],
    ['/a/x.md', 'presentation', 'presentation'],
  ])('kind of %s (stored %j) is %s', (path, kind, expected) => expect(entryKind({ path, kind })).toBe(expected));

  it.each([
    ['Notas.MD', true],
    ['informe.docx', true],
    ['a.nuvradoc', true],
    ['libro.pdf', true],
    ['leeme.txt', false],
  ])('dropping %s opens: %s', (name, open) => expect(isDroppableFile(name)).toBe(open));

  it('places the row menu clear of the window edges', () => {
    const viewport = { width: 1000, height: 700 };
    expect(rowMenuPosition({ kind: 'button', right: 500, bottom: 100 }, viewport)).toEqual({ left: 310, top: 106 });
    expect(rowMenuPosition({ kind: 'pointer', x: 950, y: 690 }, viewport)).toEqual({ left: 790, top: 558 });
  });
});
