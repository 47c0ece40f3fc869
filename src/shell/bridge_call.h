#pragma once
// The program's reading of one call that the web-process extension hands over in sealed shared
// memory. The web process renders whatever the page loads, so nothing it states is trusted: every
// length, offset and descriptor index is checked against what is really there before any byte is
// read, with no sum that can wrap.

#include <gio/gunixfdlist.h>
#include <glib.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/invoke_request.h"
#include "platform/sealed_memory.h"

namespace quarrow::shell {

struct SharedMemoryCall {
    std::string command;
    std::shared_ptr<const platform::SealedMapping> mapping;
    std::string_view text;  // the payload's UTF-8 at the mapping's start; CALL_PADDING mapped bytes follow it
    std::vector<commands::AttachedBytes> attached;
};

// The call's command, payload text and byte arguments, each lying within the mapping; or the
// reason the call cannot be taken, for the page.
std::expected<SharedMemoryCall, std::string> take_shared_memory_call(GVariant* parameters, GUnixFDList* descriptors);

}  // namespace quarrow::shell
