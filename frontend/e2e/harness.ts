// What every end-to-end case stands on: a folder of its own (home, XDG
// folders, keyring, cloud data, dialog answers), its own X display and
// session bus, the stand-in cloud service on loopback, an unlocked keyring
// on that bus, and the real application started by WebKitWebDriver with
// --automation. A case may restart the application; its session, settings
// and files stay. Nothing is shared between cases, so test files run side
// by side (see vitest.e2e.config.ts).
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach } from 'vitest';
import { AppWindow } from './app';
import { appBinary, cloudBinary, screenshotFolder, windowBinary } from './paths';
import { Driver } from './webdriver';
import { freePort, waitFor } from './wait';

// The stand-in cloud service of one case.
export class Cloud {
  private constructor(
    private readonly process: ChildProcess,
    readonly url: string,
    readonly dataDir: string,
  ) {}

  static async start(dataDir: string, env: NodeJS.ProcessEnv): Promise<Cloud> {
    const port = await freePort();
    const child = spawn(cloudBinary, ['--data', dataDir, '--port', String(port)], { env, stdio: ['ignore', 'ignore', 'inherit'] });
    const cloud = new Cloud(child, `http://127.0.0.1:${port}`, dataDir);
    await waitFor('the stand-in cloud service to listen', async () => {
      if (child.exitCode !== null) throw new Error(`nuvra-cloud exited with ${child.exitCode}`);
      try {
        await fetch(`${cloud.url}/v1/models`);
        return true;
      } catch {
        return false;
      }
    });
    return cloud;
  }

  // The confirmation link of the newest verification mail sent to `email`.
  async confirmationLink(email: string): Promise<string> {
    const outbox = path.join(this.dataDir, 'outbox');
    return waitFor(`a verification mail to ${email}`, () => {
      if (!existsSync(outbox)) return null;
      const mails = readdirSync(outbox)
        .filter((name) => name.includes('verify'))
        .sort()
        .reverse()
        .map((name) => readFileSync(path.join(outbox, name), 'utf8'))
        .filter((text) => text.startsWith(`To: ${email}\n`));
      const link = mails[0]?.match(/https?:\/\/\S+\/v1\/auth\/email-verification\/confirm\?token=\S+/);
      return link ? link[0] : null;
    });
  }

  // Registers and confirms an account without the interface, for cases
  // that only need someone signed in.
  async createAccount(account: Account): Promise<void> {
    const response = await fetch(`${this.url}/v1/auth/register`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ clientType: 'desktop', email: account.email, password: account.password, displayName: account.displayName, deviceName: 'e2e' }),
    });
    if (!response.ok) throw new Error(`register: ${response.status} ${await response.text()}`);
    const confirmed = await fetch(await this.confirmationLink(account.email));
    if (!confirmed.ok) throw new Error(`confirm: ${confirmed.status}`);
  }

  async stop(): Promise<void> {
    await stopProcess(this.process);
  }
}

export interface Account {
  displayName: string;
  email: string;
  password: string;
}

export function newAccount(tag: string): Account {
  return { displayName: 'Lucía Pérez', email: `lucia.${tag}.${process.pid}@example.com`, password: 'contraseña-segura-2026' };
}

// A child that prints one line when it is ready (on `fd`): that line.
function firstLine(child: ChildProcess, fd: number, what: string): Promise<string> {
  const stream = child.stdio[fd];
  if (!stream) throw new Error(`${what}: no pipe to read`);
  return new Promise((resolve, reject) => {
    let text = '';
    const onData = (chunk: Buffer) => {
      text += chunk.toString('utf8');
      const end = text.indexOf('\n');
      if (end >= 0) {
        stream.off('data', onData);
        child.off('exit', onExit);
        resolve(text.slice(0, end).trim());
      }
    };
    const onExit = (code: number | null) => reject(new Error(`${what} exited with ${code} before it was ready`));
    stream.on('data', onData);
    child.once('exit', onExit);
    child.once('error', reject);
  });
}

