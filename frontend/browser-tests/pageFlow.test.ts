import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DocumentLayout, EditorNode } from '../src/document/types';
import type { FlowResult } from '../src/editor/surface';
import { openHarness, type BrowserHarness } from './harness';

type Editorish = {
  getJSON(): EditorNode;
  commands: { focus(): void; setTextSelection(pos: number): void };
  state: { doc: { child(i: number): { nodeSize: number }; childCount: number; lastChild: { textContent: string } | null } };
};
declare const window: {
  nuvraTest: {
    mount(content: EditorNode, layout?: DocumentLayout): Promise<void>;
    printHtml(): Promise<string>;
    state: { editor: Editorish | null; flows: FlowResult[] };
  };
  requestAnimationFrame(cb: () => void): number;
  scrollTo(x: number, y: number): void;
  scrollY: number;
};

// Letter page, normal margins: pages 1098 px apart, content 96..960 px down each page.
const PITCH = 1056 + 42;
const contentTop = (page: number) => page * PITCH + 96;
const CONTENT_HEIGHT = 864;

let h: BrowserHarness;
beforeAll(async () => {
  h = await openHarness({ kind: 'entry', entry: 'browser-tests/editorEntry.tsx' });
});
afterAll(async () => {
  await h?.close();
});

const text = (t: string): EditorNode => ({ type: 'text', text: t });
const para = (t: string): EditorNode => ({ type: 'paragraph', content: [text(t)] });
const filler = (n: number) => 'Texto de relleno para ocupar varias líneas en la página. '.repeat(n);

// Mounts and waits until the fonts and pictures have loaded and no flow pass
// has run for several frames since: what is left then runs frame by frame.
async function mount(doc: EditorNode, layout?: DocumentLayout) {
  await h.page.evaluate(([d, l]) => window.nuvraTest.mount(d, l ?? undefined), [doc, layout ?? null] as const);
  await settle();
}

async function settle() {
  await h.page.waitForFunction(() => (window.nuvraTest.state.flows.length ?? 0) > 0);
  await h.page.evaluate(
    () =>
      new Promise<void>((resolve) => {
        let last = -1;
        let quiet = 0;
        const tick = () => {
          const n = window.nuvraTest.state.flows.length;
          const loaded = document.fonts.status === 'loaded' && Array.from(document.images).every((image) => image.complete);
          quiet = n === last && loaded ? quiet + 1 : 0;
          last = n;
          if (quiet >= 6) resolve();
          else window.requestAnimationFrame(tick);
        };
        tick();
      }),
  );
}

// The editor's focus command focuses on the next frame: keys typed before
// that frame go nowhere.
async function focused() {
  await h.page.waitForFunction(() => (window.nuvraTest.state.editor as unknown as { view: { hasFocus(): boolean } }).view.hasFocus());
}

