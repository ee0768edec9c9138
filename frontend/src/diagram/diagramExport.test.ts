import { describe, expect, it, vi } from 'vitest';
import { DiagramExporter, diagramPrintHtml, EMPTY_CANVAS_STATUS, type DiagramExportFormat, type DiagramExportSource } from './diagramExport';
import { userFailure } from '../platform/userErrors';

const SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="5"></svg>';

function source(count = 1, overrides: Partial<DiagramExportSource> = {}): DiagramExportSource {
  return {
    elementCount: () => count,
    sceneFile: () => '{"type":"excalidraw"}',
    pngBlob: vi.fn(async () => new Blob(['png'], { type: 'image/png' })),
    svgText: vi.fn(async () => SVG),
    ...overrides,
  };
}

function setUp(path = '/tmp/salida') {
  const statuses: string[] = [];
  const target = {
    exportDiagramFile: vi.fn(async (format: string) => ({ path: path ? `${path}.${format}` : '', characters: 1, paragraphs: 0 })),
    saveDocumentPdf: vi.fn(async () => ({ path: path ? `${path}.pdf` : '', characters: 0, paragraphs: 0 })),
  };
  const exporter = new DiagramExporter({ target, status: (text) => statuses.push(text), readDataUrl: async () => 'data:image/png;base64,AAAA' });
  return { statuses, target, exporter };
}

describe('diagram exports', () => {
  it.each<[DiagramExportFormat, string, unknown[]]>([
    ['excalidraw', 'exportDiagramFile', ['excalidraw', '{"type":"excalidraw"}', 'Flujo & co']],
    ['png', 'exportDiagramFile', ['png', 'data:image/png;base64,AAAA', 'Flujo & co']],
    ['svg', 'exportDiagramFile', ['svg', SVG, 'Flujo & co']],
    ['pdf', 'saveDocumentPdf', [diagramPrintHtml(SVG, 'Flujo & co'), 'Flujo & co']],
  ])('%s goes to %s with the title and reports the outcome', async (format, method, args) => {
    const { statuses, target, exporter } = setUp();
    const drawing = source();
    await exporter.run(format, drawing, 'Flujo & co', true);
    expect(target[method as keyof typeof target]).toHaveBeenCalledWith(...args);
    expect(statuses).toEqual([`Exportando ${format.toUpperCase()}...`, `${format.toUpperCase()} exportado`]);
    if (format === 'png') expect(drawing.pngBlob).toHaveBeenCalledWith({ dark: true, padding: 32 });
    if (format === 'svg' || format === 'pdf') expect(drawing.svgText).toHaveBeenCalledWith({ dark: true, padding: 32 });
  });

  it('an empty canvas exports nothing and asks for an element', async () => {
    const { statuses, target, exporter } = setUp();
    await exporter.run('png', source(0), 'x', false);
    expect(statuses).toEqual([EMPTY_CANVAS_STATUS]);
    expect(target.exportDiagramFile).not.toHaveBeenCalled();
  });

  it('a cancelled dialog and failures end with their texts', async () => {
    const cancelled = setUp('');
    await cancelled.exporter.run('svg', source(), 'x', false);
    await cancelled.exporter.run('pdf', source(), 'x', false);
    expect(cancelled.statuses.filter((_, i) => i % 2)).toEqual(['Exportación cancelada', 'Exportación cancelada']);

    const failing = setUp();
    failing.target.exportDiagramFile.mockRejectedValueOnce(userFailure('PNG de diagrama inválido: x')).mockRejectedValueOnce('?');
    await failing.exporter.run('png', source(), 'x', false);
    await failing.exporter.run('excalidraw', source(), 'x', false);
    expect(failing.statuses.filter((_, i) => i % 2)).toEqual(['PNG de diagrama inválido: x', 'No fue posible exportar el diagrama.']);

    const unreadable = new DiagramExporter({ target: failing.target, status: (t) => failing.statuses.push(t), readDataUrl: async () => Promise.reject(new Error('boom')) });
    await unreadable.run('png', source(), 'x', false);
    expect(failing.statuses.at(-1)).toBe('No fue posible preparar la imagen PNG.');
  });

  it('runs one export at a time and needs the engine', async () => {
    const { statuses, target, exporter } = setUp();
    let release!: () => void;
    const slow = source(1, { svgText: () => new Promise<string>((resolve) => (release = () => resolve(SVG))) });
    const first = exporter.run('svg', slow, 'x', false);
    expect(exporter.busy).toBe(true);
    await exporter.run('png', source(), 'x', false);
    await exporter.run('png', null, 'x', false);
    release();
    await first;
    expect(target.exportDiagramFile).toHaveBeenCalledTimes(1);
    expect(statuses).toEqual(['Exportando SVG...', 'SVG exportado']);
    expect(exporter.busy).toBe(false);
  });

  it('the print page escapes the title and holds only the drawing on a landscape page', () => {
    const html = diagramPrintHtml(SVG, `<a href="x">'R&D'</a>`);
    const page = new DOMParser().parseFromString(html, 'text/html');
    expect(page.title).toBe(`<a href="x">'R&D'</a>`);
    expect(html).toContain("<title>&lt;a href=&quot;x&quot;&gt;'R&amp;D'&lt;/a&gt;</title>");
    expect(page.characterSet).toBe('UTF-8');
    expect(Array.from(page.body.children).map((child) => child.tagName.toLowerCase())).toEqual(['svg']);
    expect(page.querySelector('style')?.textContent).toContain('@page{size:landscape;margin:12mm}');
  });
});
