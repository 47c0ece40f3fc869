/*
 * Turns RFC 3339 text into seconds and nanoseconds since 1970 in UTC, and back. Parsing has two
 * stages: scan checks the shape and each field's range from left to right, then parse_rfc3339
 * checks the day against its month, applies the offset and passes the result to
 * Timestamp::from_unix, which enforces the year limits and the leap-second rule. Formatting splits
 * the seconds into a day and a time of day with floor_div, so instants before 1970 come out right.
 * In between, a leap second is carried as second 59 with a billion added to its nanoseconds.
 */
#include "platform/timestamp.h"

#include <chrono>

namespace quarrow::platform {

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86'400;
constexpr std::uint32_t NANOS_PER_SECOND = 1'000'000'000;

// Rounds toward negative infinity, where plain division rounds toward zero. For -1 over 86'400 the
// quotient is 0 with a remainder of -1; the signs differ, so it becomes -1, which leaves a time of
// day of 86'399, or 23:59:59 on the day before.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z; literals, so no static initialisation order matters.
constexpr std::int64_t MIN_SECONDS = -62'167'219'200;
constexpr std::int64_t MAX_SECONDS = 253'402'300'799;

using Kind = TimestampError::Kind;

// Left-to-right reader over the text; every step reports the first fault it meets.
class Cursor {
public:
    explicit Cursor(std::string_view text) noexcept : text_(text) {}

    bool at_end() const noexcept { return pos_ >= text_.size(); }
    // No bounds check here: callers test at_end() first.
    char peek() const noexcept { return text_[pos_]; }
    void advance() noexcept { ++pos_; }

    // Exactly `count` ASCII digits.
    std::expected<std::uint32_t, Kind> digits(std::size_t count) noexcept {
        // The callers ask for two or four digits, so the value stays far below the 32-bit limit;
        // ten digits could exceed it.
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (at_end()) return std::unexpected(Kind::too_short);
            const char c = peek();
            if (c < '0' || c > '9') return std::unexpected(Kind::invalid);
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            advance();
        }
        return value;
    }

    // Exactly `count` digits forming a value no greater than `max`.
    std::expected<std::uint32_t, Kind> field(std::size_t count, std::uint32_t min, std::uint32_t max) noexcept {
        auto v = digits(count);
        // A fault from digits() passes through unchanged, so month "1x" is invalid while month
        // "13" is out of range.
        if (v && (*v < min || *v > max)) return std::unexpected(Kind::out_of_range);
        return v;
    }

