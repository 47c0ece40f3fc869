#pragma once
// Paths shown as text: a path's bytes that are not UTF-8 become U+FFFD.

#include <string>
#include <string_view>

#include "platform/unicode.h"

namespace quarrow::ledger {

inline std::string path_text(std::string_view bytes) {
    if (platform::is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(bytes, pos);
        platform::append_utf8(out, d.valid ? d.scalar : platform::REPLACEMENT_CHARACTER);
        pos += d.length;
    }
    return out;
}

}  // namespace quarrow::ledger
