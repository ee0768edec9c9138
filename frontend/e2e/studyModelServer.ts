// A loopback stand-in for an OpenAI-compatible model server: it lists one
// model, answers chat completions (plain or streamed) with what the test's
// reply function says, and keeps every chat request it received.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';

export interface ChatMessage {
  role: string;
  content: string;
}

export interface ChatCompletionRequest {
  model: string;
  messages: ChatMessage[];
  stream?: boolean;
  temperature?: number;
  [field: string]: unknown;
}

export type Reply = (request: ChatCompletionRequest) => string;

export class StudyModelServer {
  readonly requests: ChatCompletionRequest[] = [];
  private constructor(
    private readonly server: Server,
    readonly url: string,
    readonly model: string,
  ) {}

  static async start(model: string, reply: Reply): Promise<StudyModelServer> {
    let self: StudyModelServer | undefined;
    const server = createServer((request, response) => {
      void handle(self!, request, response, reply).catch((failure: unknown) => {
        response.writeHead(500, { 'Content-Type': 'application/json' });
        response.end(JSON.stringify({ error: { message: String(failure) } }));
      });
    });
    await new Promise<void>((resolve, reject) => {
      server.once('error', reject);
      server.listen(0, '127.0.0.1', () => resolve());
    });
    const address = server.address();
    const port = typeof address === 'object' && address ? address.port : 0;
    self = new StudyModelServer(server, `http://127.0.0.1:${port}`, model);
    return self;
  }

  // The system text of every request received so far.
  systemTexts(): string[] {
    return this.requests.map((request) => request.messages.filter((m) => m.role === 'system').map((m) => m.content).join('\n'));
  }

  async stop(): Promise<void> {
    this.server.closeAllConnections();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }
}

function body(request: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    const parts: Buffer[] = [];
    request.on('data', (part: Buffer) => parts.push(part));
    request.on('end', () => resolve(Buffer.concat(parts).toString('utf8')));
    request.on('error', reject);
  });
}

async function handle(self: StudyModelServer, request: IncomingMessage, response: ServerResponse, reply: Reply): Promise<void> {
  const path = (request.url ?? '').split('?')[0];
  if (request.method === 'GET' && path.endsWith('/models')) {
    response.writeHead(200, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify({ object: 'list', data: [{ id: self.model, object: 'model', owned_by: 'e2e' }] }));
    return;
  }
  if (request.method === 'POST' && path.endsWith('/chat/completions')) {
    const chat = JSON.parse(await body(request)) as ChatCompletionRequest;
    self.requests.push(chat);
    const content = reply(chat);
    if (chat.stream) {
      response.writeHead(200, { 'Content-Type': 'text/event-stream' });
      response.write(`data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n\n`);
      response.write(`data: ${JSON.stringify({ choices: [], usage: { prompt_tokens: 1, completion_tokens: 1 } })}\n\n`);
      response.end('data: [DONE]\n\n');
      return;
    }
    response.writeHead(200, { 'Content-Type': 'application/json' });
    response.end(
      JSON.stringify({
        id: `chatcmpl-${self.requests.length}`,
        object: 'chat.completion',
        model: chat.model,
        choices: [{ index: 0, message: { role: 'assistant', content }, finish_reason: 'stop' }],
        usage: { prompt_tokens: 1, completion_tokens: 1 },
      }),
    );
    return;
  }
  response.writeHead(404, { 'Content-Type': 'application/json' });
  response.end(JSON.stringify({ error: { message: 'not found' } }));
}
