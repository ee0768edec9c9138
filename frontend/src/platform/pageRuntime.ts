// The page runtime: the script the shell injects into its pages at document
// start (built on its own by vite.runtime.config.ts from pageRuntimeEntry.ts
// and embedded in the program). It installs window.nuvraRuntime:
//   call(methodId, ...args) -> Promise: resolves with the method's JSON
//     result (undefined when it answers nothing), rejects with an Error
//     whose message is the backend's failure text and whose `code`, when
//     the backend gives one, says what went wrong (the shell rejects with
//     the JSON text of {error, code}).
//   on(name, callback) -> function that ends the subscription; the
//     callback gets the event's one data value.
//   emit(name, data): how the shell, evaluating script on its main loop,
//     hands an event to the subscribers.
// Calls travel through window.webkit.messageHandlers.external as the JSON
// text of {id, args}: an array of the text's length and its pieces of at
// most PIECE characters, then for each string argument of at least LONG
// characters, held in the text as "", an array of its index, its length
// and its own pieces. Results come back as an array of pieces of their
// JSON text, then for each member of the result that holds a long text (a
// document's JSON, a note), written as "" in the result's text, an array of
// its key and its pieces.

export interface PageRuntime {
  call(methodId: number, ...args: unknown[]): Promise<unknown>;
  on(name: string, callback: (data: unknown) => void): () => void;
}

export interface InstalledRuntime extends PageRuntime {
  emit(name: string, data: unknown): void;
}

interface MessageHandler {
  postMessage(message: unknown): unknown;
}

export interface ShellWindow {
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  nuvraRuntime?: PageRuntime;
}

// The bridge's kPieceBytes (internal/bridge/long_text.h), checked by a test
// on each side. A message of strings this short crosses in a time that grows
// with its size; one holding a string of a megabyte took a fixed 5-10 ms more.
export const PIECE = 1 << 16;
// A string argument this long crosses as its own text, beside the call's.
export const LONG = 1 << 16;

type Piece = string | number;

const toError = (reason: unknown): Error =>
  reason instanceof Error ? reason : new Error(typeof reason === 'string' ? reason : String(reason));

export interface CallError extends Error {
  code?: string;
}

// The Error a failed call rejects with: the shell's {error, code} read back,
// anything else as it came.
export function callFailure(reason: unknown): CallError {
  const text = reason instanceof Error ? reason.message : typeof reason === 'string' ? reason : '';
  if (text.startsWith('{')) {
    let failure: { error?: unknown; code?: unknown } | undefined;
    try {
      failure = JSON.parse(text) as typeof failure;
    } catch {
      failure = undefined;
    }
    if (failure && typeof failure.error === 'string') {
      const error: CallError = new Error(failure.error);
      if (typeof failure.code === 'string' && failure.code) error.code = failure.code;
      return error;
    }
  }
  return toError(reason);
}

const postable = (handler: MessageHandler | undefined): handler is MessageHandler =>
  !!handler && typeof handler.postMessage === 'function';

// Adds the pieces of a text to `into`: at most PIECE characters each, never
// between the two halves of a character.
export function cutPieces(text: string, into: Piece[]): Piece[] {
  for (let at = 0, end = 0; at < text.length; at = end) {
    end = Math.min(at + PIECE, text.length);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last < 0xdc00) end--;
    into.push(text.slice(at, end));
  }
  return into;
}

// The answer's JSON text in pieces, parsed, with a long member (a document)
// that crossed apart as its own text, not escaped into the answer: an array
// of its key and its pieces.
export function answerOf(answer: unknown): unknown {
  if (!Array.isArray(answer)) return answer;
  const text: string[] = [];
  const members: string[][] = [];
  for (const piece of answer as unknown[]) {
    if (typeof piece === 'string') text.push(piece);
    else members.push(piece as string[]);
  }
  const value = JSON.parse(text.join('')) as Record<string, unknown>;
  for (const [key, ...pieces] of members) value[key] = pieces.join('');
  return value;
}