// Every rendered line of text, relative to the surface top, that is not
// inside page-flow artifacts (spacers, repeated headers).
async function lineBoxes(): Promise<{ top: number; bottom: number; left: number; text: string }[]> {
  return h.page.evaluate(() => {
    const surface = document.querySelector('[data-page-flow-surface]')!;
    const origin = surface.getBoundingClientRect();
    const content = document.querySelector('.nuvra-page-content')!;
    const out: { top: number; bottom: number; left: number; text: string }[] = [];
    const walker = document.createTreeWalker(content, NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    for (let t = walker.nextNode() as Text | null; t; t = walker.nextNode() as Text | null) {
      if (t.parentElement?.closest('[data-page-flow-artifact]') || !t.data.trim()) continue;
      range.selectNodeContents(t);
      for (const r of Array.from(range.getClientRects())) {
        if (r.height > 0) out.push({ top: r.top - origin.top, bottom: r.bottom - origin.top, left: r.left - origin.left, text: t.data.slice(0, 12) });
      }
    }
    return out;
  });
}

function expectInsidePages(boxes: { top: number; bottom: number }[]) {
  for (const b of boxes) {
    const page = Math.floor(b.top / PITCH);
    expect(b.top).toBeGreaterThanOrEqual(contentTop(page) - 1);
    expect(b.bottom).toBeLessThanOrEqual(contentTop(page) + CONTENT_HEIGHT + 1);
  }
}

describe('page flow in Chromium', () => {
  it('splits a paragraph crossing the page foot between its lines', async () => {
    await mount({ type: 'doc', content: Array.from({ length: 5 }, (_, i) => para(`Párrafo ${i + 1}. ${filler(14)}`)) });
    const split = await h.page.evaluate(() => {
      const origin = document.querySelector('[data-page-flow-surface]')!.getBoundingClientRect().top;
      const spacer = Array.from(document.querySelectorAll('[data-page-flow-spacer="true"]')).find((s) => s.parentElement?.tagName === 'P');
      if (!spacer) return null;
      const range = document.createRange();
      range.selectNodeContents(spacer.previousSibling!);
      const beforeRects = Array.from(range.getClientRects());
      const lastBefore = beforeRects[beforeRects.length - 1];
      range.setStart(spacer.nextSibling!, 0);
      range.setEnd(spacer.nextSibling!, 1);
      const firstAfter = range.getBoundingClientRect();
      return { lastBefore: lastBefore.bottom - origin, firstAfter: firstAfter.top - origin, page: (spacer as HTMLElement).dataset.pageIndex };
    });
    expect(split).not.toBeNull();
    expect(split!.page).toBe('1');
    expect(split!.lastBefore).toBeLessThanOrEqual(contentTop(0) + CONTENT_HEIGHT);
    // The first line after the break sits at the top of page 2's content box.
    expect(split!.firstAfter).toBeGreaterThanOrEqual(contentTop(1) - 1);
    expect(split!.firstAfter).toBeLessThan(contentTop(1) + 10);
    expectInsidePages(await lineBoxes());
    expect(await h.page.getAttribute('[data-page-flow-surface]', 'data-page-count')).toBe('2');
  });

  it('fills the pages with the text box whatever their count, without handing the page-count figures down to the text', async () => {
    const boxes = () =>
      h.page.evaluate(() => {
        const surface = document.querySelector<HTMLElement>('[data-page-flow-surface]')!;
        const root = document.querySelector<HTMLElement>('.nuvra-page-content')!;
        const p = root.querySelector('p')!;
        const passed = (el: Element) => ['--surface-height', '--content-min-height'].map((name) => getComputedStyle(el).getPropertyValue(name).trim());
        return { pages: surface.dataset.pageCount, surface: surface.getBoundingClientRect().height, minHeight: parseFloat(getComputedStyle(root).minHeight), passed: passed(p) };
      });
    for (const [paragraphs, pages] of [[1, '1'], [5, '2']] as const) {
      await mount({ type: 'doc', content: Array.from({ length: paragraphs }, (_, i) => para(`Párrafo ${i + 1}. ${filler(14)}`)) });
      const b = await boxes();
      expect(b.pages).toBe(pages);
      expect(b.surface).toBe(Number(pages) * PITCH - 42);
      // Normal margins: 96 px above and below the text on the first and last page.
      expect(b.minHeight).toBe(b.surface - 192);
      // The text's blocks do not take the page-count figures, so a new page
      // does not style them all again.
      expect(b.passed).toEqual(['0px', '0px']);
    }
  });

  it('moves a heading at the page foot to the next page with its paragraph', async () => {
    // 18 one-line paragraphs fill 792 px; the heading (35 px) would fit below
    // them but the first line of its paragraph would not.
    await mount({
      type: 'doc',
      content: [
        ...Array.from({ length: 18 }, (_, i) => para(`Línea ${i + 1}`)),
        { type: 'heading', attrs: { level: 2 }, content: [text('Sección siguiente')] },
        para(filler(4)),
      ],
    });
    const heading = await h.page.evaluate(() => {
      const origin = document.querySelector('[data-page-flow-surface]')!.getBoundingClientRect().top;
      const el = document.querySelector('.nuvra-page-content h2')!;
      const prev = el.previousElementSibling as HTMLElement;
      return { top: el.getBoundingClientRect().top - origin, spacerBefore: prev.dataset.pageFlowSpacer === 'true', next: el.nextElementSibling!.getBoundingClientRect().top - origin };
    });
    expect(heading.spacerBefore).toBe(true);
    expect(heading.top).toBeCloseTo(contentTop(1), 0);
    expect(heading.next).toBeGreaterThan(contentTop(1));
    expect(heading.next).toBeLessThan(contentTop(1) + 100);
  });

  it('splits a long table between rows and repeats its header row', async () => {
    const cell = (type: string, t: string): EditorNode => ({ type, content: [para(t)] });
    const header: EditorNode = { type: 'tableRow', attrs: { repeatHeader: true }, content: [cell('tableHeader', 'Concepto'), cell('tableHeader', 'Importe')] };
    const rows = Array.from({ length: 45 }, (_, i): EditorNode => ({ type: 'tableRow', content: [cell('tableCell', `Fila ${i + 1}`), cell('tableCell', `${(i + 1) * 10}`)] }));
    await mount({ type: 'doc', content: [para('Tabla larga:'), { type: 'table', content: [header, ...rows] }, para('Fin.')] });
    const table = await h.page.evaluate(() => {
      const origin = document.querySelector('[data-page-flow-surface]')!.getBoundingClientRect().top;
      const top = (el: Element) => el.getBoundingClientRect().top - origin;
      const original = document.querySelector('.nuvra-page-content tr:not([data-page-flow-artifact])')!;
      return {
        headerHeight: original.getBoundingClientRect().height,
        gaps: Array.from(document.querySelectorAll('tr.nuvra-table-page-break-row')).map((gap) => {
          const clone = gap.nextElementSibling as HTMLElement;
          const next = clone.nextElementSibling as HTMLElement;
          return {
            page: Number((gap as HTMLElement).dataset.pageIndex),
            clone: clone.dataset.pageFlowTableHeaderClone === 'true',
            cloneText: clone.textContent,
            editable: clone.querySelector('[contenteditable="true"]') !== null,
            cloneTop: top(clone),
            nextTop: top(next),
            nextText: next.textContent,
          };
        }),
      };
    });
    expect(table.gaps.length).toBeGreaterThanOrEqual(1);
    for (const g of table.gaps) {
      expect(g).toMatchObject({ clone: true, cloneText: 'ConceptoImporte', editable: false });
      expect(Math.abs(g.cloneTop - contentTop(g.page))).toBeLessThanOrEqual(1);
      // The continuation's first row follows the repeated header.
      expect(Math.abs(g.nextTop - (contentTop(g.page) + table.headerHeight))).toBeLessThanOrEqual(1);
      expect(g.nextText).toMatch(/^Fila \d+/);
    }
    expectInsidePages((await lineBoxes()).filter((b) => b.text.startsWith('Fila')));
  });

  it('wraps text around a side-anchored picture', async () => {
    const svg = encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="200" height="150"><rect width="200" height="150" fill="#2b5c9a"/></svg>');
    await mount({
      type: 'doc',
      content: [
        { type: 'image', attrs: { src: `data:image/svg+xml,${svg}`, width: 200, height: 150, wrap: 'square', placementKind: 'anchored', objectId: 'pic' } },
        para(filler(10)),
      ],
    });
    await h.page.waitForSelector('[data-drawing-portal="square"][data-object-id="pic"]');
    await settle();
    const picture = await h.page.evaluate(() => {
      const origin = document.querySelector('[data-page-flow-surface]')!.getBoundingClientRect();
      const r = document.querySelector('[data-drawing-portal][data-object-id="pic"]')!.getBoundingClientRect();
      return { top: r.top - origin.top, bottom: r.bottom - origin.top, left: r.left - origin.left, right: r.right - origin.left, proxies: document.querySelectorAll('p > .nuvra-image-wrap-proxy').length };
    });
    expect(picture.proxies).toBe(1);
    expect(picture.left).toBeCloseTo(96, 0);
    const lines = await lineBoxes();
    const beside = lines.filter((l) => (l.top + l.bottom) / 2 < picture.bottom);
    const below = lines.filter((l) => l.top > picture.bottom + 10);
    expect(beside.length).toBeGreaterThanOrEqual(3);
    expect(below.length).toBeGreaterThanOrEqual(3);
    for (const l of beside) expect(l.left).toBeGreaterThanOrEqual(picture.right);
    for (const l of below) expect(l.left).toBeCloseTo(96, 0);
  });

  it('reflows only a window of pages while typing in a long document, ending where a fresh layout ends', async () => {
    const doc: EditorNode = { type: 'doc', content: Array.from({ length: 300 }, (_, i) => para(`Párrafo ${i + 1}. ${filler(2 + (i % 5))}`)) };
    await mount(doc);
    const pages = Number(await h.page.getAttribute('[data-page-flow-surface]', 'data-page-count'));
    expect(pages).toBeGreaterThanOrEqual(30);
    // The end of paragraph 53, on page 7 or so.
    const { pos, start } = await h.page.evaluate(() => {
      const e = window.nuvraTest.state.editor!;
      let p = 0;
      for (let i = 0; i < 50; i++) p += e.state.doc.child(i).nodeSize;
      const start = p;
      for (let i = 50; i < 53; i++) p += e.state.doc.child(i).nodeSize;
      return { pos: p - 1, start };
    });
    await h.page.evaluate((p) => {
      const e = window.nuvraTest.state.editor!;
      e.commands.focus();
      e.commands.setTextSelection(p);
    }, pos);
    await focused();
    await h.page.keyboard.type(' más texto que añade al menos una línea nueva al párrafo para mover los saltos siguientes');
    await settle();
    const typed = await h.page.evaluate(() => {
      const flows = window.nuvraTest.state.flows;
      return { last: flows[flows.length - 1], json: window.nuvraTest.state.editor!.getJSON() };
    });
    expect(typed.last.reflowStart).toBe(start);
    expect(typed.last.converged).toBe(true);
    expect(typed.last.measuredTextBlocks).toBeLessThanOrEqual(3);

    // The same document laid out from scratch breaks at the same places.
    await mount(typed.json);
    const fresh = await h.page.evaluate(() => window.nuvraTest.state.flows[window.nuvraTest.state.flows.length - 1]);
    expect(fresh.reflowStart).toBeNull();
    expect(typed.last.signature).toBe(fresh.signature);
    expect(typed.last.pageCount).toBe(fresh.pageCount);
  });

  // Paragraphs of a page or so: most page breaks fall between the lines of a
  // paragraph; paragraph 2 of the long ones runs over three pages. Typing
  // puts the caret `at` characters into paragraph `index`.
  it.each([
    ['a word on page 1 in a short paragraph', 0, 3, 'más', true, 'pages'],
    ['a word inside a paragraph split across pages', 2, 40, 'dos', true, 'pages'],
    ['lines added on page 1', 1, 40, ' y varias líneas más de texto que empujan hacia abajo todos los saltos de página que siguen'.repeat(2), false, 'pages'],
    ['a word on the first page of a three-page paragraph', 2, 300, 'dos', true, 'long'],
    ['a word on the second page of a three-page paragraph', 2, 3000, 'tres', true, 'long'],
    ['letters deleted on the second page of a three-page paragraph', 2, 5200, 'Backspace', false, 'long'],
    ['a long word and two more on the second page of a three-page paragraph', 2, 3500, 'xxxxxxxxxxxx otra palabra', true, 'long'],
    ['words made bold in a paragraph split across pages', 2, 40, 'Bold', false, 'pages'],
    // A word that grows over a line: once the breaks do not meet the old ones
    // within the window, the rest of the document is measured.
    ['a word of 90 letters on the last page of a three-page paragraph', 2, 5000, 'x'.repeat(90), false, 'long'],
    ['a line of words on the second page of a three-page paragraph', 2, 3600, ' una línea entera de palabras nuevas que ocupa todo el ancho de la página o casi', false, 'long'],
  ] as const)('typing %s ends where a fresh layout ends', async (_name, index, at, typed, keepsSpacers, paragraphs) => {
    const length = (i: number) => (paragraphs === 'long' ? 100 + ((i * 7) % 11) : 24 + ((i * 5) % 9));
    const doc: EditorNode = {
      type: 'doc',
      content: [para('Inicio.'), ...Array.from({ length: 40 }, (_, i) => para(`Párrafo ${i + 1}. ${filler(length(i))}`))],
    };
    await mount(doc);
    expect(Number(await h.page.getAttribute('[data-page-flow-surface]', 'data-page-count'))).toBeGreaterThanOrEqual(20);
    await h.page.evaluate(
      ([i, offset]) => {
        const e = window.nuvraTest.state.editor!;
        let p = 1;
        for (let k = 0; k < i; k++) p += e.state.doc.child(k).nodeSize;
        e.commands.focus();
        e.commands.setTextSelection(p + offset);
      },
      [index, at] as const,
    );
    await focused();
    // The flow's widgets as the plugin holds them (the view may draw the
    // whole document again at times; the set says what the flow replaced).
    await h.page.evaluate((i) => {
      type Deco = { from: number; type: unknown; spec: { pageFlowKind?: string } };
      const e = window.nuvraTest.state.editor as unknown as { state: { doc: { child(k: number): { nodeSize: number } }; plugins: { spec: { key?: { key: string } }; getState(s: unknown): { find(): Deco[] } }[] } };
      const plugin = e.state.plugins.find((p) => p.spec.key?.key.startsWith('pageFlow$'))!;
      let from = 0;
      for (let k = 0; k < i; k++) from += e.state.doc.child(k).nodeSize;
      const w = window as unknown as { flowBefore: { widgets: Deco[]; from: number; to: number } };
      w.flowBefore = { widgets: plugin.getState(e.state).find().filter((d) => d.spec.pageFlowKind === 'flow'), from, to: from + e.state.doc.child(i).nodeSize };
    }, index);
    if (typed === 'Backspace') for (let i = 0; i < 6; i++) await h.page.keyboard.press('Backspace');
    else if (typed === 'Bold') {
      // The next 600 characters: bold letters are wider.
      await h.page.evaluate(() => {
        const e = window.nuvraTest.state.editor as unknown as { state: { selection: { head: number } }; commands: { setTextSelection(r: { from: number; to: number }): void } };
        const head = e.state.selection.head;
        e.commands.setTextSelection({ from: head, to: head + 600 });
      });
      await h.page.keyboard.press('Control+b');
    } else await h.page.keyboard.type(typed);
    await settle();
    const after = await h.page.evaluate(() => {
      type Deco = { from: number; type: unknown; spec: { pageFlowKind?: string } };
      const flows = window.nuvraTest.state.flows;
      const e = window.nuvraTest.state.editor as unknown as { state: { plugins: { spec: { key?: { key: string } }; getState(s: unknown): { find(): Deco[] } }[] } };
      const plugin = e.state.plugins.find((p) => p.spec.key?.key.startsWith('pageFlow$'))!;
      const now = new Set(plugin.getState(e.state).find().map((d) => d.type));
      const { widgets, from, to } = (window as unknown as { flowBefore: { widgets: Deco[]; from: number; to: number } }).flowBefore;
      // Widgets outside the edited paragraph that the flow replaced.
      const replaced = widgets.filter((d) => !(d.from > from && d.from < to) && !now.has(d.type)).length;
      return { last: flows[flows.length - 1], json: window.nuvraTest.state.editor!.getJSON(), replaced };
    });
    expect(after.last.reflowStart).not.toBeNull();
    if (keepsSpacers) {
      expect(after.last.converged).toBe(true);
      expect(after.replaced).toBe(0);
    }

    await mount(after.json);
    const fresh = await h.page.evaluate(() => window.nuvraTest.state.flows[window.nuvraTest.state.flows.length - 1]);
    expect(fresh.reflowStart).toBeNull();
    expect(after.last.signature).toBe(fresh.signature);
    expect(after.last.pageCount).toBe(fresh.pageCount);
  });

  // The caret `before` characters before a page break inside paragraph 2.
  // On a page's last line its words wrap onto the line after the spacer; in
  // the middle of a page the new lines (of this filler, they never meet the
  // old ones again) are read on screen up to the spacer, and only the text
  // from there on is laid out apart.
  it.each([
    ['on the last line of a page', 20, false],
    ['in the middle of a page', 1200, true],
  ] as const)('a word that wraps onto a new line %s in a three-page paragraph keeps every spacer on screen and ends where a fresh layout ends', async (_name, before, copiesAfterIt) => {
    // With their ids, as from a file: otherwise the first key gives every
    // block one, and all are new to the flow.
    const blocks = [para('Inicio.'), ...Array.from({ length: 40 }, (_, i) => para(`Párrafo ${i + 1}. ${filler(100 + ((i * 7) % 11))}`))];
    await mount({ type: 'doc', content: blocks.map((b, i) => ({ ...b, attrs: { blockId: `b${i}` } })) });
    await h.page.evaluate((back) => {
      const e = window.nuvraTest.state.editor!;
      const from = e.state.doc.child(0).nodeSize + e.state.doc.child(1).nodeSize;
      const flows = window.nuvraTest.state.flows;
      const inside = flows[flows.length - 1].boundaries.filter((b) => b.pos > from + 1 && b.pos < from + e.state.doc.child(2).nodeSize);
      e.commands.focus();
      e.commands.setTextSelection(inside[1].pos - back);
    }, before);
    await focused();
    // The text of the copies laid out beside the editor.
    await h.page.evaluate(() => {
      const w = window as unknown as { copies: string[] };
      w.copies = [];
      const editor = document.querySelector('.ProseMirror')!;
      new MutationObserver((records) => {
        for (const r of records) {
          if (editor.contains(r.target)) continue;
          for (const n of Array.from(r.addedNodes)) if (n.textContent) w.copies.push(n.textContent);
        }
      }).observe(editor.parentElement!, { childList: true, subtree: true });
    });
    // Spacers hidden while the keys are measured (each hiding lays out the
    // paragraph and everything below it).
    await h.page.evaluate(() => {
      const w = window as unknown as { hidden: number };
      w.hidden = 0;
      new MutationObserver((records) => {
        // (Shown again before this runs: the old value tells.)
        for (const r of records) if (r.target instanceof HTMLElement && r.target.dataset.pageFlowArtifact === 'true' && /display: none/.test(r.oldValue ?? '')) w.hidden++;
      }).observe(document.querySelector('.nuvra-page-content')!, { subtree: true, attributes: true, attributeOldValue: true, attributeFilter: ['style'] });
    });
    const lines = () => h.page.evaluate(() => window.nuvraTest.state.flows[window.nuvraTest.state.flows.length - 1].boundaries.map((b) => b.pos).join(','));
    const breaks = await lines();
    // A line holds less than a dozen letters more than it has: the word wraps.
    for (let i = 0; i < 12; i++) {
      await h.page.keyboard.type('x');
      await settle();
    }
    const typed = await h.page.evaluate(() => {
      const flows = window.nuvraTest.state.flows;
      const w = window as unknown as { hidden: number; copies: string[] };
      return { last: flows[flows.length - 1], json: window.nuvraTest.state.editor!.getJSON(), hidden: w.hidden, copies: w.copies };
    });
    expect(await lines()).not.toBe(breaks);
    expect(typed.hidden).toBe(0);
    if (copiesAfterIt) {
      expect(typed.copies.length).toBeGreaterThan(0);
      expect(typed.copies.filter((c) => c.includes('xx'))).toEqual([]);
    }
    // Once the distant spacers have caught up, every line is inside a page.
    const outside = async () => (await lineBoxes()).filter((b) => b.top < contentTop(Math.floor(b.top / PITCH)) - 1 || b.bottom > contentTop(Math.floor(b.top / PITCH)) + CONTENT_HEIGHT + 1).length;
    await expect.poll(outside, { timeout: 60_000 }).toBe(0);

    await mount(typed.json);
    const fresh = await h.page.evaluate(() => window.nuvraTest.state.flows[window.nuvraTest.state.flows.length - 1]);
    expect(typed.last.signature).toBe(fresh.signature);
    expect(typed.last.pageCount).toBe(fresh.pageCount);
  });

  it('typing that moves every break below it leaves the distant spacers for a pause, then ends where a fresh layout ends', async () => {
    const doc: EditorNode = { type: 'doc', content: [para('Inicio.'), ...Array.from({ length: 40 }, (_, i) => para(`Párrafo ${i + 1}. ${filler(24 + ((i * 5) % 9))}`))] };
    await mount(doc);
    await h.page.evaluate(() => {
      const e = window.nuvraTest.state.editor!;
      e.commands.focus();
      e.commands.setTextSelection(e.state.doc.child(0).nodeSize + 40);
    });
    const typedFrom = await h.page.evaluate(() => window.nuvraTest.state.flows.length);
    await h.page.keyboard.type(' y varias líneas más de texto que empujan hacia abajo todos los saltos de página que siguen'.repeat(2));
    // The spacers on screen, as the plugin holds them, and the boundaries of the last flow.
    const spacers = () =>
      h.page.evaluate(() => {
        type Deco = { from: number; spec: { pageFlowKind?: string; pageFlowSame?: string } };
        const e = window.nuvraTest.state.editor as unknown as { state: { plugins: { spec: { key?: { key: string } }; getState(s: unknown): { find(): Deco[] } }[] } };
        const plugin = e.state.plugins.find((p) => p.spec.key?.key.startsWith('pageFlow$'))!;
        return plugin
          .getState(e.state)
          .find()
          .filter((d) => d.spec.pageFlowKind === 'flow')
          .map((d) => `${d.from}:${d.spec.pageFlowSame?.split(':')[1]}`)
          .sort()
          .join('|');
      });
    const typed = await h.page.evaluate((from) => {
      const flows = window.nuvraTest.state.flows.slice(from);
      return { waited: flows.some((f) => typeof f.waitingFrom === 'number'), last: flows[flows.length - 1], json: window.nuvraTest.state.editor!.getJSON() };
    }, typedFrom);
    expect(typed.waited).toBe(true);
    // After the pause the spacers on screen are the flow's.
    const want = typed.last.boundaries.map((b) => `${b.pos}:${b.height}`).sort().join('|');
    await expect.poll(spacers, { timeout: 60_000 }).toBe(want);
    expectInsidePages(await lineBoxes());
    const onScreen = await spacers();

    await mount(typed.json);
    const fresh = await h.page.evaluate(() => window.nuvraTest.state.flows[window.nuvraTest.state.flows.length - 1]);
    expect(typed.last.signature).toBe(fresh.signature);
    expect(onScreen).toBe(await spacers());
  });
});

// The first two words of each page, as the editor shows them and as the
// exported PDF prints them.
async function editorPageStarts(): Promise<string[]> {
  return h.page.evaluate(() => {
    const surface = document.querySelector('[data-page-flow-surface]') as HTMLElement;
    const style = getComputedStyle(surface);
    const pageHeight = parseFloat(style.getPropertyValue('--page-height'));
    const gap = parseFloat(style.getPropertyValue('--page-gap'));
    const count = Number(surface.dataset.pageCount);
    const origin = surface.getBoundingClientRect();
    const content = document.querySelector('.nuvra-page-content')!;
    const firsts: { top: number; left: number; node: Text; rect: DOMRect }[] = [];
    const walker = document.createTreeWalker(content, NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    for (let t = walker.nextNode() as Text | null; t; t = walker.nextNode() as Text | null) {
      if (!t.data.trim()) continue;
      range.selectNodeContents(t);
      for (const r of Array.from(range.getClientRects())) {
        if (r.height <= 0) continue;
        const page = Math.floor((r.top - origin.top) / (pageHeight + gap));
        const f = firsts[page];
        if (!f || r.top < f.top - 1 || (Math.abs(r.top - f.top) <= 1 && r.left < f.left)) firsts[page] = { top: r.top, left: r.left, node: t, rect: r };
      }
    }
    return Array.from({ length: count }, (_, i) => {
      const f = firsts[i];
      if (!f) return '';
      const at = document.caretRangeFromPoint(f.rect.left + 1, f.rect.top + f.rect.height / 2);
      const start = at && at.startContainer === f.node ? at.startOffset : 0;
      let text = f.node.data.slice(start);
      const rest = document.createTreeWalker(content, NodeFilter.SHOW_TEXT);
      rest.currentNode = f.node;
      // Only words on the same line: the PDF side reads one printed line.
      for (let t = rest.nextNode() as Text | null; t && text.trim().split(/\s+/).length < 3; t = rest.nextNode() as Text | null) {
        range.selectNodeContents(t);
        const r = range.getClientRects()[0];
        if (!r || Math.abs(r.top - f.rect.top) > 1) break;
        text += ' ' + t.data;
      }
      return text.trim().split(/\s+/).slice(0, 2).join(' ');
    });
  });
}

async function printedPageStarts(): Promise<string[]> {
  const html = await h.page.evaluate(() => window.nuvraTest.printHtml());
  const context = await h.page.context().browser()!.newContext();
  const page = await context.newPage();
  const dir = mkdtempSync(path.join(tmpdir(), 'nuvra-flow-pdf-'));
  try {
    await page.setContent(html, { waitUntil: 'load' });
    const file = path.join(dir, 'out.pdf');
    writeFileSync(file, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
    const pages = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).split('\f');
    if (pages.length && !pages[pages.length - 1].trim()) pages.pop();
    return pages.map((p) => (p.split('\n').find((line) => line.trim()) ?? '').trim().split(/\s+/).slice(0, 2).join(' '));
  } finally {
    await context.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

describe('viewport anchoring', () => {
  it('keeps the caret still on screen when typing pushes its line onto the next page', async () => {
    await mount({ type: 'doc', content: Array.from({ length: 6 }, (_, i) => para(`Párrafo ${i + 1}. ${filler(14)}`)) });
    // The caret goes at the end of the last line of page 1, before its trailing space.
    const before = await h.page.evaluate(() => {
      const e = window.nuvraTest.state.editor as unknown as { view: { posAtDOM(n: Node, o: number): number; coordsAtPos(p: number): { top: number } }; commands: { focus(): void; setTextSelection(p: number): void } };
      const spacer = Array.from(document.querySelectorAll('[data-page-flow-spacer="true"]')).find((s) => s.parentElement?.tagName === 'P')!;
      const pos = e.view.posAtDOM(spacer.nextSibling!, 0) - 1;
      e.commands.focus();
      e.commands.setTextSelection(pos);
      window.scrollTo(0, window.scrollY + e.view.coordsAtPos(pos).top - 300);
      return { screen: e.view.coordsAtPos(pos).top, page: e.view.coordsAtPos(pos).top + window.scrollY };
    });
    await focused();
    await h.page.keyboard.type('ABCDEFGHIJKLMNOPQRSTUVWXYZ');
    await settle();
    const after = await h.page.evaluate(() => {
      const e = window.nuvraTest.state.editor as unknown as { view: { coordsAtPos(p: number): { top: number } }; state: { selection: { head: number } } };
      const top = e.view.coordsAtPos(e.state.selection.head).top;
      return { screen: top, page: top + window.scrollY };
    });
    // The caret's line moved to the next page, and the view moved with it.
    expect(after.page - before.page).toBeGreaterThan(150);
    expect(Math.abs(after.screen - before.screen)).toBeLessThanOrEqual(2);
  });

  it('without the browser’s scroll anchoring, a swap of the spacers above the view keeps its top still, with few hit tests over a long paragraph', async () => {
    try {
      // With ids, or the first change gives every block one and draws them all anew.
      const blocks = [para('Inicio.'), ...Array.from({ length: 12 }, (_, i) => para(`Párrafo ${i + 1}. ${filler(i % 2 ? 20 : 110)}`))];
      await mount({ type: 'doc', content: blocks.map((b, i) => ({ ...b, attrs: { blockId: `b${i}` } })) });
      const r = await h.page.evaluate(async (pitch) => {
        const e = window.nuvraTest.state.editor as unknown as { view: { dom: HTMLElement; dispatch(tr: unknown): void }; state: { tr: { insertText(t: string, pos: number): unknown } } };
        // As in a browser that lacks it: the editor view then keeps the
        // view's top itself around each redraw.
        const style = e.view.dom.style;
        let anchor: unknown;
        const lacking = new Proxy(style, {
          get: (t, k) => (k === 'overflowAnchor' ? anchor : typeof Reflect.get(t, k) === 'function' ? Reflect.get(t, k).bind(t) : Reflect.get(t, k)),
          set: (t, k, v) => (k === 'overflowAnchor' ? ((anchor = v), true) : Reflect.set(t, k, v)),
        });
        Object.defineProperty(e.view.dom, 'style', { value: lacking, configurable: true });
        const blocks = Array.from(e.view.dom.children).filter((c) => c.tagName === 'P');
        // The view's top inside paragraph 5 (three pages long), half a page
        // above paragraph 6.
        window.scrollTo(0, window.scrollY + blocks[6].getBoundingClientRect().top - pitch / 2);
        const view = () => {
          const next = blocks.find((b) => b.getBoundingClientRect().top >= 0)!;
          return { next: blocks.indexOf(next), top: next.getBoundingClientRect().top };
        };
        const before = view();
        // Lines added on page 1 move its breaks and every one below (the
        // flow runs right after this task's transaction).
        e.view.dispatch(e.state.tr.insertText(`${'Más texto al principio. '.repeat(12)}`, 1));
        const typed = view();
        let hits = 0;
        const hit = Document.prototype.elementFromPoint;
        Document.prototype.elementFromPoint = function (x: number, y: number) {
          hits++;
          return hit.call(this, x, y);
        };
        const flows = window.nuvraTest.state.flows.length;
        await new Promise<void>((resolve) => queueMicrotask(resolve));
        Document.prototype.elementFromPoint = hit;
        return { before, typed, after: view(), ran: window.nuvraTest.state.flows.length > flows, hits };
      }, PITCH);
      expect(r.ran).toBe(true);
      expect(r.typed.next).toBe(r.before.next);
      expect(r.after.next).toBe(r.before.next);
      expect(Math.abs(r.typed.top - r.before.top)).toBeLessThanOrEqual(1);
      expect(Math.abs(r.after.top - r.before.top)).toBeLessThanOrEqual(1);
      // The editor view's own way tests every 5 px down to paragraph 6 (~110
      // times for each change of the spacers).
      expect(r.hits).toBeLessThan(20);
    } finally {
      await h.page.evaluate(() => delete (window.nuvraTest.state.editor as unknown as { view: { dom: { style?: unknown } } }).view.dom.style);
    }
  });
});

describe('long documents draw the blocks near the view', () => {
  // Per top-level block: drawn or not, and its top relative to the surface.
  const blocks = () =>
    h.page.evaluate(() => {
      const origin = document.querySelector('[data-page-flow-surface]')!.getBoundingClientRect().top;
      return Array.from(document.querySelector('.nuvra-page-content')!.children)
        .filter((el) => !(el as HTMLElement).dataset.pageFlowArtifact)
        .map((el) => ({ shown: getComputedStyle(el).visibility === 'visible', top: el.getBoundingClientRect().top - origin, inView: el.getBoundingClientRect().bottom > 0 && el.getBoundingClientRect().top < innerHeight }));
    });
  const frame = () => h.page.evaluate(() => new Promise<void>((resolve) => window.requestAnimationFrame(() => resolve())));

  it('draws the view, the caret and the ends, lays out the rest as if drawn, and types where the caret is', async () => {
    await mount({ type: 'doc', content: Array.from({ length: 300 }, (_, i) => para(`Párrafo ${i + 1}. ${filler(8)}`)) });
    await h.page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight / 2));
    await frame();
    const drawn = await blocks();
    expect(drawn.filter((b) => b.inView).every((b) => b.shown)).toBe(true);
    expect(drawn.filter((b) => !b.shown).length).toBeGreaterThan(200);
    expect([drawn[0].shown, drawn[drawn.length - 1].shown]).toEqual([true, true]);
    // The same boxes with every block drawn.
    const whole = await h.page.evaluate(() => {
      const root = document.querySelector('.nuvra-page-content')!;
      root.classList.remove('nuvra-distant-hidden');
      const origin = document.querySelector('[data-page-flow-surface]')!.getBoundingClientRect().top;
      const tops = Array.from(root.children)
        .filter((el) => !(el as HTMLElement).dataset.pageFlowArtifact)
        .map((el) => el.getBoundingClientRect().top - origin);
      root.classList.add('nuvra-distant-hidden');
      return tops;
    });
    expect(drawn.map((b) => b.top)).toEqual(whole);

    // The caret goes to paragraph 40 as the index would put it there, the
    // view scrolls away from it, and typing still lands at the caret.
    const pos = await h.page.evaluate(() => {
      const e = window.nuvraTest.state.editor!;
      let p = 0;
      for (let i = 0; i < 39; i++) p += e.state.doc.child(i).nodeSize;
      e.commands.focus();
      e.commands.setTextSelection(p + 12);
      (e as unknown as { commands: { scrollIntoView(): void } }).commands.scrollIntoView();
      return p + 12;
    });
    await focused();
    await frame();
    expect((await blocks())[39].shown).toBe(true);
    await h.page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight - innerHeight));
    await frame();
    const far = await blocks();
    expect(far[39].shown).toBe(true);
    expect(far.filter((b) => b.inView).every((b) => b.shown)).toBe(true);
    expect(far.slice(60, 200).some((b) => b.shown)).toBe(false);
    await h.page.keyboard.type('ñu');
    const text = await h.page.evaluate((p) => {
      const e = window.nuvraTest.state.editor as unknown as { state: { doc: { textBetween(a: number, b: number): string } } };
      return e.state.doc.textBetween(p - 3, p + 5);
    }, pos);
    expect(text).toBe('40.ñu Te');
  });
});

