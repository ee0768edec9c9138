// Saving and exporting a diagram: which formats the menu offers, what each
// hands to the backend and what the status line says afterwards.
import type { ExportResult } from '../platform/types';
import { userFailure, userMessage as messageOf } from '../platform/userErrors';
import { escapeHtml } from '../document/converters';

export type DiagramSaveFormat = 'native' | 'native-as';
export type DiagramExportFormat = 'excalidraw' | 'png' | 'svg' | 'pdf';
export type DiagramMenuFormat = DiagramSaveFormat | DiagramExportFormat;

export const DIAGRAM_MENU: readonly { format: DiagramMenuFormat; name: string; description: string; primary?: boolean }[] = [
  { format: 'native', name: 'Guardar', description: 'Actualiza el archivo Nuvra editable.', primary: true },
  { format: 'native-as', name: 'Guardar como Nuvra', description: 'Crea una copia .nuvradoc.' },
  { format: 'excalidraw', name: 'Exportar Excalidraw', description: 'Compatible con Excalidraw y otras herramientas.' },
  { format: 'png', name: 'Exportar PNG', description: 'Imagen nítida para compartir o insertar.' },
  { format: 'svg', name: 'Exportar SVG', description: 'Vector escalable sin pérdida de calidad.' },
  { format: 'pdf', name: 'Exportar PDF', description: 'Documento vectorial listo para imprimir.' },
];

// Empty space kept around the drawing in image exports, in pixels.
export const EXPORT_PADDING = 32;

export const EMPTY_CANVAS_STATUS = 'Agrega al menos un elemento antes de exportar.';
export const PNG_PREPARE_FAILED = 'No fue posible preparar la imagen PNG.';
export const EXPORT_FAILED = 'No fue posible exportar el diagrama.';

// What the exports need of the engine.
export interface DiagramExportSource {
  elementCount(): number;
  // The scene as the engine writes it for a local file.
  sceneFile(): string;
  pngBlob(options: { dark: boolean; padding: number }): Promise<Blob>;
  svgText(options: { dark: boolean; padding: number }): Promise<string>;
}

export interface DiagramExportTarget {
  exportDiagramFile(format: string, content: string, title: string): Promise<ExportResult>;
  saveDocumentPdf(html: string, title: string): Promise<ExportResult>;
}

// A landscape print page that holds only the drawing, as large as the page
// allows without changing its proportions.
export function diagramPrintHtml(svg: string, title: string): string {
  return (
    '<!DOCTYPE html><html lang="es"><head><meta charset="utf-8">' +
    `<title>${escapeHtml(title)}</title><style>` +
    '@page{size:landscape;margin:12mm}' +
    'html,body{width:100%;height:100%;margin:0;padding:0}' +
    'body{display:flex;align-items:center;justify-content:center;box-sizing:border-box;background-color:#ffffff;' +
    'background-image:linear-gradient(#eef1f6 1px,transparent 1px),linear-gradient(90deg,#eef1f6 1px,transparent 1px);background-size:20px 20px;' +
    '-webkit-print-color-adjust:exact;print-color-adjust:exact}' +
    'body>svg{display:block;max-width:100%;max-height:100%;width:auto;height:auto}' +
    `</style></head><body>${svg}</body></html>`
  );
}

export function readBlobAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(userFailure(PNG_PREPARE_FAILED)));
    reader.onerror = () => reject(userFailure(PNG_PREPARE_FAILED));
    reader.readAsDataURL(blob);
  });
}


export interface DiagramExporterOptions {
  target: DiagramExportTarget;
  status(text: string): void;
  readDataUrl?: (blob: Blob) => Promise<string>;
}

// One export at a time; a request while one runs is ignored.
export class DiagramExporter {
  private running = false;
  constructor(private readonly options: DiagramExporterOptions) {}

  get busy(): boolean {
    return this.running;
  }

  async run(format: DiagramExportFormat, source: DiagramExportSource | null, title: string, dark: boolean): Promise<void> {
    if (!source || this.running) return;
    const { status, target } = this.options;
    if (source.elementCount() === 0) {
      status(EMPTY_CANVAS_STATUS);
      return;
    }
    const label = format.toUpperCase();
    this.running = true;
    status(`Exportando ${label}...`);
    try {
      const result = await this.send(format, source, title, dark, target);
      status(result?.path ? `${label} exportado` : 'Exportación cancelada');
    } catch (error) {
      status(messageOf(error, EXPORT_FAILED));
    } finally {
      this.running = false;
    }
  }

  private async send(format: DiagramExportFormat, source: DiagramExportSource, title: string, dark: boolean, target: DiagramExportTarget) {
    const padding = EXPORT_PADDING;
    switch (format) {
      case 'excalidraw':
        return target.exportDiagramFile('excalidraw', source.sceneFile(), title);
      case 'png': {
        const blob = await source.pngBlob({ dark, padding });
        let data: string;
        try {
          data = await (this.options.readDataUrl ?? readBlobAsDataUrl)(blob);
        } catch {
          throw userFailure(PNG_PREPARE_FAILED);
        }
        return target.exportDiagramFile('png', data, title);
      }
      case 'svg':
        return target.exportDiagramFile('svg', await source.svgText({ dark, padding }), title);
      case 'pdf':
        return target.saveDocumentPdf(diagramPrintHtml(await source.svgText({ dark, padding }), title), title);
    }
  }
}