    std::expected<void, Kind> expect(char c) noexcept {
        if (at_end()) return std::unexpected(Kind::too_short);
        if (peek() != c) return std::unexpected(Kind::invalid);
        advance();
        return {};
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Expands to several statements, because `var` must stay visible in the enclosing scope; it
// therefore cannot be the body of an unbraced if. On a fault it returns from the function that
// uses it.
#define QUARROW_TRY(var, expr)                                       \
    auto var##_result = (expr);                                      \
    if (!var##_result) return std::unexpected(var##_result.error()); \
    const auto var = *var##_result

#define QUARROW_TRY_VOID(expr)                       \
    do {                                             \
        auto r_ = (expr);                            \
        if (!r_) return std::unexpected(r_.error()); \
    } while (false)

struct Fields {
    std::uint32_t year, month, day, hour, minute, second, nanos;
    std::int32_t offset_seconds;
};

// Judges each field alone: February 31 passes here, and so does second 60 in any minute. The
// caller settles what depends on several fields together.
std::expected<Fields, Kind> scan(std::string_view text) noexcept {
    Cursor in(text);
    QUARROW_TRY(year, in.digits(4));
    QUARROW_TRY_VOID(in.expect('-'));
    QUARROW_TRY(month, in.field(2, 1, 12));
    QUARROW_TRY_VOID(in.expect('-'));
    QUARROW_TRY(day, in.field(2, 1, 31));

    if (in.at_end()) return std::unexpected(Kind::too_short);
    if (in.peek() != 'T' && in.peek() != 't' && in.peek() != ' ') return std::unexpected(Kind::invalid);
    in.advance();

    QUARROW_TRY(hour, in.field(2, 0, 23));
    QUARROW_TRY_VOID(in.expect(':'));
    QUARROW_TRY(minute, in.field(2, 0, 59));
    QUARROW_TRY_VOID(in.expect(':'));
    QUARROW_TRY(second, in.field(2, 0, 60));

    std::uint32_t nanos = 0;
    if (!in.at_end() && in.peek() == '.') {
        in.advance();
        if (in.at_end()) return std::unexpected(Kind::too_short);
        std::size_t count = 0;
        while (!in.at_end() && in.peek() >= '0' && in.peek() <= '9') {
            // Digits beyond the ninth are below the resolution kept and are dropped.
            if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(in.peek() - '0');
            ++count;
            in.advance();
        }
        if (count == 0) return std::unexpected(Kind::invalid);
        // Scales a short fraction up to nanoseconds: ".5" gives 5 with one digit read, and eight
        // multiplications make it 500'000'000. With nine or more digits the loop does not run.
        for (std::size_t i = count; i < 9; ++i) nanos *= 10;
    }

    std::int32_t offset_seconds = 0;
    if (in.at_end()) return std::unexpected(Kind::too_short);
    const char designator = in.peek();
    if (designator == 'Z' || designator == 'z') {
        in.advance();
    } else if (designator == '+' || designator == '-') {
        in.advance();
        // The hours are read without a range check, which waits until the minutes are read.
        // "+24:x0" is therefore invalid, not out of range.
        QUARROW_TRY(offset_hours, in.digits(2));
        QUARROW_TRY_VOID(in.expect(':'));
        QUARROW_TRY(offset_minutes, in.field(2, 0, 59));
        if (offset_hours > 23) return std::unexpected(Kind::out_of_range);
        // At most 23 * 3600 + 59 * 60 = 86'340, so both signs fit the signed field.
        offset_seconds = static_cast<std::int32_t>(offset_hours * 3600 + offset_minutes * 60);
        if (designator == '-') offset_seconds = -offset_seconds;
    } else {
        return std::unexpected(Kind::invalid);
    }

    if (!in.at_end()) return std::unexpected(Kind::too_long);
    return Fields{year, month, day, hour, minute, second, nanos, offset_seconds};
}

#undef QUARROW_TRY
#undef QUARROW_TRY_VOID

// Fills from the right and pads with zeros, so 7 at width 3 gives "007". Digits beyond the width
// are lost, and the width must not exceed the buffer's 20.
void put_digits(std::string& out, std::uint64_t value, int width) {
    char buf[20];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buf, static_cast<std::size_t>(width));
}

}  // namespace

std::optional<Timestamp> Timestamp::from_unix(std::int64_t seconds, std::uint32_t nanos) noexcept {
    if (seconds < MIN_SECONDS || seconds > MAX_SECONDS) return std::nullopt;
    if (nanos >= 2 * NANOS_PER_SECOND) return std::nullopt;
    // Rounding down to the start of the minute keeps the remainder within 0 to 59 before 1970 too:
    // -1 lies in the minute starting at -60, so it is second 59 and may carry a leap second.
    if (nanos >= NANOS_PER_SECOND && seconds - floor_div(seconds, 60) * 60 != 59) return std::nullopt;
    return Timestamp(seconds, nanos);
}

Timestamp Timestamp::now() noexcept {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // Rounding down keeps the nanoseconds non-negative: one nanosecond before 1970 gives second -1
    // and 999'999'999.
    const std::int64_t seconds = floor_div(ns, NANOS_PER_SECOND);
    const auto nanos = static_cast<std::uint32_t>(ns - seconds * NANOS_PER_SECOND);
    return from_unix(seconds, nanos).value_or(Timestamp());
}

// Only the seconds count, so a leap second belongs to the day it ends, not to the next one.
Date Timestamp::date() const noexcept {
    // The invariant keeps the day inside the calendar's years.
    return Date::from_day_number(floor_div(seconds_, SECONDS_PER_DAY)).value_or(Date());
}

std::string TimestampError::message() const {
    switch (kind) {
        case Kind::out_of_range:
            return "input is out of range";
        case Kind::impossible:
            return "no possible date and time matching input";
        case Kind::not_enough:
            return "input is not enough for unique date and time";
        case Kind::invalid:
            return "input contains invalid characters";
        case Kind::too_short:
            return "premature end of input";
        case Kind::too_long:
            return "trailing input";
    }
    // Reached only when the kind holds a value outside the enumerators.
    return "input contains invalid characters";
}

std::expected<Timestamp, TimestampError> parse_rfc3339(std::string_view text) noexcept {
    const auto fields = scan(text);
    if (!fields) return std::unexpected(TimestampError{fields.error()});
    const Fields& f = *fields;
    if (f.day > days_in_month(f.year, f.month)) return std::unexpected(TimestampError{Kind::out_of_range});

    const bool leap = f.second == 60;
    // Seconds as if the local time were UTC. A leap second counts as second 59 here, and its extra
    // second goes into the nanoseconds below.
    const std::int64_t local = days_from_civil(static_cast<std::int32_t>(f.year), f.month, f.day) * SECONDS_PER_DAY +
                               f.hour * 3600 + f.minute * 60 + (leap ? 59 : f.second);
    // 01:00:00+02:00 on 1970-01-01 gives 3'600 - 7'200 = -3'600, 23:00 the day before. Offsets are
    // whole minutes, so second 59 stays second 59 and the leap-second rule still holds after the
    // shift. The year limits apply to the UTC result, so year 0000 can fail with a positive
    // offset.
    const auto instant = Timestamp::from_unix(local - f.offset_seconds, f.nanos + (leap ? NANOS_PER_SECOND : 0));
    if (!instant) return std::unexpected(TimestampError{Kind::out_of_range});
    return *instant;
}

std::string format_rfc3339(Timestamp instant, UtcDesignator designator) {
    const std::int64_t seconds = instant.unix_seconds();
    const std::int64_t days = floor_div(seconds, SECONDS_PER_DAY);
    const std::int64_t of_day = seconds - days * SECONDS_PER_DAY;
    const CivilDate date = civil_from_days(days);
    std::uint32_t nanos = instant.nanos();
    std::int64_t second = of_day % 60;
    // Undoes the leap-second encoding: second 59 becomes 60 and the nanoseconds drop below a
    // billion again.
    if (nanos >= NANOS_PER_SECOND) {
        second += 1;
        nanos -= NANOS_PER_SECOND;
    }

    std::string out;
    // The longest form, nine fraction digits with "+00:00", takes 35 characters.
    out.reserve(36);
    put_digits(out, static_cast<std::uint64_t>(date.year), 4);
    out.push_back('-');
    put_digits(out, date.month, 2);
    out.push_back('-');
    put_digits(out, date.day, 2);
    out.push_back('T');
    put_digits(out, static_cast<std::uint64_t>(of_day / 3600), 2);
    out.push_back(':');
    put_digits(out, static_cast<std::uint64_t>(of_day / 60 % 60), 2);
    out.push_back(':');
    put_digits(out, static_cast<std::uint64_t>(second), 2);
    if (nanos != 0) {
        out.push_back('.');
        // The coarsest unit is tried first: 120'000'000 gives "120", 1'500'000 gives "001500" and
        // 1'500 gives "000001500".
        if (nanos % 1'000'000 == 0) {
            put_digits(out, nanos / 1'000'000, 3);
        } else if (nanos % 1'000 == 0) {
            put_digits(out, nanos / 1'000, 6);
        } else {
            put_digits(out, nanos, 9);
        }
    }
    out.append(designator == UtcDesignator::z ? "Z" : "+00:00");
    return out;
}

}  // namespace quarrow::platform
