// Test entry: mounts the diagram workspace on a blank diagram and records
// the scenes it writes and the exports it hands to the backend.
import { useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { DiagramWorkspace } from '../src/diagram/DiagramWorkspace';
import { createBlankDiagramDocument, writeDiagramScene } from '../src/diagram/diagramPayload';

interface ExportCall {
  method: 'exportDiagramFile' | 'saveDocumentPdf';
  args: string[];
}

const scenes: string[] = [];
const exportsMade: ExportCall[] = [];
const statuses: string[] = [];
const saves: string[] = [];
let root: Root | null = null;

const exports = {
  async exportDiagramFile(format: string, content: string, title: string) {
    exportsMade.push({ method: 'exportDiagramFile', args: [format, content, title] });
    return { path: `/tmp/${title}.${format}`, characters: content.length, paragraphs: 0 };
  },
  async saveDocumentPdf(html: string, title: string) {
    exportsMade.push({ method: 'saveDocumentPdf', args: [html, title] });
    return { path: `/tmp/${title}.pdf`, characters: 0, paragraphs: 0 };
  },
};

function Tab({ theme }: { theme: 'light' | 'dark' }) {
  const [document, setDocument] = useState(() => createBlankDiagramDocument('Flujo de acción'));
  const [dirty, setDirty] = useState(false);
  return (
    <div style={{ height: '100vh', display: 'flex', flexDirection: 'column' }}>
      <DiagramWorkspace
        document={document}
        title="Flujo de acción"
        theme={theme}
        dirty={dirty}
        saveLabel="Guardar"
        saveDisabled={false}
        exports={exports}
        onSceneChange={(scene) => {
          scenes.push(scene);
          setDocument((current) => writeDiagramScene(current, scene));
          setDirty(true);
        }}
        onSave={(format) => saves.push(format)}
        onStatus={(text) => statuses.push(text)}
      />
      <div data-testid="status-line">{statuses.at(-1)}</div>
    </div>
  );
}

function mount(theme: 'light' | 'dark' = 'light') {
  root?.unmount();
  scenes.length = 0;
  exportsMade.length = 0;
  statuses.length = 0;
  saves.length = 0;
  document.body.style.margin = '0';
  const host = document.createElement('div');
  document.body.replaceChildren(host);
  root = createRoot(host);
  root.render(<Tab theme={theme} />);
}

(window as unknown as { nuvraTest: unknown }).nuvraTest = { mount, scenes, exportsMade, statuses, saves };
