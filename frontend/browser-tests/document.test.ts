import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { paginateDocument } from '../src/document/layoutModel';
import { newDocument } from '../src/document/nativeDocument';
import type { Block, NativeDocument } from '../src/document/types';
import type * as LayoutModel from '../src/document/layoutModel';
import type * as PrintHtml from '../src/document/printHtml';
import { openHarness, type BrowserHarness } from './harness';

type Modules = { layoutModel: typeof LayoutModel; printHtml: typeof PrintHtml };
declare const window: { nuvraTest: Modules };

let h: BrowserHarness;
beforeAll(async () => {
  h = await openHarness({ kind: 'entry', entry: 'browser-tests/documentEntry.ts' });
});
afterAll(async () => {
  await h?.close();
});

const para = (id: string, text: string): Block => ({ id, type: 'paragraph', content: [{ text }] });
const brk = (id: string): Block => ({ id, type: 'pageBreak' });
const doc = (blocks: Block[], layout: Partial<NativeDocument['layout']> = {}): NativeDocument => {
  const d = newDocument('x', new Date(0));
  return { ...d, layout: { ...d.layout, ...layout }, blocks };
};

function pdfPageCount(pdf: Buffer): number {
  return (pdf.toString('latin1').match(/\/Type\s*\/Page(?![s\w])/g) ?? []).length;
}

async function printedPages(html: string): Promise<number> {
  await h.page.setContent(html, { waitUntil: 'load' });
  return pdfPageCount(await h.page.pdf({ preferCSSPageSize: true, printBackground: true }));
}

describe('layout model in Chromium', () => {
  it('paginates the same as in Node', async () => {
    const blocks: Block[] = [
      ...Array.from({ length: 30 }, (_, i) => para(`p${i}`, 'palabra '.repeat(i * 7))),
      { id: 'h', type: 'heading', level: 2, content: [{ text: 'Sección' }] },
      { id: 't', type: 'table', rows: [{ rowHeight: 3000, cells: [{ blocks: [para('c', 'x')] }] }] },
      brk('k'),
      para('last', 'fin'),
    ];
    const input = doc(blocks);
    const inBrowser = await h.page.evaluate(
      (d) => window.nuvraTest.layoutModel.paginateDocument(d).pages.map((p) => p.fragments.map((f) => [f.blockId, f.rect.y, f.rect.height])),
      input,
    );
    expect(inBrowser).toEqual(paginateDocument(input).pages.map((p) => p.fragments.map((f) => [f.blockId, f.rect.y, f.rect.height])));
  });
});

describe('print HTML in Chromium', () => {
  it('prints break, paragraph, break, break, paragraph, break as two pages', async () => {
    const input = doc([brk('a'), para('p', 'uno'), brk('b'), brk('c'), para('q', 'dos'), brk('d')]);
    const html = await h.page.evaluate((d) => window.nuvraTest.printHtml.buildPrintHtml(d), input);
    expect(await printedPages(html)).toBe(2);
  });

  it('prints a long flow on as many pages as it needs, with a two-column layout', async () => {
    const input = doc(Array.from({ length: 60 }, (_, i) => para(`p${i}`, 'texto de prueba '.repeat(20))), { columns: 2, footerText: 'Página {PAGE}' });
    const html = await h.page.evaluate((d) => window.nuvraTest.printHtml.buildPrintHtml(d), input);
    expect(html).toContain('column-count: 2');
    const pages = await printedPages(html);
    expect(pages).toBeGreaterThan(1);
  });

  it('lays out per-page boxes at paper size with filled page numbers', async () => {
    const input = doc([para('p', 'uno'), brk('k'), para('q', 'dos')], { footerText: '{PAGE}', pageNumberStart: 4, pageNumberFormat: 'lowerRoman' });
    const margins = { top: 96, right: 96, bottom: 96, left: 96 };
    const resolved = { drawings: {}, pages: [0, 1].map((index) => ({ index, top: index * 1056, width: 816, height: 1056, margins })) };
    const html = await h.page.evaluate(([d, r]) => window.nuvraTest.printHtml.buildPrintHtml(d, r), [input, resolved] as const);
    await h.page.setContent(html);
    const boxes = await h.page.$$eval('section.nuvra-print-page', (sections) =>
      sections.map((s) => {
        const r = s.getBoundingClientRect();
        return { width: r.width, height: r.height, footer: s.querySelector('footer')?.textContent };
      }),
    );
    expect(boxes).toEqual([
      { width: 816, height: 1056, footer: 'iv' },
      { width: 816, height: 1056, footer: 'v' },
    ]);
    expect(pdfPageCount(await h.page.pdf({ preferCSSPageSize: true }))).toBe(2);
  });

  it('sets the text in the embedded typeface without loading anything', async () => {
    const text = { id: 'p', type: 'paragraph', content: [{ text: 'Año de acción: ' }, { text: 'negrita', marks: [{ type: 'bold' }] }, { text: ' y cursiva', marks: [{ type: 'italic' }] }] } as Block;
    const html = await h.page.evaluate((d) => window.nuvraTest.printHtml.buildPrintHtml(d), doc([text]));
    const requests: string[] = [];
    const listen = (r: { url(): string }) => requests.push(r.url());
    h.page.on('request', listen);
    await h.page.setContent(html, { waitUntil: 'load' });
    const faces = await h.page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((f) => f.status === 'loaded').map((f) => `${f.family} ${f.style}`);
    });
    const pdf = (await h.page.pdf({ preferCSSPageSize: true })).toString('latin1');
    h.page.off('request', listen);
    expect(faces.sort()).toEqual(['Nunito Sans italic', 'Nunito Sans normal']);
    expect(requests.filter((url) => !url.startsWith('data:'))).toEqual([]);
    // The PDF carries the typeface itself, not a fallback.
    expect(pdf).toMatch(/\/FontName\s*\/[A-Z]{6}\+NunitoSans/);
  });
});

