// A loopback stand-in for an OpenAI-compatible model service: it lists one
// model, answers chat completions from a script (streamed as server-sent
// events, or whole), records every request, can hold a stream open until
// the test lets it go, and notices when a client closes a stream early.
// Times are kept only to report them, never to decide anything.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface ScriptedAnswer {
  // Picks the request this answer is for; the first unused answer that matches wins.
  match?: (request: RecordedRequest) => boolean;
  // The reply, as deltas in order.
  chunks: string[];
  // Held after this many chunks until release() (a whole answer: held
  // before it when 0).
  holdAfter?: number;
  // After `chunks`, keeps sending the last one until the client goes away.
  endless?: boolean;
  completionTokens?: number;
  generationMs?: number;
}

export interface RecordedRequest {
  path: string;
  body: {
    model?: string;
    stream?: boolean;
    messages?: { role: string; content: string }[];
    [key: string]: unknown;
  };
  // The client closed the connection before the answer ended.
  closedEarly: boolean;
  finished: boolean;
  // The connection is gone (answered or dropped).
  closed: boolean;
  arrivedAt: number;
  closedAt?: number;
}

export const lastUserMessage = (request: RecordedRequest) =>
  [...(request.body.messages ?? [])].reverse().find((m) => m.role === 'user')?.content ?? '';

export class ModelServer {
  readonly requests: RecordedRequest[] = [];
  private readonly script: ScriptedAnswer[] = [];
  private readonly waiting = new Set<() => void>();
  private server: Server | null = null;
  url = '';

  // `reply` answers every request that no scripted answer matches.
  constructor(
    readonly modelId = 'gpt-e2e',
    private readonly reply?: (request: RecordedRequest) => string | ScriptedAnswer,
  ) {}

  async start(): Promise<void> {
    this.server = createServer((req, res) => void this.handle(req, res));
    await new Promise<void>((resolve) => this.server!.listen(0, '127.0.0.1', resolve));
    this.url = `http://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
  }

  answer(answer: ScriptedAnswer): void {
    this.script.push(answer);
  }

  // Lets every held stream go on.
  release(): void {
    for (const wake of [...this.waiting]) wake();
    this.waiting.clear();
  }

  chatRequests(): RecordedRequest[] {
    return this.requests.filter((r) => r.path.endsWith('/chat/completions'));
  }

  async stop(): Promise<void> {
    this.release();
    const server = this.server;
    if (!server) return;
    server.closeAllConnections();
    await new Promise<void>((resolve) => server.close(() => resolve()));
  }

  private async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const path = (req.url ?? '').split('?')[0];
    if (req.method === 'GET' && path.endsWith('/models')) {
      this.json(res, { object: 'list', data: [{ id: this.modelId, object: 'model' }] });
      return;
    }
    if (req.method !== 'POST' || !path.endsWith('/chat/completions')) {
      res.writeHead(404).end();
      return;
    }
    let text = '';
    for await (const piece of req) text += piece;
    const record: RecordedRequest = { path, body: JSON.parse(text || '{}'), closedEarly: false, finished: false, closed: false, arrivedAt: Date.now() };
    this.requests.push(record);
    res.on('close', () => {
      if (!record.finished) record.closedEarly = true;
      record.closed = true;
      record.closedAt = Date.now();
    });
    const index = this.script.findIndex((a) => !a.match || a.match(record));
    const answer = index >= 0 ? this.script.splice(index, 1)[0] : this.unscripted(record);
    const usage = { prompt_tokens: 10, completion_tokens: answer.completionTokens ?? answer.chunks.length };
    const timings = { predicted_ms: answer.generationMs ?? 1000 };
    const open = () => !res.destroyed && !res.writableEnded;
    if (!record.body.stream) {
      if (answer.holdAfter === 0) await this.hold(res);
      if (!open()) return;
      record.finished = true;
      this.json(res, { choices: [{ message: { role: 'assistant', content: answer.chunks.join('') } }], usage, timings });
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache', Connection: 'keep-alive' });
    const send = (data: unknown) => res.write(`data: ${typeof data === 'string' ? data : JSON.stringify(data)}\n\n`);
    const delta = (content: string) => send({ choices: [{ index: 0, delta: { content } }] });
    for (let i = 0; i < answer.chunks.length && open(); i++) {
      if (answer.holdAfter === i) await this.hold(res);
      if (open()) delta(answer.chunks[i]);
    }
    while (answer.endless && open()) {
      delta(answer.chunks.at(-1) ?? ' ');
      // A macrotask between chunks lets the close of the connection arrive.
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    if (!open()) return;
    send({ choices: [], usage });
    send({ choices: [], timings });
    send('[DONE]');
    record.finished = true;
    res.end();
  }

  private unscripted(record: RecordedRequest): ScriptedAnswer {
    const reply = this.reply ? this.reply(record) : '<nuvra-action mode="answer">Sin respuesta preparada.</nuvra-action>';
    return typeof reply === 'string' ? { chunks: [reply] } : reply;
  }

  private hold(res: ServerResponse): Promise<void> {
    return new Promise((resolve) => {
      const wake = () => resolve();
      this.waiting.add(wake);
      res.once('close', () => {
        this.waiting.delete(wake);
        resolve();
      });
    });
  }

  private json(res: ServerResponse, body: unknown): void {
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(body));
  }
}
