// Figures for the real window, printed, never asserted: opening a diagram
// of 2,000 elements from the open dialog until the engine takes a tool
// choice, beside opening a blank diagram in the same run. Run through
// bench/window_bench.sh.
import { writeFileSync } from 'node:fs';
import { it } from 'vitest';
import type { AppWindow } from '../e2e/app';
import { useCases } from '../e2e/harness';

const openCase = useCases();
const ROUNDS = Number(process.env.NUVRA_BENCH_ROUNDS ?? 5);
const ELEMENTS = 2000;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figures = (values: number[]) => `median ${median(values).toFixed(0)} ms (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)}, n=${values.length})`;

// A grid of shapes, every fourth one a text label, as the engine stores them.
function sceneOf(count: number): string {
  const shapes = ['rectangle', 'ellipse', 'diamond'];
  const elements = Array.from({ length: count }, (_, i) => {
    const base = {
      id: `e${i}`,
      x: (i % 50) * 140,
      y: Math.floor(i / 50) * 100,
      width: 120,
      height: 70,
      angle: 0,
      strokeColor: '#1e1e1e',
      backgroundColor: i % 2 ? '#a5d8ff' : 'transparent',
      fillStyle: 'solid',
      strokeWidth: 2,
      strokeStyle: 'solid',
      roughness: 1,
      opacity: 100,
      groupIds: [],
      frameId: null,
      roundness: null,
      seed: i + 1,
      version: 1,
      versionNonce: i + 7,
      isDeleted: false,
      boundElements: null,
      updated: 1,
      link: null,
      locked: false,
    };
    if (i % 4 === 3) {
      return { ...base, type: 'text', height: 25, text: `Nodo ${i} acción`, originalText: `Nodo ${i} acción`, fontSize: 20, fontFamily: 5, textAlign: 'left', verticalAlign: 'top', containerId: null, autoResize: true, lineHeight: 1.25 };
    }
    return { ...base, type: shapes[i % 3] };
  });
  return JSON.stringify({ type: 'excalidraw', version: 2, source: 'Nuvra Diagrams', elements, appState: { viewBackgroundColor: '#f8fafc' }, files: {} });
}

function diagramFile(scene: string): string {
  const at = '2026-05-01T10:00:00Z';
  return JSON.stringify({
    schemaVersion: 2,
    kind: 'diagram',
    metadata: { title: 'Grande', createdAt: at, updatedAt: at },
    layout: { pageSize: 'letter', orientation: 'portrait', marginPreset: 'normal' },
    blocks: [{ id: 'diagram-canvas', type: 'paragraph' }],
    assets: {},
    extensions: { 'nuvra.diagram': { schemaVersion: 1, scene, updatedAt: at } },
  });
}

// From pressing a home control until the engine has drawn and its tool bar
// reflects a tool choice.
async function openFromHome(app: AppWindow, control: string): Promise<number> {
  await app.waitForScreen('home');
  await app.control(control);
  return app.session.executeAsync<number>(
    `
    const [name, done] = [arguments[0], arguments[arguments.length - 1]];
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    (async () => {
      const button = [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') || b.textContent || '').includes(name));
      const t0 = performance.now();
      button.click();
      let tool = null;
      while (!(tool = document.querySelector('button[aria-label="Rectángulo (2)"]')) || !document.querySelector('.excalidraw canvas.static')) await frame();
      while (tool.getAttribute('aria-pressed') !== 'true') {
        tool.click();
        await frame();
      }
      done(performance.now() - t0);
    })();`,
    control,
  );
}

async function closeTab(app: AppWindow): Promise<void> {
  await app.click(await app.element('[role="tab"][aria-selected="true"] [aria-label^="Cerrar "]'));
  await app.until('home or the unsaved-changes prompt', `return document.querySelector('.nuvra-shell')?.dataset.screen === 'home' || [...document.querySelectorAll('button')].some((b) => b.textContent === 'Eliminar cambios');`);
  if (await app.hasControl('Eliminar cambios')) await app.click('Eliminar cambios');
  await app.waitForScreen('home');
}

it('diagram figures', async () => {
  const c = await openCase('diagram-bench');
  const app = await c.launchSignedIn();
  const big = c.file('grande.nuvradoc');
  writeFileSync(big, diagramFile(sceneOf(ELEMENTS)));

  const blank: number[] = [];
  const large: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    blank.push(await openFromHome(app, 'Nuvra Diagrams'));
    await closeTab(app);
    c.answerNextDialog(big);
    large.push(await openFromHome(app, 'Abrir archivo'));
    await closeTab(app);
  }
  console.log(`diagram open in the window, blank diagram: ${figures(blank)}`);
  console.log(`diagram open in the window, ${ELEMENTS} elements from the open dialog: ${figures(large)}`);
});
