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

// A call's payload text: a string of its own, or a view of the shared memory the page's text
// came in, read where it lies rather than copied again.
class PayloadBuffer {
public:
    PayloadBuffer() = default;
    PayloadBuffer(std::string text) : owned_(std::move(text)) {}
    PayloadBuffer(const char* text) : owned_(text) {}
    // `readable`: bytes that may be read from text.data(), at least text.size() (the SIMD reader
    // reads a little past a text's end); `holder` keeps the memory.
    PayloadBuffer(std::shared_ptr<const void> holder, std::string_view text, std::size_t readable)
        : holder_(std::move(holder)), shared_(text), readable_(readable) {}

    std::string_view view() const { return holder_ ? shared_ : std::string_view(owned_); }
    std::size_t readable() const { return holder_ ? readable_ : owned_.capacity(); }
    // The text as a string of its own, for a reader that changes it in place; shared memory is
    // copied once.
    std::string& own();

private:
    std::string owned_;
    std::shared_ptr<const void> holder_;
    std::string_view shared_;
    std::size_t readable_ = 0;
};

// A byte argument sent apart from the payload's text, under its argument's key.
struct AttachedBytes {
    std::string key;
    std::span<const std::uint8_t> bytes;
    std::shared_ptr<const void> holder;  // keeps the bytes' memory
};

// A payload still as the page sent it, for a command whose generated reader takes its arguments
// straight from the text; the members on `skipped` are read as null.
struct PayloadText {
    PayloadBuffer text;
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
    // Byte arguments sent apart from the payload; each stands for its key in the payload.
    std::vector<AttachedBytes> attached = {};
};

}  // namespace quarrow::commands
