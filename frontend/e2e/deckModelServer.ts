// An OpenAI-compatible model server on loopback with scripted answers for
// the deck studio: the outline, each slide's expansion, the visual review
// and the whole-deck audit, told apart by their token caps. In "hang" mode
// slide work is taken and never answered, and the server notes when the
// application drops the connection. Everything else (web searches) is 404.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export const DECK_MODEL = 'gpt-5';

export const OUTLINE_TITLES = ['El costo solar cae un tercio', 'La red absorbe el pico de mediodía', 'La inversión se paga en seis años'];

const OUTLINE_TOKENS = 3200;
const EXPANSION_TOKENS = 5200;
const REVIEW_TOKENS = 4200;
const AUDIT_TOKENS = 2600;

function outlineReply(): string {
  const slides = OUTLINE_TITLES.map((title, i) => ({
    id: `s${i + 1}`,
    title,
    intent: 'Demostrar con datos que esta afirmación cambia la decisión de la dirección.',
    role: 'evidence',
    visualIntent: i === 1 ? 'frase destacada' : 'tabla comparativa',
  }));
  return JSON.stringify({ title: 'Energía solar en escuelas', artDirection: { concept: 'Luz que ordena los datos', compositionStyle: 'editorial' }, slides });
}

// The outline slide an expansion asks for, as the studio's prompt names it.
function designing(user: string): string {
  const marker = 'Diseña SÓLO estas, en este orden:\n- ';
  const at = user.indexOf(marker);
  if (at < 0) return '';
  const start = at + marker.length;
  return user.slice(start, user.indexOf(' | ', start));
}

function slideReply(title: string): string {
  if (title === OUTLINE_TITLES[1]) {
    return JSON.stringify({
      slides: [
        {
          title,
          templateId: 'statement',
          body: 'La red eléctrica ya absorbe el pico de producción del mediodía gracias a la gestión de la demanda y a tarifas horarias que premian el consumo temprano.',
        },
      ],
    });
  }
  return JSON.stringify({
    slides: [
      {
        title,
        templateId: 'title-bullets',
        bullets: [
          'El precio del panel bajó de forma sostenida cada año',
          'La instalación se volvió más rápida y más barata',
          'Los incentivos locales reducen el costo inicial',
          'La financiación verde acorta el periodo de retorno',
        ],
        table: { rows: [['Año', 'Costo'], ['2020', '100'], ['2024', '66']] },
      },
    ],
  });
}

interface ChatBody {
  max_tokens?: number;
  stream?: boolean;
  messages?: { role: string; content: unknown }[];
}

function userText(body: ChatBody): string {
  const user = body.messages?.find((m) => m.role === 'user');
  if (!user) return '';
  if (typeof user.content === 'string') return user.content;
  if (Array.isArray(user.content)) return user.content.map((part) => (typeof part?.text === 'string' ? part.text : '')).join('');
  return '';
}

export class DeckModelServer {
  // Chat requests received, by kind.
  readonly received: string[] = [];
  // Slide requests taken in "hang" mode whose connection the application closed.
  closedWhileWaiting = 0;
  private waiting = new Set<ServerResponse>();

  private constructor(
    private readonly server: Server,
    readonly url: string,
    private readonly mode: 'answer' | 'hang',
  ) {}

  static async start(mode: 'answer' | 'hang' = 'answer'): Promise<DeckModelServer> {
    let self: DeckModelServer | null = null;
    const server = createServer((req, res) => void self?.handle(req, res));
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address() as AddressInfo;
    self = new DeckModelServer(server, `http://127.0.0.1:${port}`, mode);
    return self;
  }

  private async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const chunks: Buffer[] = [];
    for await (const chunk of req) chunks.push(chunk as Buffer);
    const path = (req.url ?? '').split('?')[0];
    if (req.method === 'GET' && path === '/v1/models') {
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ object: 'list', data: [{ id: DECK_MODEL, object: 'model' }] }));
      return;
    }
    if (req.method !== 'POST' || path !== '/v1/chat/completions') {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    let body: ChatBody = {};
    try {
      body = JSON.parse(Buffer.concat(chunks).toString('utf8')) as ChatBody;
    } catch {
      res.writeHead(400).end();
      return;
    }
    let reply: string;
    switch (body.max_tokens) {
      case OUTLINE_TOKENS:
        this.received.push('outline');
        reply = outlineReply();
        break;
      case EXPANSION_TOKENS:
        this.received.push('expansion');
        reply = slideReply(designing(userText(body)));
        break;
      case REVIEW_TOKENS:
        this.received.push('review');
        reply = JSON.stringify({ selectedCandidateId: '', slides: [] });
        break;
      case AUDIT_TOKENS:
        this.received.push('audit');
        reply = JSON.stringify({ decisions: [], warnings: [] });
        break;
      default:
        this.received.push(`other:${body.max_tokens}`);
        res.writeHead(500, { 'Content-Type': 'application/json' }).end(JSON.stringify({ error: { message: 'llamada inesperada' } }));
        return;
    }
    if (this.mode === 'hang' && body.max_tokens !== OUTLINE_TOKENS) {
      // Taken and never answered; the application must let go of it.
      this.waiting.add(res);
      res.on('close', () => {
        if (this.waiting.delete(res)) this.closedWhileWaiting += 1;
      });
      return;
    }
    const payload = { id: 'chatcmpl-e2e', object: 'chat.completion', model: DECK_MODEL, choices: [{ index: 0, message: { role: 'assistant', content: reply }, finish_reason: 'stop' }], usage: { prompt_tokens: 100, completion_tokens: 200 } };
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(payload));
  }

  count(kind: string): number {
    return this.received.filter((k) => k === kind).length;
  }

  async stop(): Promise<void> {
    for (const res of this.waiting) res.destroy();
    this.waiting.clear();
    this.server.closeAllConnections();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }
}
