#include "shell/descriptor_at.h"

#include <utility>

namespace quarrow::shell {

std::expected<int, std::string> descriptor_at(GUnixFDList* descriptors, gint32 index) {
    // An index past the list would only raise a GLib warning and give -1 with no reason at all.
    if (index < 0 || index >= g_unix_fd_list_get_length(descriptors))
        return std::unexpected(std::string("its shared memory is not among the descriptors it came with"));
    GError* error = nullptr;
    const int fd = g_unix_fd_list_get(descriptors, index, &error);
    if (fd >= 0) return fd;
    std::string reason = "its shared memory cannot be used: ";
    reason += error != nullptr ? error->message : "no descriptor";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(std::move(reason));
}

}  // namespace quarrow::shell