// The message for a call: its JSON text in pieces, then each long string
// argument's own pieces, its place in the call held by "".
export function callMessage(methodId: number, args: unknown[]): (Piece | Piece[])[] {
  const long: number[] = [];
  const list = args.map((arg, i) => {
    if (typeof arg !== 'string' || arg.length < LONG || !(arg as { isWellFormed?: () => boolean }).isWellFormed?.())
      return arg;
    long.push(i);
    return '';
  });
  const text = JSON.stringify({ id: methodId, args: list });
  const pieces: (Piece | Piece[])[] = cutPieces(text, [text.length]);
  for (const i of long) pieces.push(cutPieces(args[i] as string, [i, (args[i] as string).length]));
  return pieces;
}

export function installPageRuntime(win: Window & ShellWindow): void {
  if (win.nuvraRuntime) return;
  const handlers = win.webkit?.messageHandlers;
  const channel = handlers?.external;
  if (!handlers || !postable(channel)) return;
  const post = channel.postMessage.bind(channel);
  const listeners = new Map<string, Set<{ callback: (data: unknown) => void }>>();

  const call = (methodId: number, ...args: unknown[]): Promise<unknown> => {
    if (!Number.isInteger(methodId) || methodId < 0 || methodId > 0xffffffff) {
      return Promise.reject(new Error('invalid method id: ' + String(methodId)));
    }
    // The call and its answer cross as their JSON text in pieces: a text
    // crosses as a copy, where an object of many megabytes would be rebuilt
    // on the far side and written out as JSON there, and pieces go through
    // memory that is used again, where one long text would take fresh
    // memory at each step. A long string argument (a document's text) goes
    // as its own pieces, so it is neither escaped here nor read out of the
    // call's text there.
    let sent: unknown;
    try {
      sent = post(callMessage(methodId, args));
    } catch (e) {
      return Promise.reject(toError(e));
    }
    return Promise.resolve(sent).then(answerOf, (reason: unknown) => {
      throw callFailure(reason);
    });
  };

  const on = (name: string, callback: (data: unknown) => void): (() => void) => {
    if (typeof callback !== 'function') throw new TypeError('callback must be a function');
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    const entry = { callback };
    const own = set;
    own.add(entry);
    return () => {
      own.delete(entry);
      if (own.size === 0 && listeners.get(name) === own) listeners.delete(name);
    };
  };

  const emit = (name: string, data: unknown): void => {
    const set = listeners.get(name);
    if (!set) return;
    for (const entry of Array.from(set)) {
      try {
        entry.callback(data);
      } catch (e) {
        console.error('event ' + name + ':', e);
      }
    }
  };

  const runtime: InstalledRuntime = Object.freeze({ call, on, emit });
  Object.defineProperty(win, 'nuvraRuntime', {
    value: runtime,
    writable: false,
    configurable: false,
    enumerable: false,
  });

  // Unsaved work, as the page's own probe event tells it (answered like the
  // before-unload question the shell asks before closing), reported whenever
  // it changes, so the desktop waits before logging out. Probed a little
  // after the page changes or the user acts, once for a burst. Never a real
  // before-unload event: libraries end their editing on it (a diagram label
  // being typed was cut to its first letter).
  const unsaved = handlers.unsaved;
  if (postable(unsaved)) {
    let reported = false;
    let scheduled: ReturnType<typeof setTimeout> | 0 = 0;
    const probe = () => {
      scheduled = 0;
      const e = new Event('nuvra-unsaved-probe', { cancelable: true });
      win.dispatchEvent(e);
      if (e.defaultPrevented === reported) return;
      reported = e.defaultPrevented;
      Promise.resolve(unsaved.postMessage(reported)).catch(() => {});
    };
    const schedule = () => {
      if (!scheduled) scheduled = setTimeout(probe, 300);
    };
    new MutationObserver(schedule).observe(win.document, {
      subtree: true,
      childList: true,
      characterData: true,
      attributes: true,
    });
    for (const type of ['input', 'keyup', 'pointerup']) win.addEventListener(type, schedule, true);
  }

  // The page's theme (its root element's data-theme), told to the shell at
  // start and on every change, so the window and its menu bar follow it.
  const theme = handlers.theme;
  if (postable(theme)) {
    let told = '';
    const tell = () => {
      const now = win.document.documentElement.getAttribute('data-theme') || '';
      if (!now || now === told) return;
      told = now;
      Promise.resolve(theme.postMessage(now)).catch(() => {});
    };
    new MutationObserver(tell).observe(win.document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    tell();
  }
}
