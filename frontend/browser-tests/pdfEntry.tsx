// Test entry: mounts the PDF reader on a tab of its own and records every
// annotation value it proposes.
import { useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { PdfReader } from '../src/pdf/PdfReader';
import { EMPTY_PDF_ANNOTATIONS, type PdfAnnotations } from '../src/pdf/annotations';

const changes: PdfAnnotations[] = [];
let root: Root | null = null;

function Tab({ data }: { data: string }) {
  const [annotations, setAnnotations] = useState<PdfAnnotations>(EMPTY_PDF_ANNOTATIONS);
  return (
    <div style={{ height: '100vh' }}>
      <PdfReader
        payload={{ path: '/pruebas/muestra.pdf', title: '', data, annotations: '' }}
        annotations={annotations}
        dirty={false}
        saveLabel="Guardar resaltados"
        saveDisabled={false}
        theme="light"
        onAnnotationsChange={(value) => {
          changes.push(value);
          setAnnotations(value);
        }}
      />
    </div>
  );
}

function mount(data: string) {
  root?.unmount();
  changes.length = 0;
  document.body.style.margin = '0';
  const host = document.createElement('div');
  document.body.replaceChildren(host);
  root = createRoot(host);
  root.render(<Tab data={data} />);
}

(window as unknown as { nuvraTest: unknown }).nuvraTest = { mount, changes };
