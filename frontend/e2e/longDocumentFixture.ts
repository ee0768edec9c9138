// A long document for the window cases: thirty chapters of fourteen
// paragraphs, each after a page break (479 top-level blocks), past the size
// at which the editor stops laying out pages one by one; ten chapters (159)
// stay laid out page by page.
export function longDocumentJson(chapters = 30): string {
  const at = '2026-05-01T10:00:00Z';
  const blocks: Record<string, unknown>[] = [];
  for (let chapter = 1; chapter <= chapters; chapter++) {
    if (chapter > 1) blocks.push({ id: `salto-${chapter}`, type: 'pageBreak' });
    blocks.push({ id: `capitulo-${chapter}`, type: 'heading', level: 1, content: [{ text: `Capítulo ${chapter}` }] });
    for (let i = 1; i <= 14; i++) {
      blocks.push({ id: `p-${chapter}-${i}`, type: 'paragraph', content: [{ text: `Párrafo ${chapter}.${i}. ` + 'Texto de relleno que ocupa varias líneas de la página. '.repeat(5) }] });
    }
  }
  blocks.push({ id: 'fin', type: 'paragraph', content: [{ text: 'Fin del documento.' }] });
  return JSON.stringify({
    schemaVersion: 2,
    kind: 'document',
    metadata: { title: 'Memoria larga', createdAt: at, updatedAt: at },
    layout: { pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal' },
    blocks,
    assets: {},
  });
}
