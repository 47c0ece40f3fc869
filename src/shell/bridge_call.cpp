/*
 * Unpacks a call whose text and byte arguments lie in shared memory. The parameters' type is
 * checked first, then the descriptor they name is mapped, and each offset and length is held
 * against the mapped size before a view is formed from it. Byte arguments are views into the
 * mapping, not copies, so the mapping travels with them. A failure at any step gives a message and
 * no partial call.
 */
#include "shell/bridge_call.h"

#include <unistd.h>

#include <cstdint>
#include <utility>

#include "shell/bridge_protocol.h"
#include "shell/descriptor_at.h"

namespace quarrow::shell {
namespace {

constexpr std::string_view CANNOT_READ = "The call could not be read";

std::string cannot_read(std::string_view why) { return std::string(CANNOT_READ) + ": " + std::string(why); }

// Whether [offset, offset + length) lies within `size` bytes, without computing the sum.
bool lies_within(std::uint64_t offset, std::uint64_t length, std::size_t size) {
    // The first test keeps the subtraction from wrapping. With size 100, offset 90 and length 20,
    // only 10 bytes remain, so the range is refused.
    return offset <= size && length <= size - offset;
}

}  // namespace

std::expected<SharedMemoryCall, std::string> take_shared_memory_call(GVariant* parameters, GUnixFDList* descriptors) {
    if (parameters == nullptr || descriptors == nullptr ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(CALL_PARAMETERS))) {
        return std::unexpected(std::string(CANNOT_READ) + ".");
    }
    const char* command = nullptr;
    gint32 index = 0;
    guint64 text_length = 0;
    GVariantIter* parts = nullptr;
    // The "h" value is an index into the descriptor list, not a descriptor. "&s" borrows the
    // string from the variant, whereas the iterator is allocated here and has to be freed on every
    // return path, which free_parts does.
    g_variant_get(parameters, "(&shta(stt))", &command, &index, &text_length, &parts);
    struct IterFree {
        GVariantIter* parts;
        ~IterFree() { g_variant_iter_free(parts); }
    } free_parts{parts};

    auto fd = descriptor_at(descriptors, index);
    if (!fd) return std::unexpected(cannot_read(fd.error()));
    // The descriptor is closed before the result is examined, so a failed mapping does not leak
    // it.
    auto mapping = platform::SealedMapping::map(*fd, CALL_PADDING);
    ::close(*fd);
    if (!mapping) return std::unexpected(cannot_read(mapping.error().message()));
    const std::size_t size = (*mapping)->bytes().size();
    // The padding must follow the text inside the mapping, for the reader that reads past its end.
    if (!lies_within(text_length, CALL_PADDING, size))
        return std::unexpected(cannot_read("its text runs past its shared memory"));

    SharedMemoryCall call{command, *mapping, (*mapping)->text(0, static_cast<std::size_t>(text_length)), {}};
    const char* key = nullptr;
    guint64 offset = 0;
    guint64 length = 0;
    while (g_variant_iter_next(parts, "(&stt)", &key, &offset, &length)) {
        if (!lies_within(offset, length, size)) return std::unexpected(cannot_read("a byte argument lies outside it"));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>((*mapping)->bytes().data()) + offset;
        call.attached.push_back({key, std::span(bytes, static_cast<std::size_t>(length)), *mapping});
    }
    return call;
}

}  // namespace quarrow::shell