describe('long documents open a slice at a time', () => {
  it('enters only the first blocks until the first frames are drawn, flows none of it before all are in, then breaks it as a fresh layout does', async () => {
    const doc: EditorNode = { type: 'doc', content: Array.from({ length: 300 }, (_, i) => para(`Párrafo ${i + 1}. ${filler(2 + (i % 5))}`)) };
    await h.page.evaluate(() => ((window as { __nuvraHoldUnfolding?: boolean }).__nuvraHoldUnfolding = true));
    await h.page.evaluate((d) => window.nuvraTest.mount(d), doc);
    await h.page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0)))));
    const held = await h.page.evaluate(() => ({
      entered: window.nuvraTest.state.editor!.state.doc.childCount,
      drawn: document.querySelector('.nuvra-page-content')!.children.length,
      flows: window.nuvraTest.state.flows.length,
      pending: document.querySelector('[data-page-flow-surface]')!.getAttribute('data-page-count-pending'),
    }));
    expect(held).toMatchObject({ flows: 0, pending: 'true' });
    expect(held.entered).toBeGreaterThan(10);
    expect(held.entered).toBeLessThan(100);
    expect(held.drawn).toBe(held.entered);
    await h.page.evaluate(() => ((window as { __nuvraHoldUnfolding?: boolean }).__nuvraHoldUnfolding = false));
    await settle();
    const opened = await h.page.evaluate(() => ({
      entered: window.nuvraTest.state.editor!.state.doc.childCount,
      last: window.nuvraTest.state.editor!.state.doc.lastChild!.textContent.split('.')[0],
      pending: document.querySelector('[data-page-flow-surface]')!.hasAttribute('data-page-count-pending'),
      signature: window.nuvraTest.state.flows.at(-1)!.signature,
    }));
    expect(opened).toMatchObject({ entered: 300, last: 'Párrafo 300', pending: false });
    // As when a font arrives: everything measured again from the top.
    await h.page.evaluate(() => document.fonts.dispatchEvent(new Event('loadingdone')));
    await settle();
    expect(await h.page.evaluate(() => window.nuvraTest.state.flows.at(-1)!.signature)).toBe(opened.signature);
  });
});

