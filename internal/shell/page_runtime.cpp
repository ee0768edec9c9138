#include "internal/shell/page_runtime.h"

namespace nuvra::shell {

const char kPageRuntimeScript[] = R"js((() => {
  'use strict';
  if (window.nuvraRuntime) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.external;
  if (!channel || typeof channel.postMessage !== 'function') return;
  const post = channel.postMessage.bind(channel);
  const listeners = new Map();
  const PIECE = 1 << 16; // kMessagePiece
  // A string argument this long crosses as its own text, beside the call's.
  const LONG = 1 << 16;

  const toError = (reason) =>
    reason instanceof Error ? reason : new Error(typeof reason === 'string' ? reason : String(reason));

  // Adds the pieces of a text to `into`: at most 64 K characters each, never
  // between the two halves of a character.
  const cut = (text, into) => {
    for (let at = 0, end; at < text.length; at = end) {
      end = Math.min(at + PIECE, text.length);
      const last = text.charCodeAt(end - 1);
      if (end < text.length && last >= 0xd800 && last < 0xdc00) end--;
      into.push(text.slice(at, end));
    }
    return into;
  };

  // The answer's JSON text in pieces, parsed, with a long member (a
  // document) that crossed apart as its own text, not escaped into the
  // answer: an array of its key and its pieces.
  const answerOf = (answer) => {
    if (!Array.isArray(answer)) return answer;
    const text = [];
    const members = [];
    for (const piece of answer) (typeof piece === 'string' ? text : members).push(piece);
    const value = JSON.parse(text.join(''));
    for (const [key, ...pieces] of members) value[key] = pieces.join('');
    return value;
  };

  const call = (methodId, ...args) => {
    if (!Number.isInteger(methodId) || methodId < 0 || methodId > 0xffffffff) {
      return Promise.reject(new Error('invalid method id: ' + String(methodId)));
    }
    // The call and its answer cross as their JSON text in pieces of at most
    // 64 K: a text crosses as a copy, where an object of many
    // megabytes would be rebuilt on the far side and written out as JSON
    // there, and pieces go through memory that is used again, where one long
    // text would take fresh memory at each step. A long string argument (a
    // document's text) goes as its own pieces after the call's, its place
    // in the call held by "", so it is neither escaped here nor read out of
    // the call's text there.
    let sent;
    try {
      const long = [];
      const list = args.map((arg, i) => {
        if (typeof arg !== 'string' || arg.length < LONG || !arg.isWellFormed?.()) return arg;
        long.push(i);
        return '';
      });
      const text = JSON.stringify({ id: methodId, args: list });
      const pieces = cut(text, [text.length]);
      for (const i of long) pieces.push(cut(args[i], [i, args[i].length]));
      sent = post(pieces);
    } catch (e) {
      return Promise.reject(toError(e));
    }
    return Promise.resolve(sent).then(answerOf, (reason) => {
      throw toError(reason);
    });
  };

  const on = (name, callback) => {
    if (typeof callback !== 'function') throw new TypeError('callback must be a function');
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    const entry = { callback };
    set.add(entry);
    return () => {
      set.delete(entry);
      if (set.size === 0 && listeners.get(name) === set) listeners.delete(name);
    };
  };

  const emit = (name, data) => {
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

  Object.defineProperty(window, 'nuvraRuntime', {
    value: Object.freeze({ call, on, emit }),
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
  if (unsaved && typeof unsaved.postMessage === 'function') {
    let reported = false;
    let scheduled = 0;
    const probe = () => {
      scheduled = 0;
      const e = new Event('nuvra-unsaved-probe', { cancelable: true });
      window.dispatchEvent(e);
      if (e.defaultPrevented === reported) return;
      reported = e.defaultPrevented;
      Promise.resolve(unsaved.postMessage(reported)).catch(() => {});
    };
    const schedule = () => {
      if (!scheduled) scheduled = setTimeout(probe, 300);
    };
    new MutationObserver(schedule).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
    for (const type of ['input', 'keyup', 'pointerup']) window.addEventListener(type, schedule, true);
  }

  // The page's theme (its root element's data-theme), told to the shell at
  // start and on every change, so the window and its menu bar follow it.
  const theme = handlers.theme;
  if (theme && typeof theme.postMessage === 'function') {
    let told = '';
    const tell = () => {
      const now = document.documentElement.getAttribute('data-theme') || '';
      if (!now || now === told) return;
      told = now;
      Promise.resolve(theme.postMessage(now)).catch(() => {});
    };
    new MutationObserver(tell).observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    tell();
  }
})();
)js";

}  // namespace nuvra::shell
