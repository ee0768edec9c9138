// A large native document for the benchmarks: headings, justified
// paragraphs with marks, list items and small tables, in a fixed mix.
import { newDocument } from '../src/document/nativeDocument';
import type { Block, NativeDocument } from '../src/document/types';

export function largeDocument(count: number): NativeDocument {
  const blocks: Block[] = [];
  for (let i = 0; i < count; i++) {
    const id = `b${i}`;
    switch (i % 10) {
      case 0:
        blocks.push({ id, type: 'heading', level: 2, content: [{ text: `Sección ${i}` }] });
        break;
      case 5:
        blocks.push({ id, type: 'listItem', content: [{ text: 'Elemento de lista con algo de texto' }] });
        break;
      case 9:
        blocks.push({
          id,
          type: 'table',
          attrs: { columnWidths: [120, null] },
          rows: [0, 1].map((r) => ({ cells: [0, 1].map((c) => ({ blocks: [{ id: `${id}-${r}-${c}`, type: 'paragraph', content: [{ text: 'celda' }] }] })) })),
        });
        break;
      default:
        blocks.push({
          id,
          type: 'paragraph',
          attrs: { textAlign: 'justify', spacingAfter: 6 },
          content: [
            { text: 'Texto de un párrafo con ', marks: [] },
            { text: 'negrita', marks: [{ type: 'bold' }] },
            { text: ' y una frase algo más larga para que ocupe un par de líneas en la página del documento.' },
          ],
        });
    }
  }
  return { ...newDocument('Grande'), blocks };
}
