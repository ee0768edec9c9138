// Figures for a 40 KB Markdown note: opening it, and the note text the page
// writes after each keystroke (one block changed).
import { bench, describe } from 'vitest';
import { readNote, writeNote } from '../src/document/markdownNote';
import type { EditorNode } from '../src/document/types';

const section = (i: number) =>
  `## Tema ${i}\n\nTexto con **negrita**, *cursiva* y un [enlace](https://example.org/${i}) del tema ${i}, con [referencia].\n\n` +
  `- uno\n- dos\n  - tres\n\n| a | b |\n| - | - |\n| ${i} | \`c\` |\n\n\`\`\`js\nconst a = ${i};\n\`\`\`\n\n`;
let text = '';
for (let i = 0; text.length < 40_000; i++) text += section(i);
text += '[referencia]: https://example.org/ref\n';

const note = readNote(text);
const edited = JSON.parse(JSON.stringify(note.doc)) as EditorNode;
const paragraph = edited.content![1].content![0];
paragraph.text = `${paragraph.text}x`;

describe(`a note of ${Math.round(text.length / 1000)} KB`, () => {
  bench('open', () => {
    readNote(text);
  });
  bench('note text after one keystroke', () => {
    writeNote(note, edited);
  });
});
