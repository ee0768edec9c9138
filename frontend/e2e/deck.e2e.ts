// The deck studio in the real window against a scripted cloud model on
// loopback: a deck built from the questions and the outline shows in the
// presentation view; closing the window while slides are being designed
// ends the application promptly and lets go of the model's connection.
import { describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { DECK_MODEL, OUTLINE_TITLES, deckCalls, droppedCalls, startDeckModel } from './deckModel';
import type { ModelServer } from './modelServer';
import { useCases, type TestCase } from './harness';
import { waitFor } from './wait';

const openCase = useCases();

const STATUS = '[data-testid="status-line"]';
const COMPOSER = 'textarea[aria-label="Instrucción para la IA"]';
const PANE = 'section[aria-label="Presentación"]';

// The application reaches "OpenAI" at the loopback server, and its web
// research goes there too (where it finds nothing).
function useModelServer(c: TestCase, server: ModelServer): void {
  c.env.OPENAI_BASE_URL = server.url;
  c.env.OPENAI_API_KEY = 'sk-e2e';
  c.env.NUVRA_TEST_WEB_SEARCH_URL = server.url;
}

const STUDIO = 'aside[aria-label="Asistente de presentaciones"]';

// A control of the studio's own panel.
async function studio(app: AppWindow, name: string): Promise<void> {
  await app.click(await app.control(name, STUDIO));
}

async function send(app: AppWindow, text: string): Promise<void> {
  await app.until('the composer enabled', `const box = document.querySelector(arguments[0]); return !!box && !box.disabled;`, COMPOSER);
  await app.type(COMPOSER, text);
  await studio(app, 'Enviar');
}

// From a new presentation to an approved outline of three slides.
async function briefAndOutline(app: AppWindow): Promise<void> {
  await app.click('Nuvra Slides');
  await app.waitForScreen('editor');
  await app.click('Abrir asistente AI');
  await app.until('the deck model chosen', `return document.querySelector('select[aria-label="Modelo activo"]')?.value === arguments[0];`, `openai::${DECK_MODEL}`);
  await send(app, 'Energía solar en escuelas');
  await app.waitForText('¿Quién va a ver esta presentación?');
  await send(app, 'Dirección');
  await app.waitForText('¿Qué debe entender, decidir o hacer esa audiencia al terminar?');
  await send(app, 'Que apruebe el piloto');
  await studio(app, 'Profesional');
  await send(app, '25');
  await app.waitForText('Elige entre 3 y 20 diapositivas.');
  await send(app, 'unas 3');
  await studio(app, 'Nocturno');
  await studio(app, 'Conciso');
  await studio(app, 'Nada más');
  await app.waitForText('Perfecto. Antes de diseñar las slides, éste es el encargo que entendí:');
  await app.until('the brief summarised', `return document.querySelector(arguments[0])?.textContent.includes('3 slides · Profesional');`, STUDIO);
  await studio(app, 'Proponer estructura');
  await app.waitForText('Esta es la historia que propongo');
  await app.until('the outline slides', `return document.querySelectorAll('input[aria-label^="Título de la diapositiva"]').length === 3;`);
}

describe('deck studio', () => {
  it('builds a deck from the questions and the outline, shown in the presentation view', async () => {
    const server = await startDeckModel();
    try {
      const c = await openCase('deck');
      useModelServer(c, server);
      const app = await c.launchSignedIn();
      await briefAndOutline(app);

      await studio(app, 'Generar 3 diapositivas');
      await app.until('the deck handed over', `return document.querySelector(arguments[0])?.textContent.includes('Presentación de 3 diapositivas generada.');`, STATUS);
      await app.until('the presentation view', `return document.querySelector('#document-workspace-panel')?.getAttribute('data-view-mode') === 'presentation';`);
      for (const title of OUTLINE_TITLES) {
        await app.until(`the slide "${title}"`, `return document.querySelector(arguments[0])?.textContent.includes(arguments[1]);`, PANE, title);
      }
      await app.waitForText('Tu copiloto sigue editando esta presentación');
      expect(deckCalls(server, 'outline')).toBe(1);
      expect(deckCalls(server, 'expansion')).toBeGreaterThanOrEqual(3);
      expect(deckCalls(server, 'audit')).toBe(1);
    } finally {
      await server.stop();
    }
  });

  it('closing the window while slides are designed ends the application promptly', async () => {
    const server = await startDeckModel('hang');
    try {
      const c = await openCase('deck-close');
      useModelServer(c, server);
      const app = await c.launchSignedIn();
      await briefAndOutline(app);

      await studio(app, 'Generar 3 diapositivas');
      await waitFor('the first slide asked of the model', () => deckCalls(server, 'expansion') >= 1);
      await app.waitForText('Diseñando y revisando cada diapositiva en dos pases… puede tardar varios minutos.');
      app.closeWindow();
      // The model never answers: without cancelling, the exit would wait for
      // the HTTP client's own limit of minutes, past the wait's limit.
      await app.waitForExit();
      await waitFor('the model connection dropped', () => droppedCalls(server) >= 1);
    } finally {
      await server.stop();
    }
  });
});
