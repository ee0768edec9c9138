// Figures, never asserted: opening a diagram of 2,000 elements in Chromium,
// from mounting the workspace to the engine answering a tool choice.
// Run: npx vitest run --config vitest.diagram-bench.config.ts
import { afterAll, beforeAll, it } from 'vitest';
import { diagramEngineAssets } from '../src/diagram/engineAssetsPlugin';
import { openHarness, type BrowserHarness } from '../browser-tests/harness';

declare const window: { nuvraTest: { mount(theme: string, scene?: string): void; generatedScene(count: number): string } };

const ROUNDS = Number(process.env.NUVRA_BENCH_ROUNDS ?? 5);
const ELEMENTS = 2000;
let h: BrowserHarness;

beforeAll(async () => {
  h = await openHarness({ kind: 'entry', entry: 'browser-tests/diagramEntry.tsx', plugins: [diagramEngineAssets()] });
  await h.page.setViewportSize({ width: 1440, height: 900 });
}, 180000);
afterAll(async () => {
  await h?.close();
});

it(`opens a diagram of ${ELEMENTS} elements`, async () => {
  const times: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const ms = await h.page.evaluate(async (count) => {
      const scene = window.nuvraTest.generatedScene(count);
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const started = performance.now();
      window.nuvraTest.mount('light', scene);
      let tool: HTMLButtonElement | null = null;
      while (!(tool = document.querySelector<HTMLButtonElement>('button[aria-label="Rectángulo (2)"]')) || !document.querySelector('.excalidraw canvas.static')) await frame();
      // Interactive: the engine takes a tool choice and the bar reflects it.
      while (tool.getAttribute('aria-pressed') !== 'true') {
        tool.click();
        await frame();
      }
      return performance.now() - started;
    }, ELEMENTS);
    times.push(ms);
  }
  const sorted = [...times].sort((a, b) => a - b);
  console.log(`diagram open, ${ELEMENTS} elements: median ${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms (min ${sorted[0].toFixed(0)}, max ${sorted.at(-1)!.toFixed(0)}, n=${times.length})`);
}, 600000);
