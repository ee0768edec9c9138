// Writes on-screen page boundaries into a document as page breaks (used
// before printing so the PDF pages match the editor's); a table split
// between rows repeats its header rows on the continuation, as on screen.
import type { Node as PMNode } from '@tiptap/pm/model';
import { canSplit } from '@tiptap/pm/transform';
import { Transform } from '@tiptap/pm/transform';

function leadingHeaderRows(table: PMNode): PMNode[] {
  const rows: PMNode[] = [];
  for (let i = 0; i < table.childCount && table.child(i).attrs.repeatHeader === true; i++) rows.push(table.child(i));
  return rows;
}

export function bakePageBreaks(doc: PMNode, positions: number[]): PMNode {
  const pageBreak = doc.type.schema.nodes.pageBreak;
  if (!pageBreak || !positions.length) return doc;
  const size = doc.content.size;
  const targets = Array.from(new Set(positions)).filter((p) => p > 0 && p < size).sort((a, b) => b - a);
  const tr = new Transform(doc);
  for (const pos of targets) {
    try {
      const $pos = tr.doc.resolve(pos);
      if ($pos.parent.type.name === 'table' && $pos.index() > 0 && $pos.index() < $pos.parent.childCount) {
        // Between two rows: two tables, the second repeating the header rows.
        const headers = leadingHeaderRows($pos.parent);
        const brk = pageBreak.create();
        tr.split(pos);
        tr.insert(pos + 1, brk);
        if (headers.length && $pos.index() >= headers.length) tr.insert(pos + 1 + brk.nodeSize + 1, headers);
      } else if (canSplit(tr.doc, pos)) {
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
