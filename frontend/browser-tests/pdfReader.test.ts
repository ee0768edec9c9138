import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { PdfAnnotations } from '../src/pdf/annotations';
import { openHarness, type BrowserHarness } from './harness';

declare const window: { nuvraTest: { mount(data: string): void; changes: PdfAnnotations[] } };

// Two letter pages; page 1 has a black band over its top-left quarter, and
// the outline has one entry pointing at page 2.
function samplePdf(): string {
  const content = '0 0 0 rg 0 692 153 100 re f';
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << >> >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Outlines /First 7 0 R /Last 7 0 R /Count 1 >>',
    '<< /Title (Segunda parte) /Parent 6 0 R /Dest [4 0 R /Fit] >>',
  ];
  let out = '%PDF-1.4\n';
  const offsets = objects.map((body, i) => {
    const at = out.length;
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  out += offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('');
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1').toString('base64');
}

let h: BrowserHarness;
beforeAll(async () => {
  h = await openHarness({ kind: 'entry', entry: 'browser-tests/pdfEntry.tsx' });
});
afterAll(async () => {
  await h?.close();
});

const firstPage = '.nuvra-pdf-page[data-page-index="0"]';

async function pageBox() {
  const box = await h.page.locator(firstPage).boundingBox();
  if (!box) throw new Error('page 1 has no box');
  return box;
}

// The highlight's box as fractions of its page frame.
async function highlightFractions() {
  return h.page.$eval(firstPage, (frame) => {
    const f = frame.getBoundingClientRect();
    const r = frame.querySelector('.nuvra-pdf-highlight')!.getBoundingClientRect();
    return [(r.left - f.left) / f.width, (r.top - f.top) / f.height, r.width / f.width, r.height / f.height];
  });
}

describe('PDF reader in Chromium', () => {
  it('draws the pages, highlights by dragging, and keeps highlights on the page at any zoom', async () => {
    await h.page.evaluate((data) => window.nuvraTest.mount(data), samplePdf());
    await h.page.waitForSelector(`${firstPage} canvas`);
    await expect.poll(() => h.page.locator('.nuvra-pdf-page-count').textContent()).toBe(' / 2');
    // The band is black and the rest of the page white once drawn.
    await expect
      .poll(() =>
        h.page.$eval(`${firstPage} canvas`, (c) => {
          const canvas = c as HTMLCanvasElement;
          const ctx = canvas.getContext('2d')!;
          const at = (fx: number, fy: number) => Array.from(ctx.getImageData(Math.floor(canvas.width * fx), Math.floor(canvas.height * fy), 1, 1).data.slice(0, 3));
          return [at(0.1, 0.05), at(0.75, 0.5)];
        }),
      )
      .toEqual([[0, 0, 0], [255, 255, 255]]);

    await h.page.getByTitle('Resaltar (H): marca texto con un rectángulo').click();
    await expect.poll(() => h.page.locator('.nuvra-pdf-hint').textContent()).toContain('Arrastra sobre el texto');
    let box = await pageBox();
    await h.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    expect(await h.page.evaluate(() => window.nuvraTest.changes.length)).toBe(0);

    await h.page.mouse.move(box.x + box.width * 0.1, box.y + box.height * 0.1);
    await h.page.mouse.down();
    await h.page.mouse.move(box.x + box.width * 0.25, box.y + box.height * 0.15, { steps: 4 });
    await h.page.mouse.move(box.x + box.width * 0.4, box.y + box.height * 0.2, { steps: 4 });
    await h.page.mouse.up();
    const changes = await h.page.evaluate(() => window.nuvraTest.changes);
    expect(changes).toHaveLength(1);
    const [highlight] = changes[0].highlights;
    expect(highlight).toMatchObject({ pageIndex: 0, color: '#8ce99a' });
    expect(highlight.id).toMatch(/^hl-[0-9a-z]+-[0-9a-z]{5}$/);
    const expected = [0.1, 0.1, 0.3, 0.1];
    [highlight.rect.x, highlight.rect.y, highlight.rect.width, highlight.rect.height].forEach((v, i) => expect(v).toBeCloseTo(expected[i], 2));

    // Manual zoom at 50 %, then at the 320 % limit: the highlight keeps its place on the page.
    await h.page.getByTitle('Usar zoom manual').click();
    for (let i = 0; i < 5; i += 1) await h.page.getByTitle('Alejar').click();
    await expect.poll(() => h.page.locator('.nuvra-pdf-zoom-label').textContent()).toBe('50%');
    box = await pageBox();
    expect(box.width).toBeCloseTo(612 * (96 / 72) * 0.5, 0);
    const atHalf = await highlightFractions();
    for (let i = 0; i < 15; i += 1) await h.page.getByTitle('Acercar').click();
    await expect.poll(() => h.page.locator('.nuvra-pdf-zoom-label').textContent()).toBe('320%');
    box = await pageBox();
    expect(box.width).toBeCloseTo(612 * (96 / 72) * 3.2, 0);
    const atLarge = await highlightFractions();
    atLarge.forEach((v, i) => expect(v).toBeCloseTo(atHalf[i], 3));
    atHalf.forEach((v, i) => expect(v).toBeCloseTo(expected[i], 2));
  });

  it('pins a note, stores its trimmed text and follows the outline', async () => {
    await h.page.evaluate((data) => window.nuvraTest.mount(data), samplePdf());
    await h.page.waitForSelector(`${firstPage} canvas`);
    await h.page.getByTitle('Nota: haz clic en la página para añadir una anotación').click();
    const box = await pageBox();
    await h.page.mouse.click(box.x + box.width * 0.5, box.y + box.height * 0.3);
    const editor = h.page.getByRole('region', { name: 'Nota de la página 1' });
    await editor.getByPlaceholder('Escribe tu anotación…').fill('  revisar cifras  ');
    await editor.getByPlaceholder('Escribe tu anotación…').press('Control+Enter');
    await expect.poll(() => editor.count()).toBe(0);
    const changes = await h.page.evaluate(() => window.nuvraTest.changes);
    expect(changes.map((c) => c.notes.map((n) => n.text))).toEqual([[''], ['revisar cifras']]);
    const anchor = changes[1].notes[0].anchor;
    expect(anchor.x + anchor.width / 2).toBeCloseTo(0.5, 2);
    expect(anchor.y + anchor.height / 2).toBeCloseTo(0.3, 2);
    expect(await h.page.getByTitle('revisar cifras').count()).toBe(1);

    await h.page.getByTitle('Índice del documento').click();
    await h.page.getByRole('complementary', { name: 'Índice' }).getByRole('button', { name: 'Segunda parte' }).click();
    await expect.poll(() => h.page.getByLabel('Ir a la página').inputValue()).toBe('2');
  });

  it.each([
    ['', 'El PDF vino vacío.'],
    [Buffer.from('%PDF-1.4 no es un PDF de verdad').toString('base64'), ''],
  ])('shows a failed load with a way home (%#)', async (data, message) => {
    await h.page.evaluate((d) => window.nuvraTest.mount(d), data);
    const alert = h.page.getByRole('alert');
    await expect.poll(() => alert.count()).toBe(1);
    expect(await alert.textContent()).toContain('No se pudo abrir este PDF.');
    if (message) expect(await alert.textContent()).toContain(message);
    expect(await alert.getByRole('button', { name: 'Volver al inicio' }).count()).toBe(1);
  });
});
