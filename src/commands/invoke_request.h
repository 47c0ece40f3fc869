#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/json/json_value.h"

namespace quarrow::commands {

// Where one call's answer goes. The shell implements it; exactly one of the two is called,
// once, from whichever thread finishes the call.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    virtual void send_success(std::string body_json) = 0;  // compact JSON text of the result
    virtual void send_error(std::string error_json) = 0;   // a JSON value: an object or a string
};

// The reply handle of one call: takes one answer, which consumes it. A handle dropped without
// an answer (a task that ended abnormally) still answers, so that no page waits forever.
class ReplyHandle {
public:
    ReplyHandle() = default;
    explicit ReplyHandle(std::unique_ptr<ReplySink> sink) : sink_(std::move(sink)) {}
    ReplyHandle(ReplyHandle&&) noexcept = default;
    ReplyHandle& operator=(ReplyHandle&& other) noexcept;
    ReplyHandle(const ReplyHandle&) = delete;
    ReplyHandle& operator=(const ReplyHandle&) = delete;
    ~ReplyHandle();

    bool pending() const { return sink_ != nullptr; }
    void success(std::string body_json);
    void error_value(std::string error_json);
    // An error value that is a plain text, sent as a JSON string.
    void error_text(std::string_view text);

private:
    std::unique_ptr<ReplySink> sink_;
};

// A payload still as the page sent it, for a command whose generated reader takes its arguments
// straight from the text; the members on `skipped` are read as null.
struct PayloadText {
    std::string text;
    std::span<const std::string_view> skipped;
};

// The payload of a call: a JSON value holding the named arguments, raw bytes (which no command of
// this program accepts), or the text of the named arguments, not read yet.
using InvokePayload = std::variant<platform::JsonValue, std::vector<std::uint8_t>, PayloadText>;

// One call of the page, owned by whoever handles it; moved, never shared between threads.
struct InvokeRequest {
    std::string command;
    InvokePayload payload;
    ReplyHandle reply;
    std::string window_label;  // the permission context: which window called
};

}  // namespace quarrow::commands
