// The deck studio in the real window against a scripted cloud model on
// loopback: a deck built from the questions and the outline shows in the
// presentation view; a generation stopped ("Detener", or its tab closed)
// lets go of every model connection and asks nothing more; "Crear otra desde
// el chat" starts a new deck; closing the window while slides are being
// designed ends the application promptly and lets go of the model's
// connection.
import { describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { OUTLINE_TITLES, deckCall, deckCalls, droppedCalls, openCalls, startDeckModel, userText, type DeckModelServer } from './deckModel';
import { PANE, STATUS, answerBrief, briefAndOutline, send, studio, useModelServer } from './deckFlow';
import type { RecordedRequest } from './modelServer';
import { useCases } from './harness';
import { waitFor } from './wait';

const openCase = useCases();

// Starts the deck and waits until the second slide's expansion is held open.
async function generateUntilHeld(app: AppWindow, server: DeckModelServer): Promise<void> {
  await studio(app, 'Generar 3 diapositivas');
  await waitFor('the second slide held open', () => deckCalls(server, 'expansion') >= 2 && openCalls(server).length >= 1);
  await app.waitForText('Diseñando y revisando cada diapositiva en dos pases… puede tardar varios minutos.');
}

// Every connection open at the stop (`open`) closes; the time it took is
// reported. A held connection never closes by itself, so the wait has the
// usual limit: a loaded machine may take longer than a quiet one.
async function connectionsClose(open: RecordedRequest[], stoppedAt: number, what: string): Promise<void> {
  expect(open.length).toBeGreaterThanOrEqual(1);
  await waitFor('every open model connection closed', () => open.every((r) => r.closed));
  const ms = Math.max(...open.map((r) => (r.closedAt ?? stoppedAt) - stoppedAt));
  console.log(`deck e2e: ${what} to the last of ${open.length} model connection(s) closed ${ms} ms`);
}

async function closeActiveTab(app: AppWindow): Promise<void> {
  await app.click(await app.element('[role="tab"][aria-selected="true"] [aria-label^="Cerrar "]'));
  const next = await app.until<string>(
    'the tab closed or the unsaved changes asked about',
    `if (document.querySelector('.nuvra-shell[data-screen="home"]')) return 'closed';
     return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Eliminar cambios') ? 'asked' : null;`,
  );
  if (next === 'asked') await app.click('Eliminar cambios');
  await app.waitForScreen('home');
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

      // "Crear otra desde el chat": the next text is a new deck's topic, not
      // an edit of the slide, and its answers end in an outline request.
      const before = server.chatRequests().length;
      await studio(app, 'Crear otra desde el chat');
      await send(app, 'Huertos urbanos');
      await app.waitForText('¿Quién va a ver esta presentación?');
      await answerBrief(app);
      const after = server.chatRequests().slice(before);
      expect(after.map(deckCall)).toEqual(['outline']);
      expect(userText(after[0])).toContain('Huertos urbanos');
    } finally {
      await server.stop();
    }
  });

  it('"Detener" lets go of the model at once and asks nothing more; the studio is usable again', async () => {
    const server = await startDeckModel('hold');
    try {
      const c = await openCase('deck-stop');
      useModelServer(c, server);
      const app = await c.launchSignedIn();
      await briefAndOutline(app);

      // The conversation survives a switch to another tab and back.
      const TABS = '[role="tablist"][aria-label="Documentos abiertos"] [role="tab"]';
      await app.click('Nuevo documento');
      await app.until('a second tab', `return document.querySelectorAll(arguments[0]).length === 2;`, TABS);
      await app.click(await app.element(TABS));
      await app.until('the outline back', `return document.querySelectorAll('textarea[aria-label^="Título de la diapositiva"]').length === 3;`);

      await generateUntilHeld(app, server);
      const open = openCalls(server);
      const stoppedAt = Date.now();
      const asked = server.chatRequests().length;
      await studio(app, 'Detener');
      await connectionsClose(open, stoppedAt, 'Detener');
      await app.waitForText('Generación detenida.');

      // Generating again, under another deck title, is the later sync point:
      // every slide asked for after the stop names the new title.
      server.mode = 'answer';
      await app.fill('textarea[aria-label="Título del deck"]', 'Segundo intento');
      await studio(app, 'Generar 3 diapositivas');
      await app.until('the deck handed over', `return document.querySelector(arguments[0])?.textContent.includes('Presentación de 3 diapositivas generada.');`, STATUS);
      const later = server.chatRequests().slice(asked);
      const slides = later.filter((r) => deckCall(r) === 'expansion');
      expect(slides.length).toBeGreaterThanOrEqual(3);
      for (const r of slides) expect(userText(r)).toContain('"Segundo intento"');
      expect(later.filter((r) => deckCall(r) === 'audit')).toHaveLength(1);
    } finally {
      await server.stop();
    }
  });

  it('closing the presentation tab stops its generation', async () => {
    const server = await startDeckModel('hold');
    try {
      const c = await openCase('deck-tab');
      useModelServer(c, server);
      const app = await c.launchSignedIn();
      await briefAndOutline(app);
      await generateUntilHeld(app, server);

      const open = openCalls(server);
      const stoppedAt = Date.now();
      const asked = server.chatRequests().length;
      await closeActiveTab(app);
      await connectionsClose(open, stoppedAt, 'closing the tab');

      // A new deck's outline is the later sync point: it is all the model
      // was asked after the tab closed.
      await briefAndOutline(app, 'Huertos urbanos');
      const later = server.chatRequests().slice(asked);
      expect(later.map(deckCall)).toEqual(['outline']);
      expect(userText(later[0])).toContain('Huertos urbanos');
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
