import { readFileSync } from 'node:fs';
import { Editor } from '@tiptap/core';
import { HtmlRenderer, Parser } from 'commonmark';
import { it } from 'vitest';
import { readNote, writeNote } from '/work/wt-notes/frontend/src/document/markdownNote';
import { editorExtensions } from '/work/wt-notes/frontend/src/editor/schema';
const examples = JSON.parse(readFileSync('/work/wt-notes/testdata/commonmark/spec-0.31.2.json', 'utf8'));
it('dbg', () => {
  const editor = new Editor({ extensions: editorExtensions(), content: { type: 'doc', content: [{ type: 'paragraph' }] } });
  const want = (process.env.EX ?? '').split(',').map(Number);
  const r = new HtmlRenderer(); const p = new Parser();
  for (const e of examples) {
    if (!want.includes(e.example)) continue;
    const note = readNote(e.markdown);
    editor.commands.setContent(note.doc as never, { emitUpdate: false });
    let at = -1;
    editor.state.doc.descendants((node, pos) => { if (at >= 0) return false; if (node.isTextblock) at = pos + 1; return at < 0; });
    if (at >= 0) editor.view.dispatch(editor.state.tr.insertText('ñ', at));
    const out = writeNote(note, editor.getJSON() as never);
    console.log(`#${e.example} ${JSON.stringify(e.markdown)}\n -> ${JSON.stringify(out)}\n ref ${JSON.stringify(r.render(p.parse(e.markdown)))}\n new ${JSON.stringify(r.render(p.parse(out)))}`);
  }
});
