#pragma once
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/calendar.h"

namespace quarrow::platform {

// An instant in UTC to the nanosecond, within the years 0000 to 9999 (UTC). A leap second is held as
// second 59 of its minute with 1'000'000'000 or more nanoseconds, so it orders after every other
// instant of that second and before the next minute, and is written back as second 60.
class Timestamp {
public:
    // 1970-01-01T00:00:00Z.
    constexpr Timestamp() noexcept = default;

    // None when the instant lies outside the years 0000 to 9999, or when `nanos` is 1e9 or more
    // and the second is not the 59th of its minute (only a leap second has such nanoseconds);
    // `nanos` must stay below 2e9.
    static std::optional<Timestamp> from_unix(std::int64_t seconds, std::uint32_t nanos) noexcept;

    // The system clock, now.
    static Timestamp now() noexcept;

    // Seconds since 1970-01-01T00:00:00Z, leap seconds not counted.
    constexpr std::int64_t unix_seconds() const noexcept { return seconds_; }
    // 0 to 999'999'999, or up to 1'999'999'999 during a leap second.
    constexpr std::uint32_t nanos() const noexcept { return nanos_; }
    constexpr bool is_leap_second() const noexcept { return nanos_ >= 1'000'000'000; }

    // The UTC calendar date.
    Date date() const noexcept;

    friend constexpr auto operator<=>(const Timestamp&, const Timestamp&) = default;

private:
    constexpr Timestamp(std::int64_t seconds, std::uint32_t nanos) noexcept : seconds_(seconds), nanos_(nanos) {}
    std::int64_t seconds_ = 0;
    std::uint32_t nanos_ = 0;
};

// Why a text is not an RFC 3339 date and time. Each kind has one fixed message and none a variable
// part, so the error holds its kind alone.
struct TimestampError {
    enum class Kind : std::uint8_t {
        out_of_range,  // "input is out of range"
        impossible,    // "no possible date and time matching input"
        not_enough,    // "input is not enough for unique date and time"
        invalid,       // "input contains invalid characters"
        too_short,     // "premature end of input"
        too_long,      // "trailing input"
    };
    Kind kind;

    std::string message() const;
    bool operator==(const TimestampError&) const = default;
};

// Reads "YYYY-MM-DD", 'T' (or 't' or a space), "HH:MM:SS", an optional '.' with one or more digits
// (the first nine kept, the rest ignored), then 'Z', 'z' or "+HH:MM" / "-HH:MM", and nothing after.
// The offset is applied and the instant held in UTC. Second 60 is read as a leap second at any
// minute. The text is read left to right and the first fault found decides the message: a field
// outside its range (month 13, day 32, hour 24, minute 60, second 61, offset minutes 60) or an
// offset above 23:59 is "out of range", an unexpected character "invalid", an end too early "too
// short", text after the offset "too long"; then a day that does not exist in its month, and an
// instant outside the years 0000 to 9999 in UTC, are "out of range".
std::expected<Timestamp, TimestampError> parse_rfc3339(std::string_view text) noexcept;

// How the written form names UTC: "Z", or "+00:00" where a numeric offset is wanted.
enum class UtcDesignator : std::uint8_t { z, plus_zero };

// "YYYY-MM-DDTHH:MM:SS", then no fraction when the nanoseconds are zero, "." and 3 digits when they
// are whole milliseconds, 6 when whole microseconds, else 9; then "Z" (or "+00:00"). A leap second
// is written as second 60.
std::string format_rfc3339(Timestamp instant, UtcDesignator designator = UtcDesignator::z);

}  // namespace quarrow::platform
