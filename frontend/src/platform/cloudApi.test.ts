// @vitest-environment node
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createBrowserAdapter } from './browserAdapter';
import { createCloudClient, dispositionFileName } from './cloudApi';
import { ApiError } from './errors';
import type { LocalStore } from './localStore';

type Route = (req: IncomingMessage, body: string, res: ServerResponse) => void;
const routes = new Map<string, Route>();
const seen: { method: string; url: string; body: string; headers: IncomingMessage['headers'] }[] = [];
let server: Server;
let base = '';

const json = (res: ServerResponse, status: number, value: unknown) => {
  res.writeHead(status, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(value));
};

beforeAll(async () => {
  server = createServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      seen.push({ method: req.method!, url: req.url!, body, headers: req.headers });
      const route = routes.get(`${req.method} ${req.url}`);
      if (route) route(req, body, res);
      else json(res, 404, {});
    });
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
});
afterAll(() => new Promise<void>((r) => server.close(() => r())));

const sse = (events: string) => (_req: IncomingMessage, _body: string, res: ServerResponse) => {
  res.writeHead(200, { 'Content-Type': 'text/event-stream' });
  // Split across writes so events straddle chunks.
  const half = Math.floor(events.length / 2);
  res.write(events.slice(0, half));
  setTimeout(() => res.end(events.slice(half)), 5);
};

const unusedStore = {} as LocalStore;
function adapter() {
  const downloads: string[] = [];
  const a = createBrowserAdapter({
    cloud: createCloudClient(base),
    store: unusedStore,
    write: async (_h, _b, name) => {
      downloads.push(name);
    },
    userAgent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120 Safari/537.36',
  });
  return { a, downloads };
}

describe('cloud web API', () => {
  it.each([
    [{ error: { code: 'invalid_credentials', message: ' Correo o contraseña incorrectos. ' } }, 401, 'invalid_credentials', 'Correo o contraseña incorrectos.'],
    [{}, 503, 'unknown_error', 'Nuvra Cloud respondió con estado 503.'],
  ])('turns a failed answer into ApiError (%j)', async (body, status, code, message) => {
    routes.set('POST /v1/auth/login', (_q, _b, res) => json(res, status, body));
    const error = await adapter().a.account.login(' a@b.c ', 'pw').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ name: 'ApiError', status, code, message });
    const sent = seen.at(-1)!;
    expect(JSON.parse(sent.body)).toEqual({ email: 'a@b.c', password: 'pw', clientType: 'web', deviceName: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, l (web)' });
    expect(sent.headers['content-type']).toBe('application/json');
    expect(sent.headers.accept).toBe('application/json');
  });

  it('reports a service it cannot reach as a network error', async () => {
    const closed = createServer();
    await new Promise<void>((r) => closed.listen(0, '127.0.0.1', r));
    const port = (closed.address() as AddressInfo).port;
    await new Promise<void>((r) => closed.close(() => r()));
    const error = await createCloudClient(`http://127.0.0.1:${port}`).request('GET', '/v1/me').catch((e: unknown) => e);
    expect(error).toMatchObject({ status: 0, code: 'network_error', message: 'No fue posible conectar con Nuvra Cloud.' });
  });

  it('downloads an export under the name the service gives', async () => {
    routes.set('POST /v1/documents/export/pdf', (_q, _b, res) => {
      res.writeHead(200, { 'Content-Type': 'application/pdf', 'Content-Disposition': 'attachment; filename="Informe.pdf"' });
      res.end('%PDF-1.7');
    });
    const { a, downloads } = adapter();
    expect(await a.exports.saveDocumentPdf('<html></html>', 'Informe')).toEqual({ path: 'Informe.pdf', characters: 0, paragraphs: 0 });
    expect(downloads).toEqual(['Informe.pdf']);
    expect(JSON.parse(seen.at(-1)!.body)).toEqual({ html: '<html></html>', title: 'Informe' });
    expect(dispositionFileName(null)).toBe('documento');
    expect(dispositionFileName("attachment; filename*=UTF-8''Plan%20a%C3%B1o.docx")).toBe('Plan año.docx');
  });

  it('refreshes an expired session once and answers null when that fails too', async () => {
    routes.set('GET /v1/me', (_q, _b, res) => json(res, 401, { error: { code: 'unauthorized' } }));
    routes.set('POST /v1/auth/refresh', (_q, _b, res) => json(res, 401, {}));
    expect(await adapter().a.account.restoreSession()).toBeNull();
    routes.set('GET /v1/me', (_q, _b, res) => json(res, 500, {}));
    await expect(adapter().a.account.syncSession()).rejects.toThrow('Nuvra Cloud respondió con estado 500.');
  });

  it('lists the cloud models of providers with a key, suggesting gpt-5-mini', async () => {
    routes.set('GET /v1/ai/providers/openai/key/', (_q, _b, res) => json(res, 200, { configured: true }));
    routes.set('GET /v1/ai/providers/deepseek/key/', (_q, _b, res) => json(res, 200, { configured: false }));
    routes.set('GET /v1/ai/providers/opencode-go/key/', (_q, _b, res) => json(res, 500, {}));
    routes.set('GET /v1/models', (_q, _b, res) => json(res, 500, {}));
    const catalog = await adapter().a.ai.listModels();
    expect(catalog.status).toBe('ready');
    expect(catalog.suggestedModel).toBe('gpt-5-mini');
    expect(catalog.models.map((m) => m.id)).toEqual(['gpt-5-mini', 'gpt-5']);
    expect(catalog.providers.map((p) => [p.id, p.state])).toEqual([
      ['openai', 'ready'],
      ['deepseek', 'notInstalled'],
      ['opencode-go', 'notInstalled'],
    ]);
  });
});

