// A deck with a chart component exported to PowerPoint in the real window:
// the package carries a picture of the chart where the slide shows it, and
// LibreOffice draws that picture when it renders the deck.
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { inflateSync } from 'node:zlib';
import { unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { useCases } from './harness';

const openCase = useCases();

const STATUS = '[data-testid="status-line"]';
const ACCENT = [0x0e, 0xa5, 0xe9];

function deck(): string {
  const at = '2026-05-01T10:00:00Z';
  return JSON.stringify({
    schemaVersion: 2,
    kind: 'presentation',
    metadata: { title: 'Ventas', createdAt: at, updatedAt: at },
    layout: { pageSize: 'letter', orientation: 'landscape', marginPreset: 'narrow' },
    blocks: [{ id: 'titulo', type: 'heading', level: 1, content: [{ text: 'Ventas del trimestre' }] }],
    assets: {},
    extensions: {
      presentation: {
        autoSplit: 'heading1',
        extraBlocks: [
          {
            id: 'grafica',
            slideIndex: 1,
            frame: { x: 10, y: 35, width: 42, height: 28 },
            block: {
              id: 'grafica',
              type: 'component',
              componentId: 'chart',
              version: 1,
              props: { title: 'Ventas por mes', accent: '#0ea5e9', data: [{ label: 'Ene', value: 12 }, { label: 'Feb', value: 30 }, { label: 'Mar', value: 21 }] },
            },
          },
        ],
      },
    },
  });
}

// Width, height and RGBA rows of an 8-bit RGBA PNG.
function decodeRgbaPng(bytes: Uint8Array): { width: number; height: number; pixel(x: number, y: number): number[] } {
  const b = Buffer.from(bytes);
  expect(b.subarray(1, 4).toString('latin1')).toBe('PNG');
  let at = 8;
  let width = 0;
  let height = 0;
  const data: Buffer[] = [];
  while (at < b.length) {
    const length = b.readUInt32BE(at);
    const type = b.subarray(at + 4, at + 8).toString('latin1');
    const body = b.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      expect([body[8], body[9]]).toEqual([8, 6]);
    } else if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * 4;
  const rows: Buffer[] = [];
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const left = i >= 4 ? line[i - 4] : 0;
      const up = previous[i];
      const upLeft = i >= 4 ? previous[i - 4] : 0;
      const p = left + up - upLeft;
      const paeth = Math.abs(p - left) <= Math.abs(p - up) && Math.abs(p - left) <= Math.abs(p - upLeft) ? left : Math.abs(p - up) <= Math.abs(p - upLeft) ? up : upLeft;
      const add = [0, left, up, (left + up) >> 1, paeth][filter];
      line[i] = (line[i] + add) & 0xff;
    }
    rows.push(line);
    previous = line;
  }
  return { width, height, pixel: (x, y) => [...rows[y].subarray(x * 4, x * 4 + 4)] };
}

describe('component pictures', () => {
  it('exports a deck with a chart to PowerPoint with a picture of the chart that LibreOffice renders', async () => {
    const c = await openCase('pptx-chart', { singleInstance: true });
    const app = await c.launchSignedIn();
    const source = c.file('Ventas.nuvradoc');
    writeFileSync(source, deck());

    c.answerNextDialog(source);
    await app.click('Abrir archivo');
    await app.waitForScreen('editor');
    await app.until('the chart on its slide', `return !!document.querySelector('[data-component-id="chart"]');`);

    const pptx = c.file('Ventas.pptx');
    c.answerNextDialog(pptx);
    c.activateMenu('Exportar a PPTX…');
    await app.until('the PowerPoint export', `return document.querySelector(arguments[0])?.textContent.includes('PPTX exportado');`, STATUS);
    expect(c.pendingAnswers()).toEqual([]);

    const entries = unzipSync(readFileSync(pptx));
    const slide = new TextDecoder().decode(entries['ppt/slides/slide1.xml']);
    // The chart's shape is a picture whose relationship leads to a media file.
    const picture = slide.match(/<p:pic>.*?<p:cNvPr id="\d+" name="chart"\/>.*?r:embed="(rId\d+)".*?<\/p:pic>/s);
    expect(picture, slide).not.toBeNull();
    const rels = new TextDecoder().decode(entries['ppt/slides/_rels/slide1.xml.rels']);
    const target = rels.match(new RegExp(`Id="${picture![1]}"[^>]*Target="\\.\\./(media/[^"]+)"`))?.[1] ?? rels.match(new RegExp(`Target="\\.\\./(media/[^"]+)"[^>]*Id="${picture![1]}"`))?.[1];
    expect(target, rels).toBeDefined();
    const png = decodeRgbaPng(entries[`ppt/${target}`]);
    // 640 by 400 at pixel ratio 2, with the chart's bars in its accent colour.
    expect([png.width, png.height]).toEqual([1280, 800]);
    let accent = 0;
    for (let y = 0; y < png.height; y += 4) {
      for (let x = 0; x < png.width; x += 4) {
        const [r, g, b, a] = png.pixel(x, y);
        if (a > 200 && Math.abs(r - ACCENT[0]) < 24 && Math.abs(g - ACCENT[1]) < 24 && Math.abs(b - ACCENT[2]) < 24) accent++;
      }
    }
    expect(accent).toBeGreaterThan(500);

    // LibreOffice renders the deck and draws the picture into it.
    const out = c.file('render');
    const profile = c.file('lo-profile');
    const rendered = spawnSync('soffice', [`-env:UserInstallation=file://${profile}`, '--headless', '--convert-to', 'pdf', '--outdir', out, pptx], { encoding: 'utf8', timeout: 240_000 });
    expect(rendered.status, rendered.stderr).toBe(0);
    const pdf = path.join(out, readdirSync(out).find((name) => name.endsWith('.pdf'))!);
    const images = spawnSync('pdfimages', ['-list', pdf], { encoding: 'utf8' });
    expect(images.status, images.stderr).toBe(0);
    // LibreOffice resamples pictures for the PDF: the chart's keeps its 16:10 shape.
    const sizes = images.stdout.split('\n').slice(2).filter(Boolean).map((line) => line.trim().split(/\s+/).slice(3, 5).map(Number));
    expect(sizes.some(([width, height]) => width >= 500 && Math.abs(width / height - 1.6) < 0.01), images.stdout).toBe(true);
  });
});
