// A small client of the WebDriver HTTP protocol as WebKitWebDriver speaks it:
// sessions, scripts, elements, keys and screenshots. Plain fetch, no library.
import { spawn, type ChildProcess } from 'node:child_process';
import { freePort, waitFor } from './wait';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export interface ElementRef {
  [ELEMENT_KEY]: string;
}

export function isElementRef(value: unknown): value is ElementRef {
  return typeof value === 'object' && value !== null && ELEMENT_KEY in value;
}

export class WebDriverError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(`${code}: ${message}`);
  }
}

// Special keys of the protocol (the WebDriver key table).
export const Keys = {
  Enter: '\uE007',
  Escape: '\uE00C',
  Tab: '\uE004',
  Backspace: '\uE003',
  Control: '\uE009',
  Shift: '\uE008',
  ArrowDown: '\uE015',
  ArrowRight: '\uE014',
  End: '\uE010',
} as const;

async function request(base: string, method: string, path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? undefined : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let parsed: { value?: unknown } = {};
  try {
    parsed = text ? (JSON.parse(text) as { value?: unknown }) : {};
  } catch {
    throw new WebDriverError('invalid answer', `${method} ${path}: ${response.status} ${text.slice(0, 200)}`);
  }
  const value = parsed.value;
  if (!response.ok) {
    const failure = (value ?? {}) as { error?: string; message?: string };
    throw new WebDriverError(failure.error ?? String(response.status), failure.message ?? text.slice(0, 200));
  }
  return value;
}

// One WebKitWebDriver process. Its environment and working folder are the
// ones the application it starts will have.
export class Driver {
  private constructor(
    private readonly process: ChildProcess,
    readonly base: string,
  ) {}

  static async start(env: NodeJS.ProcessEnv, cwd: string): Promise<Driver> {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env, cwd, stdio: ['ignore', 'inherit', 'inherit'] });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    await waitFor('WebKitWebDriver to listen', async () => {
      try {
        const status = (await request(driver.base, 'GET', '/status')) as { ready?: boolean };
        return status?.ready !== false;
      } catch {
        return false;
      }
    });
    return driver;
  }

  get pid(): number {
    return this.process.pid ?? -1;
  }

  // Starts `binary` with `args` and opens a session on its window.
  async newSession(binary: string, args: string[]): Promise<Session> {
    const value = (await request(this.base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    })) as { sessionId: string };
    return new Session(this.base, value.sessionId);
  }

  async stop(): Promise<void> {
    if (this.process.exitCode !== null || this.process.signalCode !== null) return;
    const exited = new Promise<void>((resolve) => this.process.once('exit', () => resolve()));
    this.process.kill('SIGTERM');
    await exited;
  }
}

export class Session {
  constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  private call(method: string, path: string, body?: unknown): Promise<unknown> {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  // Runs a function body in the page; `arguments` holds `args`.
  execute<T = unknown>(script: string, ...args: unknown[]): Promise<T> {
    return this.call('POST', '/execute/sync', { script, args }) as Promise<T>;
  }

  // Runs a function body whose last argument is the callback that ends it.
  executeAsync<T = unknown>(script: string, ...args: unknown[]): Promise<T> {
    return this.call('POST', '/execute/async', { script, args }) as Promise<T>;
  }

  async find(css: string): Promise<ElementRef> {
    return (await this.call('POST', '/element', { using: 'css selector', value: css })) as ElementRef;
  }

  async click(element: ElementRef): Promise<void> {
    await this.call('POST', `/element/${element[ELEMENT_KEY]}/click`, {});
  }

  // Types into the element as the keyboard would (special keys from Keys).
  async sendKeys(element: ElementRef, text: string): Promise<void> {
    await this.call('POST', `/element/${element[ELEMENT_KEY]}/value`, { text });
  }

  async clear(element: ElementRef): Promise<void> {
    await this.call('POST', `/element/${element[ELEMENT_KEY]}/clear`, {});
  }

  // Presses a chord on whatever has the focus: modifiers held, keys in order.
  async pressKeys(modifiers: string[], keys: string[]): Promise<void> {
    const down = modifiers.map((value) => ({ type: 'keyDown', value }));
    const up = [...modifiers].reverse().map((value) => ({ type: 'keyUp', value }));
    const typed = keys.flatMap((value) => [
      { type: 'keyDown', value },
      { type: 'keyUp', value },
    ]);
    await this.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...typed, ...up] }] });
    await this.call('DELETE', '/actions');
  }

  // Presses the mouse at one point of the element and releases it at
  // another (offsets from the element's centre, in CSS pixels).
  async drag(element: ElementRef, from: { x: number; y: number }, to: { x: number; y: number }): Promise<void> {
    const move = (p: { x: number; y: number }) => ({ type: 'pointerMove', duration: 0, origin: element, x: Math.round(p.x), y: Math.round(p.y) });
    const middle = { x: (from.x + to.x) / 2, y: (from.y + to.y) / 2 };
    await this.call('POST', '/actions', {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [move(from), { type: 'pointerDown', button: 0 }, move(middle), move(to), { type: 'pointerUp', button: 0 }],
        },
      ],
    });
    await this.call('DELETE', '/actions');
  }

  // Presses and releases the secondary button at the element's centre.
  async contextClick(element: ElementRef): Promise<void> {
    await this.call('POST', '/actions', {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', duration: 0, origin: element, x: 0, y: 0 }, { type: 'pointerDown', button: 2 }, { type: 'pointerUp', button: 2 }],
        },
      ],
    });
    await this.call('DELETE', '/actions');
  }

  // Types on whatever has the focus, key by key.
  async typeKeys(text: string): Promise<void> {
    const actions = [...text].flatMap((value) => [
      { type: 'keyDown', value },
      { type: 'keyUp', value },
    ]);
    await this.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.call('DELETE', '/actions');
  }

  // The open user prompt's text; fails when none is open.
  async alertText(): Promise<string> {
    return (await this.call('GET', '/alert/text')) as string;
  }

  async dismissAlert(): Promise<void> {
    await this.call('POST', '/alert/dismiss', {});
  }

  async screenshot(): Promise<Buffer> {
    const data = (await this.call('GET', '/screenshot')) as string;
    return Buffer.from(data, 'base64');
  }

  async delete(): Promise<void> {
    await request(this.base, 'DELETE', `/session/${this.id}`);
  }
}