describe('streamed turn through the web API', () => {
  it('passes chunks on and reads the envelope of the text when no result event comes', async () => {
    routes.set(
      'POST /v1/ai/chat/stream',
      sse('data: {"content":"<nuvra-action mode=\\"answer\\">Ho"}\r\n\r\nevent: ping\ndata: {}\n\ndata: {"Content":"la</nuvra-action>"}'),
    );
    const chunks: string[] = [];
    const handle = adapter().a.ai.stream({ provider: 'openai', model: 'gpt-5', prompt: 'x' }, (c) => chunks.push(c.content));
    expect(handle.streamId).toMatch(/^web-stream-\d+-[0-9a-z]{6}$/);
    const outcome = await handle.result;
    expect(chunks).toEqual(['<nuvra-action mode="answer">Ho', 'la</nuvra-action>']);
    expect(outcome.response).toMatchObject({ content: 'Hola', parsed: true, provider: 'openai', model: 'gpt-5' });
    expect(seen.at(-1)!.headers.accept).toBe('text/event-stream');
  });

  it.each([
    ['a result event', 'data: {"content":"x"}\n\nevent: result\ndata: {"content":"final","durationMs":77}\n\n', { response: { content: 'final', durationMs: 77 }, durationMs: 77 }],
    ['an error event', 'event: error\ndata: {"error":" cuota agotada "}\n\n', 'cuota agotada'],
    ['an error event that is not JSON', 'event: error\ndata: se cayó\n\n', 'se cayó'],
    ['no text at all', 'data: {"content":""}\n\n', 'El proveedor de IA terminó sin devolver contenido.'],
  ])('ends on %s', async (_name, events, outcome) => {
    routes.set('POST /v1/ai/chat/stream', sse(events));
    const result = adapter().a.ai.stream({}, () => {}).result;
    if (typeof outcome === 'string') await expect(result).rejects.toThrow(outcome);
    else expect(await result).toEqual(outcome);
  });

  it('cancelling aborts the request', async () => {
    routes.set('POST /v1/ai/chat/stream', (_q, _b, res) => {
      res.writeHead(200, { 'Content-Type': 'text/event-stream' });
      res.write('data: {"content":"a"}\n\n');
    });
    const handle = adapter().a.ai.stream({}, () => handle.cancel());
    await expect(handle.result).rejects.toThrow('Solicitud cancelada.');
  });

  it('replaces the editor context by the cloud system prompt', async () => {
    routes.set('POST /v1/ai/system-prompt', (_q, _b, res) => json(res, 200, { prompt: 'Eres Nuvra.' }));
    routes.set('POST /v1/ai/chat', (_q, _b, res) => json(res, 200, { content: 'Hola' }));
    const result = await adapter().a.ai.chat({ provider: 'openai', model: 'gpt-5', buildSystem: { title: 'T' }, messages: [] });
    expect(result).toMatchObject({ content: 'Hola', parsed: false });
    expect(JSON.parse(seen.at(-1)!.body)).toEqual({ provider: 'openai', model: 'gpt-5', messages: [], system: 'Eres Nuvra.' });
  });
});
