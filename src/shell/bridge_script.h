#pragma once
#include <string_view>

namespace quarrow::shell {

// The name under which the page posts its calls, and the global object the page detects the
// desktop host by.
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

// Injected at document start into the window's page. It defines the page's bridge: invoke()
// posts {command, payload, raw} to the native side and turns its envelope back into a
// resolution or a rejection with the error value as sent; closeWindow() closes the window
// without asking the page again.
inline constexpr std::string_view BRIDGE_SCRIPT = R"js((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.quarrow;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const windowChannel = handlers.quarrowWindow;
  const postToWindow = windowChannel ? windowChannel.postMessage.bind(windowChannel) : () => {};
  const invoke = (command, args) => {
    let payload;
    let raw = false;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const view = args instanceof ArrayBuffer ? new Uint8Array(args)
        : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      payload = JSON.stringify(Array.from(view));
      raw = true;
    } else {
      payload = JSON.stringify(args === undefined ? {} : args);
    }
    return post({ command: String(command), payload, raw }).then((envelope) => {
      const answer = JSON.parse(envelope);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  };
  const closeWindow = () => {
    postToWindow('close');
  };
  Object.defineProperty(window, '__QUARROW_BRIDGE__', {
    value: Object.freeze({ invoke, closeWindow }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)js";

}  // namespace quarrow::shell
