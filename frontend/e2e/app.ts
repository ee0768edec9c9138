// One running application window under WebKitWebDriver, and the few ways a
// test acts on it: find by accessible name or hook, click, type, press keys,
// read, and quit cleanly so that a restart finds what was stored.
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { TestCase } from './harness';
import { windowBinary } from './paths';
import { isElementRef, Keys, WebDriverError, type Driver, type ElementRef, type Session } from './webdriver';
import { waitFor } from './wait';

// Page-side helpers, defined again in every script (scripts share nothing).
const FIND = `
const norm = (s) => (s || '').replace(/\\s+/g, ' ').trim();
const visible = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
const names = (el) => {
  // A card's name is its bold title; its description is only text.
  const out = [el.getAttribute('aria-label'), el.getAttribute('title'), el.textContent, el.querySelector('strong')?.textContent];
  const by = el.getAttribute('aria-labelledby');
  if (by) out.push(by.split(/\\s+/).map((id) => document.getElementById(id)?.textContent || '').join(' '));
  if (el.labels) for (const l of el.labels) out.push(l.textContent);
  return out.map(norm);
};
const byName = (selector, name) =>
  [...document.querySelectorAll(selector)].filter((el) => visible(el) && names(el).includes(name));
`;

// The page's uncaught errors and console errors, kept for the report of a
// failed case (a driven WebKit page has no log the driver can read).
const KEEP_ERRORS = `
if (window.__e2eErrors) return;
const norm = (s) => (s || '').replace(/\\s+/g, ' ').trim();
const kept = (window.__e2eErrors = []);
const keep = (what) => { if (kept.length < 20) kept.push(String(what).slice(0, 2000)); };
addEventListener('error', (e) => keep('error: ' + (e.error?.stack || e.message)));
addEventListener('unhandledrejection', (e) => keep('rejection: ' + (e.reason?.stack || e.reason)));
const original = console.error.bind(console);
console.error = (...args) => { keep('console: ' + args.map((a) => a?.stack || a).join(' ')); original(...args); };
// What the page received last (clicks with where they landed, focus,
// scrolls), for the report of a failed case: a click aimed at a control that
// moved shows here as a click on something else. No keys or values: a
// field may hold a password.
const trail = (window.__e2eTrail = []);
const say = (el) => (el?.tagName ? el.tagName.toLowerCase() + ' "' + (el.getAttribute('aria-label') || norm(el.textContent).slice(0, 40)) + '"' : String(el?.nodeName));
const note = (what) => { trail.push(Math.round(performance.now()) + ' ms ' + what); if (trail.length > 60) trail.shift(); };
addEventListener('click', (e) => note('click at ' + e.clientX + ',' + e.clientY + ' on ' + say(e.target)), true);
addEventListener('focusin', (e) => note('focus ' + say(e.target)), true);
addEventListener('scroll', (e) => note('scroll ' + say(e.target) + ' to ' + Math.round(e.target.scrollTop ?? 0)), true);
`;

const closeWindowScript = path.join(path.dirname(fileURLToPath(import.meta.url)), 'close_window.py');
const screenPictureScript = path.join(path.dirname(fileURLToPath(import.meta.url)), 'screen_picture.py');

const CONTROLS = 'button, [role="button"], [role="tab"], [role="menuitem"], [role="option"], a, input[type="button"], input[type="submit"]';

export class AppWindow {
  constructor(
    readonly testCase: TestCase,
    readonly driver: Driver,
    readonly session: Session,
  ) {}

  async waitForPage(): Promise<void> {
    await this.until('the page to load', `return document.readyState === 'complete' && !!document.querySelector('[data-testid="app-root"]');`);
    await this.session.execute(KEEP_ERRORS);
  }

  // Polls a script (a function body) until it returns something truthy.
  async until<T = unknown>(what: string, script: string, ...args: unknown[]): Promise<T> {
    return waitFor(what, async () => (await this.session.execute<T>(script, ...args)) || null);
  }

  // The first visible element matching `css`.
  async element(css: string): Promise<ElementRef> {
    return this.until<ElementRef>(`an element ${css}`, `return [...document.querySelectorAll(arguments[0])].find((el) => el.getClientRects().length > 0) || null;`, css);
  }

  // A visible control (button, tab, link…) whose accessible name or text is `name`.
  async control(name: string, within = 'body'): Promise<ElementRef> {
    return this.until<ElementRef>(
      `a control named "${name}"`,
      `${FIND} const root = document.querySelector(arguments[2]); if (!root) return null;
       return byName(arguments[0], arguments[1]).find((el) => root.contains(el) && !el.disabled) || null;`,
      CONTROLS,
      name,
      within,
    );
  }

  async hasControl(name: string): Promise<boolean> {
    return this.session.execute<boolean>(`${FIND} return byName(arguments[0], arguments[1]).length > 0;`, CONTROLS, name);
  }

  async click(nameOrElement: string | ElementRef): Promise<void> {
    if (isElementRef(nameOrElement)) await this.session.click(nameOrElement);
    else await clickFound(this.session, () => this.control(nameOrElement));
  }

  async clickCss(css: string): Promise<void> {
    await clickFound(this.session, () => this.element(css));
  }