// A service of the case's own that prints one line when it is ready (on
// `fd`): the process and that line; stopped again if it never gets there.
async function startService(command: string, args: string[], fd: number, env: NodeJS.ProcessEnv): Promise<{ process: ChildProcess; line: string }> {
  const stdio: ('ignore' | 'pipe')[] = ['ignore', 'ignore', 'ignore'];
  stdio[fd] = 'pipe';
  const child = spawn(command, args, { env, stdio });
  try {
    return { process: child, line: await firstLine(child, fd, command) };
  } catch (failure) {
    await stopProcess(child);
    throw failure;
  }
}

// Gives up on a window that no longer answers, so a failure report never
// hangs on it.
function within<T>(work: Promise<T>, ms = 20_000): Promise<T> {
  return Promise.race([work, new Promise<never>((_, reject) => setTimeout(() => reject(new Error(`the window did not answer within ${ms / 1000} s`)), ms).unref())]);
}

async function stopProcess(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  child.kill('SIGTERM');
  await exited;
}

function gdbus(env: NodeJS.ProcessEnv, args: string[]): string {
  const r = spawnSync('gdbus', ['call', '--session', ...args], { env, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`gdbus ${args.join(' ')}: ${r.stderr}`);
  return r.stdout;
}

function busNameHasOwner(name: string, env: NodeJS.ProcessEnv): boolean {
  const r = spawnSync(
    'gdbus',
    ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', name],
    { env, encoding: 'utf8' },
  );
  return r.status === 0 && r.stdout.includes('true');
}

export interface CaseOptions {
  // Run the application as a single instance on the test's bus, so a second
  // launch hands its command line over.
  singleInstance?: boolean;
  // Variables for the application and the stand-in cloud of this case.
  env?: NodeJS.ProcessEnv;
  // Keep the desktop's animations on (the backgrounds move).
  animations?: boolean;
}

let caseCounter = 0;

// One case: its folders, cloud and keyring, and the application windows it starts.
export class TestCase {
  readonly windows = new Set<AppWindow>();
  private answerCounter = 0;
  private constructor(
    readonly name: string,
    readonly root: string,
    readonly env: NodeJS.ProcessEnv,
    readonly cloud: Cloud,
    private readonly services: ChildProcess[],
    readonly applicationId: string | undefined,
  ) {}

  static async open(name: string, options: CaseOptions = {}): Promise<TestCase> {
    for (const binary of [appBinary, windowBinary, cloudBinary]) {
      if (!existsSync(binary)) throw new Error(`${binary} is missing: build the targets nuvra and nuvra-cloud first`);
    }
    const root = mkdtempSync(path.join(tmpdir(), `nuvra-e2e-${name}-`));
    const dir = (name: string) => {
      const p = path.join(root, name);
      mkdirSync(p, { recursive: true, mode: 0o700 });
      return p;
    };
    const applicationId = options.singleInstance ? `com.brivenco.nuvra.e2e${process.pid}n${++caseCounter}` : undefined;
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      HOME: dir('home'),
      XDG_CONFIG_HOME: dir('config'),
      XDG_CACHE_HOME: dir('cache'),
      XDG_DATA_HOME: dir('data'),
      XDG_RUNTIME_DIR: dir('run'),
      ...(process.env.NUVRA_E2E_DMABUF === '1' ? {} : { WEBKIT_DISABLE_DMABUF_RENDERER: '1' }),
      NO_AT_BRIDGE: '1',
      GTK_A11Y: 'none',
      NUVRA_TEST_DIALOG_ANSWERS: dir('answers'),
      // The shell's menus follow the desktop's language: a case names the
      // language it expects, and the runner's own does not leak in.
      LANG: 'C.UTF-8',
      LC_ALL: 'C.UTF-8',
      LANGUAGE: '',
      ...options.env,
    };
    delete env.NUVRA_TEST_APPLICATION_ID;
    if (applicationId) env.NUVRA_TEST_APPLICATION_ID = applicationId;
    dir('files');
    // Still backgrounds (the desktop's reduced motion) unless
    // NUVRA_E2E_ANIMATED=1: the animated one, drawn through software GL on a
    // display without a GPU, takes more than a core of its own.
    if (!options.animations && process.env.NUVRA_E2E_ANIMATED !== '1') {
      mkdirSync(path.join(env.XDG_CONFIG_HOME as string, 'gtk-3.0'), { recursive: true });
      writeFileSync(path.join(env.XDG_CONFIG_HOME as string, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-enable-animations=0\n');
    }
    // Started in order, stopped in reverse; a failure halfway stops what runs.
    const services: ChildProcess[] = [];
    try {
      // A display and a session bus of the case's own: windows of cases run
      // side by side never share focus or stacking, and its keyring,
      // single-instance names and menus are seen by nobody else.
      const display = await startService('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'], 3, env);
      services.push(display.process);
      env.DISPLAY = `:${display.line}`;
      delete env.WAYLAND_DISPLAY;
      const bus = await startService('dbus-daemon', ['--session', '--nofork', '--nosyslog', '--print-address=1'], 1, env);
      services.push(bus.process);
      env.DBUS_SESSION_BUS_ADDRESS = bus.line;

      // A fresh keyring for this case, unlocked, on the case's bus; it keeps
      // the signed-in session across restarts of the application.
      const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
      services.push(keyring);
      keyring.stdin?.end('e2e-keyring');
      await waitFor('the keyring on the session bus', () => {
        if (keyring.exitCode !== null) throw new Error(`gnome-keyring-daemon exited with ${keyring.exitCode}`);
        return busNameHasOwner('org.freedesktop.secrets', env);
      });

      const cloud = await Cloud.start(dir('cloud'), env);
      env.NUVRA_PLATFORM_API_URL = cloud.url;
      // Nothing reaches beyond this machine, not even the update check.
      env.NUVRA_UPDATE_URL = `${cloud.url}/v1/desktop/updates/latest`;
      return new TestCase(name, root, env, cloud, services, applicationId);
    } catch (failure) {
      for (const child of services.reverse()) await stopProcess(child);
      rmSync(root, { recursive: true, force: true });
      throw failure;
    }
  }

  // Starts the application with an account that exists and is confirmed,
  // signs in through the sign-in screen and waits for home.
  async launchSignedIn(tag = this.name): Promise<AppWindow> {
    const account = newAccount(tag);
    await this.cloud.createAccount(account);
    const app = await this.launch();
    await app.fill('input[name="email"]', account.email);
    await app.fill('input[name="password"]', account.password);
    await app.click('Entrar a Nuvra');
    await app.waitForScreen('home');
    return app;
  }

  // A path inside the case's own folder for files the case writes.
  file(name: string): string {
    return path.join(this.root, 'files', name);
  }

  // Starts the application (another build's, given its program) and waits
  // until its page has loaded.
  async launch(binary = appBinary): Promise<AppWindow> {
    const driver = await Driver.start(this.env, path.join(this.root, 'home'));
    try {
      const session = await driver.newSession(binary, ['--automation']);
      const window = new AppWindow(this, driver, session);
      this.windows.add(window);
      await window.waitForPage();
      return window;
    } catch (failure) {
      await driver.stop();
      throw failure;
    }
  }

  forget(window: AppWindow): void {
    this.windows.delete(window);
  }

  // The answer the next file dialog gets: a path, or 'cancel'.
  answerNextDialog(answer: string): void {
    const folder = this.env.NUVRA_TEST_DIALOG_ANSWERS as string;
    const name = String(++this.answerCounter).padStart(6, '0');
    writeFileSync(path.join(folder, `.${name}`), answer);
    renameSync(path.join(folder, `.${name}`), path.join(folder, name));
  }

  // Answers not taken yet (a dialog the case expected never came).
  pendingAnswers(): string[] {
    return readdirSync(this.env.NUVRA_TEST_DIALOG_ANSWERS as string).filter((name) => !name.startsWith('.'));
  }

  // Launches the program again as a user would from a terminal in `cwd`,
  // with `args`; the running window takes them over. Returns its exit status.
  async secondLaunch(args: string[], cwd: string): Promise<number> {
    if (!this.applicationId) throw new Error('a second launch needs a case opened with singleInstance');
    const child = spawn(appBinary, ['--automation', ...args], { env: this.env, cwd, stdio: ['ignore', 'ignore', 'inherit'] });
    return new Promise((resolve, reject) => {
      child.once('error', reject);
      child.once('exit', (code) => resolve(code ?? 128));
    });
  }

  // The window's menu bar as the application exports it on the bus: every
  // menu's and item's label with its action (none for a menu).
  private menuBar(): { label: string; action: string | undefined }[] {
    const id = this.applicationId;
    if (!id) throw new Error('the menu is reached on the bus: open the case with singleInstance');
    const objectPath = '/' + id.replaceAll('.', '/');
    const groups = `[${Array.from({ length: 32 }, (_, i) => i).join(',')}]`;
    const menus = gdbus(this.env, ['--dest', id, '--object-path', `${objectPath}/menus/menubar`, '--method', 'org.gtk.Menus.Start', groups]);
    gdbus(this.env, ['--dest', id, '--object-path', `${objectPath}/menus/menubar`, '--method', 'org.gtk.Menus.End', groups]);
    return menus
      .split(/(?=\{')/)
      .map((text) => ({ label: text.match(/'label': <'([^']*)'>/)?.[1], action: text.match(/'action': <'app\.([^']+)'>/)?.[1] }))
      .filter((entry): entry is { label: string; action: string | undefined } => entry.label !== undefined);
  }

  menuLabels(): string[] {
    return this.menuBar().map((entry) => entry.label);
  }

  // Chooses the item labelled `label` in the window's menu bar, as a click
  // would, through the menus and actions the application exports on the bus.
  activateMenu(label: string): void {
    const action = this.menuBar().find((entry) => entry.label === label)?.action;
    if (!action) throw new Error(`no menu item labelled ${label}`);
    gdbus(this.env, ['--dest', this.applicationId as string, '--object-path', '/' + (this.applicationId as string).replaceAll('.', '/'), '--method', 'org.gtk.Actions.Activate', action, '[]', '{}']);
  }

  // Waits until no instance holds the case's single-instance id.
  async waitUntilNoInstance(): Promise<void> {
    const id = this.applicationId;
    if (id) await waitFor(`the bus name ${id} to be released`, () => !busNameHasOwner(id, this.env));
  }

  async close(): Promise<void> {
    for (const window of [...this.windows]) await window.quit().catch(() => undefined);
    await this.cloud.stop();
    for (const child of [...this.services].reverse()) await stopProcess(child);
    rmSync(this.root, { recursive: true, force: true });
  }
}

const PAGE_REPORT = `
  const root = document.getElementById('root');
  return {
    url: location.href,
    readyState: document.readyState,
    visibility: document.visibilityState,
    rootChildren: root ? root.childElementCount : -1,
    screen: document.querySelector('[data-screen]')?.getAttribute('data-screen') ?? null,
    text: (document.body?.innerText ?? '').slice(0, 300),
    size: [innerWidth, innerHeight],
    errors: window.__e2eErrors ?? null,
    focus: document.activeElement ? document.activeElement.tagName.toLowerCase() + ' ' + (document.activeElement.getAttribute('aria-label') ?? '') : null,
    trail: window.__e2eTrail ?? null,
  };`;

// Registers the cases a test file opens: on failure each open window is
// photographed into the screenshot folder; afterwards everything is closed.
export function useCases(): (name: string, options?: CaseOptions) => Promise<TestCase> {
  const open: TestCase[] = [];
  afterEach(async (context) => {
    const failed = context.task.result?.state === 'fail';
    for (const c of open.splice(0)) {
      if (failed) {
        mkdirSync(screenshotFolder, { recursive: true });
        let n = 0;
        for (const window of c.windows) {
          const file = path.join(screenshotFolder, `${c.name}-${++n}.png`);
          try {
            // What the page holds tells an emptied page from one that stopped drawing.
            const page = await within(window.session.execute<unknown>(PAGE_REPORT));
            console.error(`page of the failed case: ${JSON.stringify(page)}`);
          } catch (failure) {
            console.error(`no page report of the failed case: ${String(failure)}`);
          }
          try {
            const shot = await within(window.session.screenshot());
            writeFileSync(file, shot);
            console.error(`screenshot of the failed case: ${file}`);
          } catch (failure) {
            // The driver's picture of a page left idle after a failed wait
            // may never come; the display's own picture needs nothing of it.
            console.error(`no screenshot of the failed case: ${String(failure)}`);
            try {
              window.writeScreenPicture(file);
              console.error(`picture of the failed case's screen: ${file}`);
            } catch (again) {
              console.error(`no picture of the failed case's screen: ${String(again)}`);
            }
          }
        }
      }
      await c.close();
    }
  });
  return async (name, options) => {
    const c = await TestCase.open(name, options);
    open.push(c);
    return c;
  };
}
