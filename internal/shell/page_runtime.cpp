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
  const PIECE = 1 << 20; // kMessagePiece

  const toError = (reason) =>
    reason instanceof Error ? reason : new Error(typeof reason === 'string' ? reason : String(reason));

  // Long texts cross through the application's scheme as one copy of their
  // bytes: a call is posted there first and sent as its token; a long
  // reply comes back as a token, read once.
  const LONG = 1 << 18; // kLongMessage
  const BRIDGE = location.origin === 'nuvra://app' ? 'nuvra://app/.bridge/' : null;
  const readReply = async (token) => {
    const response = await fetch(BRIDGE + 'reply/' + token, { cache: 'no-store' });
    if (!response.ok) throw new Error('reply lost: ' + response.status);
    return JSON.parse(await response.text());
  };
  const postLong = async (text) => {
    const response = await fetch(BRIDGE + 'call', { method: 'POST', body: text, cache: 'no-store' });
    const token = await response.text();
    if (!response.ok) throw new Error(token.trim() || 'call refused: ' + response.status);
    return token;
  };

  // Replies and events reach the page in the order the shell sends them.
  // While a long reply is being read, what arrives after it waits, and each
  // waiting delivery runs in a task of its own, so whatever the page does
  // with one answer runs before the next delivery, as without the wait.
  const backlog = [];
  let reading = false;
  const tick = new MessageChannel();
  const runBacklog = () => {
    const step = backlog.shift();
    if (!step) {
      reading = false;
      return;
    }
    Promise.resolve(step()).then(() => tick.port2.postMessage(0));
  };
  tick.port1.onmessage = runBacklog;
  const deliver = (step, reads) => {
    if (reading) {
      backlog.push(step);
    } else if (reads) {
      reading = true;
      Promise.resolve(step()).then(() => tick.port2.postMessage(0));
    } else {
      step();
    }
  };

  // Posts are sent in the order of the calls, a long one's text first:
  // while one is on its way, later calls wait until it has been sent.
  let posting = null;
  const send = (text) => {
    if (!BRIDGE || (text.length < LONG && !posting)) return post(piecesOf(text));
    const previous = posting;
    let markPosted;
    const posted = new Promise((resolve) => (markPosted = resolve));
    posting = posted;
    posted.then(() => {
      if (posting === posted) posting = null;
    });
    return (async () => {
      try {
        if (previous) await previous;
        return post(text.length < LONG ? piecesOf(text) : await postLong(text));
      } finally {
        markPosted();
      }
    })();
  };

  const piecesOf = (text) => {
    const pieces = [text.length];
    for (let at = 0, end; at < text.length; at = end) {
      end = Math.min(at + PIECE, text.length);
      // Never between the two halves of a character.
      const last = text.charCodeAt(end - 1);
      if (end < text.length && last >= 0xd800 && last < 0xdc00) end--;
      pieces.push(text.slice(at, end));
    }
    return pieces;
  };

  const call = (methodId, ...args) => {
    if (!Number.isInteger(methodId) || methodId < 0 || methodId > 0xffffffff) {
      return Promise.reject(new Error('invalid method id: ' + String(methodId)));
    }
    // The call and its answer cross as their JSON text in pieces of at most
    // a megabyte (or, when long, through the scheme): a text crosses as a
    // copy, where an object of many megabytes would be rebuilt on the far
    // side and written out as JSON there, and pieces go through memory that
    // is used again, where one long text would take fresh memory at each
    // step.
    let sent;
    try {
      sent = send(JSON.stringify({ id: methodId, args }));
    } catch (e) {
      return Promise.reject(toError(e));
    }
    return new Promise((resolve, reject) => {
      Promise.resolve(sent).then(
        (answer) => {
          if (typeof answer === 'string') {
            deliver(() => readReply(answer).then(resolve, (e) => reject(toError(e))), true);
            return;
          }
          deliver(() => {
            try {
              resolve(Array.isArray(answer) ? JSON.parse(answer.join('')) : answer);
            } catch (e) {
              reject(toError(e));
            }
          });
        },
        (reason) => deliver(() => reject(toError(reason))),
      );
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

  const emit = (name, data) => deliver(() => emitNow(name, data));
  const emitNow = (name, data) => {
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
})();
)js";

}  // namespace nuvra::shell
