// Test entry: mounts the diagram workspace on a blank diagram and records
// the scenes it writes and the exports it hands to the backend.
import { convertToExcalidrawElements } from '@excalidraw/excalidraw';
import { useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { DiagramWorkspace } from '../src/diagram/DiagramWorkspace';
import { blankDiagramDocument } from '../src/diagram/blankDiagram';
import { writeDiagramScene } from '../src/diagram/diagramPayload';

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

function Tab({ theme, scene }: { theme: 'light' | 'dark'; scene?: string }) {
  const [document, setDocument] = useState(() => {
    const blank = blankDiagramDocument('Flujo de acción');
    return scene ? writeDiagramScene(blank, scene) : blank;
  });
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

function mount(theme: 'light' | 'dark' = 'light', scene?: string) {
  root?.unmount();
  scenes.length = 0;
  exportsMade.length = 0;
  statuses.length = 0;
  saves.length = 0;
  document.body.style.margin = '0';
  const host = document.createElement('div');
  document.body.replaceChildren(host);
  root = createRoot(host);
  root.render(<Tab theme={theme} scene={scene} />);
}

// A scene of `count` shapes in a grid, every fifth one labelled.
function generatedScene(count: number): string {
  const types = ['rectangle', 'ellipse', 'diamond'] as const;
  const skeletons = Array.from({ length: count }, (_, i) => {
    const x = (i % 50) * 140;
    const y = Math.floor(i / 50) * 110;
    return i % 5 === 4
      ? { type: 'text' as const, x, y, text: `Nodo ${i} – acción` }
      : { type: types[i % 3], x, y, width: 110, height: 80 };
  });
  return JSON.stringify({ type: 'excalidraw', version: 2, source: 'bench', elements: convertToExcalidrawElements(skeletons), appState: { viewBackgroundColor: '#ffffff' }, files: {} });
}

(window as unknown as { nuvraTest: unknown }).nuvraTest = { mount, generatedScene, scenes, exportsMade, statuses, saves };