  // Replaces the value of the field found by `css` with `text`, typed.
  // Types `text` over a field's whole content, as a user selecting it all
  // and typing would, until the field holds just that. (WebDriver's clear
  // leaves the field, and a field that restores its value when left empty
  // would have the text appended to its old value.)
  async fill(css: string, text: string): Promise<void> {
    await waitFor(`the field ${css} to hold ${JSON.stringify(text)}`, async () => {
      const field = await this.element(css);
      const selected = await this.session.execute<boolean>(
        `const f = arguments[0]; if (typeof f.select !== 'function') return false; f.focus(); f.select(); return true;`,
        field,
      );
      if (!selected) await this.session.clear(field);
      await this.session.sendKeys(field, text);
      const value = await this.session.execute<string | null>(`return typeof arguments[0].value === 'string' ? arguments[0].value : null;`, field);
      return value === null || value === text;
    });
  }

  async type(css: string, text: string): Promise<void> {
    await this.session.sendKeys(await this.element(css), text);
  }

  // Presses Ctrl plus `key` where the focus is.
  async pressControl(key: string): Promise<void> {
    await this.session.pressKeys([Keys.Control], [key]);
  }

  async press(key: string): Promise<void> {
    await this.session.pressKeys([], [key]);
  }

  // Waits until a visible heading, paragraph or control shows exactly `text`.
  async waitForText(text: string): Promise<void> {
    await this.until(
      `the text "${text}"`,
      `${FIND} return [...document.querySelectorAll('h1, h2, h3, h4, p, span, strong, button, [role="status"], [role="alert"], label, li, a, [role="tab"]')]
         .some((el) => visible(el) && norm(el.textContent) === arguments[0]);`,
      text,
    );
  }

  async textOf(css: string): Promise<string> {
    return this.session.execute<string>(`const el = document.querySelector(arguments[0]); return el ? el.textContent : '';`, css);
  }

  // The screen the shell shows: home, editor, settings… ('' while signing in).
  async screen(): Promise<string> {
    return this.session.execute<string>(`return document.querySelector('.nuvra-shell[data-screen]')?.getAttribute('data-screen') || '';`);
  }

  async waitForScreen(screen: string): Promise<void> {
    await waitFor(`the ${screen} screen`, async () => (await this.screen()) === screen);
  }

  // The application's process: WebKitWebDriver's child running the binary.
  pid(): number {
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
        const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        if (ppid === this.driver.pid && readlinkSync(`/proc/${entry}/exe`) === windowBinary) return Number(entry);
      } catch {
        // gone meanwhile
      }
    }
    return -1;
  }

  // Real key presses through the X server (xdotool), as a keyboard makes
  // them: they reach whatever holds the focus, never an element chosen for
  // them as the driver's keys do.
  private xdotool(args: string[]): string {
    const r = spawnSync('xdotool', args, { env: this.testCase.env, encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${r.stdout}${r.stderr}`);
    return r.stdout;
  }

  // Gives the window the keyboard (the display has no window manager to do it).
  focusWindow(): void {
    const windows = this.xdotool(['search', '--onlyvisible', '--pid', String(this.pid())]).split('\n').filter(Boolean);
    if (windows.length === 0) throw new Error('no visible window of the application');
    this.xdotool(['windowfocus', '--sync', windows[0]]);
  }

  // Keys by their X names: "Tab", "Return", "ctrl+b".
  realKeys(...keys: string[]): void {
    this.xdotool(['key', '--clearmodifiers', ...keys]);
  }

  realType(text: string): void {
    this.xdotool(['type', '--clearmodifiers', '--delay', '15', text]);
  }

  // Clicks the window's close button, as the window manager would.
  closeWindow(): void {
    const r = spawnSync('/usr/bin/python3', [closeWindowScript, String(this.pid())], { env: this.testCase.env, encoding: 'utf8' });
    if (r.status !== 0 || r.stdout.trim() !== '1') throw new Error(`closing the window: ${r.stdout}${r.stderr}`);
  }

  // Writes what the case's X display shows (the window's menu bar and frame
  // included) to `file` as a PNG, without asking the page.
  writeScreenPicture(file: string): void {
    const r = spawnSync('/usr/bin/python3', [screenPictureScript, file], { env: this.testCase.env, encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`picture of the screen: ${r.stdout}${r.stderr}`);
  }

  // Ends the application as the system would at log-out (SIGTERM: the
  // window closes without asking and storage is written), then the driver.
  async quit(): Promise<void> {
    this.testCase.forget(this);
    const pid = this.pid();
    if (pid > 0) {
      const exited = () => {
        try {
          return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.startsWith('Z') ?? true;
        } catch {
          return true;
        }
      };
      process.kill(pid, 'SIGTERM');
      // A window that stays (a question it asks after a failed step) is
      // killed, so the failure is reported and the next case starts clean.
      await waitFor('the application to exit', exited).catch(async () => {
        process.kill(pid, 'SIGKILL');
        await waitFor('the application to be killed', exited);
      });
    }
    await this.session.delete().catch(() => undefined);
    await this.driver.stop();
    await this.testCase.waitUntilNoInstance();
  }

  // Waits until the application process has ended by itself.
  async waitForExit(): Promise<void> {
    await waitFor('the application to exit', () => this.pid() <= 0);
  }
}

// Clicks what `find` finds. The page may draw the element again between the
// finding and the click (the editor redraws its text when it takes the
// focus): a user would click what is there then, so it is found again.
async function clickFound(session: Session, find: () => Promise<ElementRef>): Promise<void> {
  for (let tries = 1; ; tries++) {
    try {
      await session.click(await find());
      return;
    } catch (e) {
      if (!(e instanceof WebDriverError && e.code === 'stale element reference') || tries === 5) throw e;
    }
  }
}
