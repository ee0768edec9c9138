// The assistant panel in the real window against a loopback OpenAI-compatible
// model service: a streamed answer with its speed, stopping a stream, a
// proposal accepted and undone and another rejected, and a writer quick
// action on a selection (through the stand-in cloud's writer).
import { afterEach, describe, expect, it } from 'vitest';
import type { AppWindow } from './app';
import { openPanel, openPanelWithModel, PANEL, PROMPT } from './assistantPanel';
import { useCases } from './harness';
import { lastUserMessage, ModelServer } from './modelServer';
import { Keys } from './webdriver';
import { waitFor } from './wait';

const openCase = useCases();
const servers: ModelServer[] = [];
afterEach(async () => {
  for (const server of servers.splice(0)) await server.stop();
});

const SURFACE = '[data-testid="paged-editor-surface"]';
const STATUS = '[data-testid="ai-status"]';
const ORIGINAL = 'El texto original del documento.';
// The WebDriver key table's Home and End.
const HOME = '\uE011';
const END = '\uE010';

async function startWithModel(name: string): Promise<{ app: AppWindow; server: ModelServer }> {
  const server = new ModelServer('gpt-e2e');
  await server.start();
  servers.push(server);
  const c = await openCase(name, {
    env: {
      OPENAI_BASE_URL: server.url,
      OPENAI_API_KEY: 'sk-e2e',
      NUVRA_CLOUD_WRITER_BASE_URL: `${server.url}/v1`,
      NUVRA_CLOUD_WRITER_MODEL: 'gpt-e2e',
      NUVRA_CLOUD_WRITER_API_KEY: 'sk-e2e',
    },
  });
  const app = await c.launchSignedIn();
  await app.click('Nuvra Docs');
  await app.waitForScreen('editor');
  await app.clickCss(SURFACE);
  await app.type(SURFACE, ORIGINAL);
  // The catalog names the model after its id.
  await openPanelWithModel(app, 'gpt e2e');
  return { app, server };
}

async function ask(app: AppWindow, text: string): Promise<void> {
  await app.fill(PROMPT, text);
  await app.click(await app.control('Enviar', PANEL));
}

const surfaceText = (app: AppWindow) => app.textOf(SURFACE);

describe('assistant panel', () => {
  it('shows a streamed answer while it streams with its speed, and stops a stream for good', async () => {
    const { app, server } = await startWithModel('assistant-stream');

    server.answer({
      match: (r) => lastUserMessage(r).includes('Cómo resumirías'),
      chunks: ['<nuvra-action mode="answer"><p>Primera parte del análisis.', '</p><p>Segunda parte del análisis.</p></nuvra-action>'],
      holdAfter: 1,
      completionTokens: 60,
      generationMs: 1500,
    });
    await ask(app, '¿Cómo resumirías este documento?');
    await app.until('the first part while streaming', `return document.querySelector('[data-testid="ai-streaming"]')?.textContent.includes('Primera parte del análisis.');`);
    const first = () => server.chatRequests().find((r) => lastUserMessage(r).includes('Cómo resumirías'))!;
    expect(first().finished).toBe(false);
    expect(await app.textOf(`${PANEL} [data-testid="ai-streaming"]`)).not.toContain('Segunda parte');
    server.release();
    await app.until('the whole answer', `return [...document.querySelectorAll('[data-role="assistant"]:not([data-streaming])')].some((el) => el.textContent.includes('Segunda parte del análisis.'));`);
    await app.until('its speed', `return document.querySelector('[data-testid="ai-tokens-per-second"]')?.textContent === '40 tok/s';`);
    const sent = first().body;
    expect(sent.stream).toBe(true);
    expect(sent.model).toBe('gpt-e2e');

    server.answer({ match: (r) => lastUserMessage(r).includes('Qué más'), chunks: ['<nuvra-action mode="answer"><p>Una respuesta', ' que no termina'], endless: true });
    await ask(app, '¿Qué más puedes contarme?');
    await app.until('the endless answer streaming', `return document.querySelector('[data-testid="ai-streaming"]')?.textContent.includes('que no termina');`);
    await app.click(await app.control('Cancelar', PANEL));
    await app.until('the stop noticed', `return document.querySelector(arguments[0])?.textContent === 'Solicitud cancelada.';`, STATUS);
    await waitFor('the model service to see the stream closed', () => server.chatRequests().find((r) => lastUserMessage(r).includes('Qué más'))?.closedEarly === true);
    // The sent text is back in the prompt and no repair call followed.
    expect(await app.session.execute<string>(`return document.querySelector(arguments[0]).value;`, PROMPT)).toBe('¿Qué más puedes contarme?');
    expect(server.chatRequests().filter((r) => r.body.stream === true)).toHaveLength(2);
  });

  it('applies a proposal and undoes it, rejects another, and rewrites a selection with the writer', async () => {
    const { app, server } = await startWithModel('assistant-proposals');

    server.answer({ match: (r) => lastUserMessage(r).includes('conclusión'), chunks: ['<nuvra-action mode="insertAfterSelection">', '<p>Conclusión propuesta por la IA.</p>', '</nuvra-action>'] });
    await ask(app, 'Agrega una conclusión al final');
    await app.click(await app.control('Aceptar', PANEL));
    await app.until('the change applied', `return document.querySelector(arguments[0])?.textContent === 'Cambio aplicado al documento.';`, STATUS);
    await app.waitForText('Aplicado');
    expect(await surfaceText(app)).toContain('Conclusión propuesta por la IA.');

    await app.clickCss(SURFACE);
    await app.pressControl('z');
    await app.until('the change undone', `return !document.querySelector(arguments[0]).textContent.includes('Conclusión propuesta');`, SURFACE);
    expect(await surfaceText(app)).toContain(ORIGINAL);

    await openPanel(app);
    server.answer({ match: (r) => lastUserMessage(r).includes('frase'), chunks: ['<nuvra-action mode="insertAfterSelection"><p>Frase que se descarta.</p></nuvra-action>'] });
    await ask(app, 'Agrega una frase al inicio');
    await app.click(await app.control('Rechazar', PANEL));
    await app.until('the change discarded', `return document.querySelector(arguments[0])?.textContent === 'Cambio descartado.';`, STATUS);
    await app.waitForText('Descartado');
    expect(await surfaceText(app)).not.toContain('Frase que se descarta.');

    // Writer: select the text, open the editor's menu, choose the rewrite.
    server.answer({ match: (r) => r.body.stream !== true, chunks: ['Texto mejorado por Writer.'] });
    const paragraph = await app.element(`${SURFACE} p`);
    await app.click(paragraph);
    await app.session.pressKeys([], [END]);
    await app.session.pressKeys([Keys.Shift], [HOME]);
    await app.until('the paragraph selected', `return window.getSelection()?.toString() === arguments[0];`, ORIGINAL);
    await app.session.contextClick(paragraph);
    await app.click(await app.control('IA'));
    await app.click(await app.control('Writer: mejorar'));
    await app.until('the selection rewritten', `return document.querySelector(arguments[0]).textContent.includes('Texto mejorado por Writer.');`, SURFACE);
    expect(await surfaceText(app)).not.toContain(ORIGINAL);
    await app.until('the writer status', `return document.querySelector('[data-testid="status-line"]')?.textContent.includes('Writer: mejorar aplicado.');`);
    const writer = server.chatRequests().find((r) => r.body.stream !== true)!;
    expect(JSON.stringify(writer.body.messages)).toContain(ORIGINAL);
  });
});
