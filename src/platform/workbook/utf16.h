#pragma once
// UTF-16 code units to UTF-8, for the legacy workbook's strings and the names of its compound
// file. A unit stream may arrive in pieces (a string cut across records), so the decoder carries
// a high surrogate from one piece to the next. A surrogate without its partner becomes U+FFFD.

#include <cstdint>
#include <span>
#include <string>

#include "platform/unicode.h"

namespace quarrow::platform {

class Utf16Decoder {
public:
    void unit(std::uint32_t u, std::string& out) {
        if (high_ != 0) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                append_utf8(out, static_cast<char32_t>(0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00)));
                high_ = 0;
                return;
            }
            append_utf8(out, 0xFFFD);
            high_ = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            high_ = u;
        else
            append_utf8(out, static_cast<char32_t>(u));  // a lone low surrogate appends U+FFFD
    }
    // Ends the stream: a high surrogate still waiting becomes U+FFFD.
    void finish(std::string& out) {
        if (high_ != 0) append_utf8(out, 0xFFFD);
        high_ = 0;
    }

private:
    std::uint32_t high_ = 0;
};

// `count` little-endian units from `bytes` (which must hold them), appended to `out`.
inline void append_utf16le(std::span<const unsigned char> bytes, std::size_t count, std::string& out) {
    Utf16Decoder decoder;
    for (std::size_t i = 0; i < count; ++i)
        decoder.unit(static_cast<std::uint32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)), out);
    decoder.finish(out);
}

}  // namespace quarrow::platform
