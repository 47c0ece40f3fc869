#pragma once
#include <string>
#include <string_view>

namespace quarrow::shell {

// The name under which the page posts its calls over script messages, when the program is built
// to carry them that way rather than through its web-process extension.
inline constexpr const char* BRIDGE_HANDLER_NAME = "quarrow";

// The name under which the page tells the window to close, and the one message it takes. It has
// no reply: the window is gone once it is taken.
inline constexpr const char* WINDOW_HANDLER_NAME = "quarrowWindow";
inline constexpr std::string_view WINDOW_CLOSE_MESSAGE = "close";

// Dispatched on the page's window when the user asks the window to close; a page with unsaved
// work cancels it to keep the window open, and closes it later through closeWindow(). The
// evaluation answers whether the event was not cancelled.
inline constexpr const char* CLOSE_REQUEST_SCRIPT =
    "window.dispatchEvent(new Event('quarrow-close-request', { cancelable: true }))";

// The page's bridge, given a `send(command, payload, parts)` that carries one call and resolves to
// the reply envelope's text ({"ok":true,"value":…} or {"ok":false,"error":…}), a `tell(busy,
// unsaved, held)` that carries the page's report (a label or null, and two arrays of strings), and the
// `windowChannel` for the word to close (when there is one): `payload` is the
// argument record's JSON text without its byte arguments, `parts` each byte argument as
// [key, Uint8Array]. invoke() takes a record and resolves to the reply's value, or rejects with
// the error value as sent; closeWindow() closes the window without asking the page again;
// report(busy, unsaved, held) tells the window the page's busy label (null when idle) and what it
// holds that no file does, as paragraphs and as facts ([kind, name, detail] each, carried flat),
// which the window says for the page when the page can no longer answer.
inline constexpr std::string_view BRIDGE_DEFINITION = R"js(
  const bytesOf = (value) => {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    return null;
  };
  const partsOf = (parts) => (parts || []).map(([key, value]) => {
    const bytes = bytesOf(value);
    if (!bytes) throw new TypeError('a byte argument must be an ArrayBuffer or a typed array');
    return [String(key), bytes];
  });
  const bridgeSend = (command, payload, parts) => {
    try {
      return send(String(command), String(payload), partsOf(parts));
    } catch (failure) {
      return Promise.reject(failure);
    }
  };
  const invoke = (command, args) => {
    const record = {};
    const parts = [];
    for (const [key, value] of Object.entries(args === undefined ? {} : args)) {
      const bytes = bytesOf(value);
      if (bytes) parts.push([key, bytes]);
      else record[key] = value;
    }
    return bridgeSend(command, JSON.stringify(record), parts).then((envelope) => {
      const answer = JSON.parse(envelope);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  };
  const closeWindow = () => {
    if (windowChannel) windowChannel.postMessage('close');
  };
  const report = (busy, unsaved, held) => {
    tell(
      busy === null || busy === undefined ? null : String(busy),
      Array.from(unsaved || [], String),
      Array.from(held || [], (fact) => Array.from(fact, String)).filter((fact) => fact.length === 3).flat(),
    );
  };
  Object.defineProperty(window, '__QUARROW_BRIDGE__', {
    value: Object.freeze({ send: bridgeSend, invoke, closeWindow, report }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
)js";

// Injected at document start when calls go over script messages: each call posts
// {command, payload} and the reply is the envelope's text. Byte arguments travel within the text
// as arrays of numbers, the only form a script message carries them in.
inline std::string script_message_bridge() {
    std::string script = R"js((() => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quarrow;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const send = (command, payload, parts) => {
    let text = payload;
    if (parts.length > 0) {
      const end = text.lastIndexOf('}');
      const members = parts.map(([key, bytes]) => JSON.stringify(key) + ':' + JSON.stringify(Array.from(bytes)));
      const inner = text.slice(text.indexOf('{') + 1, end).trim();
      text = '{' + (inner ? [inner, ...members] : members).join(',') + '}';
    }
    return post({ command, payload: text });
  };
  const windowChannel = window.webkit.messageHandlers.quarrowWindow;
  const tell = (busy, unsaved, held) => {
    if (windowChannel) windowChannel.postMessage({ report: true, busy, unsaved, held });
  };)js";
    script += BRIDGE_DEFINITION;
    script += "})();\n";
    return script;
}

// Evaluated by the web-process extension in each of the program's own frames: a function that
// takes the extension's native post(command, payload, keys, buffers, done) and tell(busy, unsaved, held)
// and defines the bridge over them; done(envelope) answers a call, done(null, reason) fails it.
inline std::string shared_memory_bridge() {
    std::string script = R"js(((post, tell) => {
  'use strict';
  const windowChannel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quarrowWindow;
  const send = (command, payload, parts) => new Promise((resolve, reject) => {
    // A view on part of a buffer is copied, so that the extension reads exactly its bytes.
    const buffers = parts.map(([, bytes]) =>
      bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes : bytes.slice());
    post(command, payload, parts.map(([key]) => key), buffers, (envelope, reason) => {
      if (typeof envelope === 'string') resolve(envelope);
      else reject(String(reason));
    });
  });)js";
    script += BRIDGE_DEFINITION;
    script += "})";
    return script;
}

}  // namespace quarrow::shell