describe('the first flow of a long document', () => {
  // It reads the blocks a part at a time (twenty blocks a read): page
  // breaks and headings at the parts' edges break where one read breaks them.
  it('breaks it as a fresh layout does', async () => {
    const block = (i: number): EditorNode =>
      i === 20 || i === 40 || i === 61
        ? { type: 'pageBreak' }
        : i % 7 === 0
          ? { type: 'heading', attrs: { level: 2 }, content: [text(`Sección ${i}`)] }
          : para(`Párrafo ${i}. ${filler(1 + (i % 6))}`);
    await mount({ type: 'doc', content: Array.from({ length: 150 }, (_, i) => block(i)) });
    const first = await h.page.evaluate(() => window.nuvraTest.state.flows[0]);
    expect(first.reflowStart).toBeNull();
    expect(first.pageCount).toBeGreaterThan(10);
    // As when a font arrives: everything measured again from the top, in one read.
    await h.page.evaluate(() => document.fonts.dispatchEvent(new Event('loadingdone')));
    await settle();
    const fresh = await h.page.evaluate(() => window.nuvraTest.state.flows.at(-1)!);
    expect(fresh.signature).toBe(first.signature);
    expect(fresh.pageCount).toBe(first.pageCount);
  });
});

describe('editor and PDF export agree', () => {
  const svg = (w: number, hgt: number) => `data:image/svg+xml,${encodeURIComponent(`<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${hgt}"><rect width="${w}" height="${hgt}" fill="#6b8fc4"/></svg>`)}`;
  const prose = (n: number, from = 1) => Array.from({ length: n }, (_, i) => para(`Párrafo ${i + from}. ${filler(6 + ((i * 7) % 9))}`));
  const headings: EditorNode[] = Array.from({ length: 12 }, (_, i) => [
    { type: 'heading', attrs: { level: 1 + (i % 3) }, content: [text(`Sección ${i + 1}`)] },
    ...prose(1 + (i % 3), i * 10),
  ]).flat();
  const cell = (type: string, t: string): EditorNode => ({ type, content: [para(t)] });
  const table: EditorNode = {
    type: 'table',
    content: [
      { type: 'tableRow', attrs: { repeatHeader: true }, content: [cell('tableHeader', 'Concepto'), cell('tableHeader', 'Importe')] },
      ...Array.from({ length: 50 }, (_, i) => ({ type: 'tableRow', content: [cell('tableCell', `Fila ${i + 1}`), cell('tableCell', `${i * 3} unidades`)] })),
    ],
  };
  const picture = (wrap: string, id: string): EditorNode => ({
    type: 'image',
    attrs: { src: svg(240, 160), width: 240, height: 160, wrap, placementKind: wrap === 'inline' ? 'inline' : 'anchored', objectId: id },
  });
  const layout = (pageSize: string, orientation = 'portrait'): DocumentLayout => ({ pageSize, orientation, marginPreset: 'normal' }) as DocumentLayout;

  it.each([
    ['long prose on letter', prose(14), layout('letter')],
    ['long prose on A4', prose(14), layout('a4')],
    ['long prose on legal', prose(14), layout('legal')],
    ['long prose on landscape letter', prose(10), layout('letter', 'landscape')],
    ['many headings', headings, layout('letter')],
    ['a table longer than a page', [para('Inventario.'), table, para('Fin del inventario.')], layout('a4')],
    [
      'page breaks and keep rules',
      [
        ...prose(3),
        { type: 'pageBreak' },
        ...prose(2, 4),
        { type: 'paragraph', attrs: { pageBreakBefore: true }, content: [text('Empieza en página nueva.')] },
        ...prose(4, 6),
        { type: 'paragraph', attrs: { keepTogether: true }, content: [text(`Bloque indivisible. ${filler(12)}`)] },
        ...prose(2, 10),
      ],
      layout('letter'),
      ['Párrafo 4.', 'Empieza en'],
    ],
    ['pictures wrapped square and top-bottom', [picture('square', 'sq'), ...prose(5), picture('top-bottom', 'tb'), ...prose(6, 6)], layout('letter')],
  ] as [string, EditorNode[], DocumentLayout, string[]?][])('%s', async (_name, content, pageLayout, starts = []) => {
    await mount({ type: 'doc', content }, pageLayout);
    const onScreen = await editorPageStarts();
    expect(onScreen.length).toBeGreaterThan(1);
    for (const start of starts) expect(onScreen).toContain(start);
    expect(await printedPageStarts()).toEqual(onScreen);
  });
});
