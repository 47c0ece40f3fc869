/*
 * Takes the sink out of the handle before sending, so one handle answers at most once and later
 * answers do nothing.
 */
#include "commands/invoke_request.h"

#include "platform/json/json_write.h"

namespace quarrow::commands {

std::string& PayloadBuffer::own() {
    if (holder_) {
        // The copy comes before the holder's release, since shared_ points into the memory the
        // holder keeps alive.
        owned_.assign(shared_);
        holder_.reset();
        shared_ = {};
        readable_ = 0;
    }
    return owned_;
}

ReplyHandle& ReplyHandle::operator=(ReplyHandle&& other) noexcept {
    if (this != &other) {
        // A call still waiting on this handle is answered before its sink is replaced.
        if (sink_) error_text("The command ended without an answer.");
        sink_ = std::move(other.sink_);
    }
    return *this;
}

ReplyHandle::~ReplyHandle() {
    if (sink_) error_text("The command ended without an answer.");
}

void ReplyHandle::success(std::string body_json) {
    if (auto sink = std::move(sink_)) sink->send_success(std::move(body_json));
}

void ReplyHandle::error_value(std::string error_json) {
    if (auto sink = std::move(sink_)) sink->send_error(std::move(error_json));
}

void ReplyHandle::error_text(std::string_view text) {
    std::string json;
    platform::append_json_string(json, text);
    error_value(std::move(json));
}

}  // namespace quarrow::commands
