// What the window's two processes agree on for the page's calls: the web process's extension
// hands each call over in sealed shared memory, and the program answers the same way.
#pragma once
#include <cstddef>
#include <string_view>

namespace quarrow::shell {

// Only pages of this origin are the program's own: only they get the bridge, and only their
// calls are answered.
inline constexpr std::string_view OWN_ORIGIN = "quarrow://localhost";

inline bool is_own_origin(std::string_view uri) {
    return uri == OWN_ORIGIN ||
           (uri.starts_with(OWN_ORIGIN) && uri.size() > OWN_ORIGIN.size() && uri[OWN_ORIGIN.size()] == '/');
}

// One call: the command's name, the shared memory (an index into the message's descriptors), the
// length of the payload's UTF-8 text at its start, and each byte argument as its key, offset and
// length. CALL_PADDING zero bytes follow the text, so that the command's reader may read a little
// past its end where it lies.
inline constexpr const char* CALL_MESSAGE = "quarrow-call";
inline constexpr const char* CALL_PARAMETERS = "(shta(stt))";
inline constexpr std::size_t CALL_PADDING = 64;

// Every answer, on either transport, is this envelope around the command's success value or error
// value; the page tells the two apart by "ok".
inline constexpr std::string_view ENVELOPE_SUCCESS = "{\"ok\":true,\"value\":";
inline constexpr std::string_view ENVELOPE_ERROR = "{\"ok\":false,\"error\":";
inline constexpr std::string_view ENVELOPE_END = "}";

// The answer: the shared memory holding the reply envelope's UTF-8 text, and its length.
inline constexpr const char* REPLY_MESSAGE = "quarrow-reply";
inline constexpr const char* REPLY_PARAMETERS = "(ht)";

// The program could not take the call or answer it (a malformed call, memory not to be had): the
// reason as text. The page's promise is rejected with it.
inline constexpr const char* FAILED_MESSAGE = "quarrow-failed";
inline constexpr const char* FAILED_PARAMETERS = "(s)";

// The page's word of itself: its busy label (none when idle), what it holds that no file does, a
// paragraph each, and the same as facts, three texts each (kind, name, detail). It has no answer. It goes beside the
// calls rather than as a script message, whose round trip to the window holds the page's global object: JavaScriptCore
// hastens its full collection only when the last holder lets that go, so each report moved the moment at which the
// gigabytes a step had carried were given back.
inline constexpr const char* REPORT_MESSAGE = "quarrow-report";
inline constexpr const char* REPORT_PARAMETERS = "(msasas)";

// The program asks the page's process whether it still answers; it answers on the thread that runs
// the page's script, with its process id. A page that does not answer is stuck, however alive.
inline constexpr const char* PING_MESSAGE = "quarrow-ping";
inline constexpr const char* PONG_MESSAGE = "quarrow-pong";
inline constexpr const char* PONG_PARAMETERS = "(x)";

}  // namespace quarrow::shell
