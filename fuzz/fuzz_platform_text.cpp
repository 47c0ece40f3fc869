// Hostile text through the calendar, timestamp and Unicode readers: nothing may crash or read out of
// bounds, and whatever reads must write back to a text that reads as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/calendar.h"
#include "platform/timestamp.h"
#include "platform/unicode.h"

using namespace quarrow::platform;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Copy into an exactly sized heap block, so any read past the end is seen by the sanitizer.
    char* copy = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    const std::string_view text(copy, size);

    if (const auto t = parse_rfc3339(text)) {
        const std::string written = format_rfc3339(*t);
        check(parse_rfc3339(written) == *t);
        check(parse_rfc3339(format_rfc3339(*t, UtcDesignator::plus_zero)) == *t);
    }
    if (const auto d = parse_iso_date(text)) {
        check(format_iso_date(*d) == text);
    }
    if (const auto d = parse_iso_date_relaxed(text)) {
        check(parse_iso_date(format_iso_date(*d)) == d);
    }
    if (size >= sizeof(double) + 1) {
        double serial;
        std::memcpy(&serial, copy, sizeof serial);
        (void)date_from_serial(serial, (copy[sizeof serial] & 1) != 0);
    }

    const std::string_view trimmed = trim_white_space(text);
    check(trimmed.size() <= text.size());
    check(is_blank(text) == trimmed.empty());
    const std::string lower = to_lower_full(text);
    check(is_valid_utf8(lower) == is_valid_utf8(text));
    (void)equals_ignore_case(text, lower);
    (void)count_scalars(text);
    (void)utf8_prefix(text, 10);
    for (std::size_t end = text.size(); end > 0;) {
        const Utf8Decoded d = decode_utf8_before(text, end);
        check(d.length >= 1 && d.length <= end);
        end -= d.length;
    }

    std::free(copy);
    return 0;
}
