// Figures, never asserted: the assistant panel's own work per streamed chunk
// of a 20 KB answer in Chromium: reading the reply so far out of its
// envelope, sanitising it and drawing it (layout included).
// Run: npx vitest run --config vitest.assistant-bench.config.ts
import { afterAll, beforeAll, it } from 'vitest';
import { openHarness, type BrowserHarness } from '../browser-tests/harness';

declare const window: { nuvraTest: { streamingHtml(raw: string, note: boolean): string; renderer(host: HTMLElement): { update(raw: string): void } } };

let h: BrowserHarness;
beforeAll(async () => {
  h = await openHarness({ kind: 'entry', entry: 'bench/streamEntry.ts' });
}, 180000);
afterAll(async () => {
  await h?.close();
});

it('streams a 20 KB answer chunk by chunk', async () => {
  const figures = await h.page.evaluate(() => {
    const paragraph = (i: number) =>
      `<h3>Sección ${i}</h3><p>El <strong>análisis</strong> de la sección ${i} muestra <em>resultados</em> con <span style="color: #1f6feb">datos</span> y <a href="https://example.org/${i}">fuentes</a>.</p><ul><li>Punto uno del tema ${i}</li><li>Punto dos</li></ul>`;
    let body = '';
    for (let i = 0; body.length < 20_000; i++) body += paragraph(i);
    const reply = `<nuvra-action mode="insertAfterSelection">${body}</nuvra-action>`;
    // About four tokens per chunk, as local servers send them.
    const chunks: string[] = [];
    for (let at = 0; at < reply.length; at += 16) chunks.push(reply.slice(at, at + 16));
    const host = document.createElement('div');
    document.body.appendChild(host);
    const run = (draw: (text: string) => void) => {
      host.replaceChildren();
      const times: number[] = [];
      let text = '';
      for (const chunk of chunks) {
        text += chunk;
        const started = performance.now();
        draw(text);
        void host.offsetHeight;
        times.push(performance.now() - started);
      }
      const last = times.slice(-100);
      const sorted = [...last].sort((a, b) => a - b);
      return { meanAll: times.reduce((a, b) => a + b, 0) / times.length, meanAt20k: last.reduce((a, b) => a + b, 0) / last.length, p95At20k: sorted[Math.floor(sorted.length * 0.95)] };
    };
    const whole = run((text) => (host.innerHTML = window.nuvraTest.streamingHtml(text, false)));
    const renderer = window.nuvraTest.renderer(host);
    const incremental = run((text) => renderer.update(text));
    return { chunks: chunks.length, bytes: reply.length, whole, incremental };
  });
  const line = (name: string, f: { meanAll: number; meanAt20k: number; p95At20k: number }) =>
    `${name}: mean ${f.meanAll.toFixed(3)} ms per chunk over the answer, at 20 KB mean ${f.meanAt20k.toFixed(3)} ms, p95 ${f.p95At20k.toFixed(3)} ms`;
  console.log(`assistant stream, ${figures.bytes} bytes in ${figures.chunks} chunks (parse + sanitise + draw with layout, per chunk)`);
  console.log(line('  panel (complete blocks drawn once)', figures.incremental));
  console.log(line('  whole answer redone per chunk', figures.whole));
}, 600000);
