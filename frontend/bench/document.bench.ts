// Figures for large documents: mapping to editor content and back, and
// pagination, at 1,000 and 10,000 blocks (to show growth is linear).
import { bench, describe } from 'vitest';
import { documentToEditor, editorToDocument } from '../src/document/editorMapping';
import { paginateDocument } from '../src/document/layoutModel';
import { largeDocument } from './largeDocument';

for (const size of [1_000, 10_000]) {
  const doc = largeDocument(size);
  const editor = documentToEditor(doc);
  describe(`${size} blocks`, () => {
    bench('native document -> editor content -> native document', () => {
      editorToDocument(documentToEditor(doc), { title: 'Grande', existing: doc });
    });
    bench('editor content -> native document', () => {
      editorToDocument(editor, { title: 'Grande', existing: doc });
    });
    bench('paginate with the layout model', () => {
      paginateDocument(doc);
    });
  });
}
