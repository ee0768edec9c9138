import { describe, expect, it } from 'vitest';
import { extensionOf, fileName, fileStem } from './paths';

describe('names read off a path', () => {
  it.each([
    ['/home/ana/Informe final.docx', 'Informe final.docx', 'Informe final', 'docx'],
    ['C:\\Users\\ana\\notas.v2.MD', 'notas.v2.MD', 'notas.v2', 'md'],
    ['/home/ana/.notas', '.notas', '.notas', ''],
    ['/home/ana/sin-extension', 'sin-extension', 'sin-extension', ''],
    ['/home/ana/carpeta/', '', '', ''],
    ['', '', '', ''],
  ])('%j', (path, name, stem, ext) => {
    expect([fileName(path), fileStem(path), extensionOf(path)]).toEqual([name, stem, ext]);
  });
});
