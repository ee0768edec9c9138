// The index view: the document's headings with dot leaders and page numbers.
import { useMemo } from 'react';
import { layoutConfig } from '../../document/pageGeometry';
import type { NativeDocument } from '../../document/types';
import { editorHeadingPages, indexEntries } from './indexView';

export interface IndexViewProps {
  document: NativeDocument;
  // The editable element of the (parked) editor, when there is one.
  editorElement: HTMLElement | null;
}

function pagesFromEditor(element: HTMLElement | null, document: NativeDocument): number[] | null {
  if (!element) return null;
  const headings = [...element.children].filter((child) => /^H[1-6]$/.test(child.tagName));
  const top = element.getBoundingClientRect().top;
  return editorHeadingPages(
    headings.map((heading) => heading.getBoundingClientRect().top),
    top,
    layoutConfig(document.layout).page.height,
  );
}

export function IndexView({ document, editorElement }: IndexViewProps) {
  const entries = useMemo(() => indexEntries(document, pagesFromEditor(editorElement, document)), [document, editorElement]);
  return (
    <section className="nuvra-index-view" aria-labelledby="document-index-title">
      <small>Índice</small>
      <h2 id="document-index-title">Tabla de contenido</h2>
      <p>Generada desde los encabezados del documento y la misma paginación usada por la vista Documento.</p>
      {entries.length === 0 ? (
        <p>Agrega títulos y subtítulos para construir el índice.</p>
      ) : (
        <ol className="nuvra-index-view__entries">
          {entries.map((entry) => (
            <li key={entry.id} data-level={entry.level}>
              <span>{entry.text}</span>
              <span className="nuvra-index-view__leader" aria-hidden="true" />
              <span>{entry.page}</span>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
