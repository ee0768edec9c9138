// Writes on-screen page boundaries into a document as page breaks (used
// before printing so the PDF pages match the editor's).
import type { Node as PMNode } from '@tiptap/pm/model';
import { canSplit } from '@tiptap/pm/transform';
import { Transform } from '@tiptap/pm/transform';

export function bakePageBreaks(doc: PMNode, positions: number[]): PMNode {
  const pageBreak = doc.type.schema.nodes.pageBreak;
  if (!pageBreak || !positions.length) return doc;
  const size = doc.content.size;
  const targets = Array.from(new Set(positions)).filter((p) => p > 0 && p < size).sort((a, b) => b - a);
  const tr = new Transform(doc);
  for (const pos of targets) {
    try {
      if (canSplit(tr.doc, pos)) {
        tr.split(pos);
        tr.insert(pos + 1, pageBreak.create());
      } else {
        tr.insert(pos, pageBreak.create());
      }
    } catch {
      // A position where nothing can be inserted is skipped.
    }
  }
  return tr.doc;
}
