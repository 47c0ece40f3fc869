/*
 * Converts between civil dates, day numbers counted from 1970-01-01, ISO text and spreadsheet
 * serials. The day number is the common form: weekday lookup, adding days and serial conversion go
 * through it, using the pair days_from_civil and civil_from_days. Both parsers end in
 * Date::from_ymd, which refuses days that do not exist, while results of day arithmetic pass
 * through Date::from_day_number, which refuses years out of range. There is no shared mutable
 * state, and failure is reported as an empty optional.
 */
#include "platform/calendar.h"

#include <cmath>

#include "platform/unicode.h"

namespace quarrow::platform {

namespace {

__extension__ typedef __int128 Int128;

// Built-in division truncates toward zero, so the quotient is lowered by one when there is a
// remainder and the signs differ: -1 / 400 gives 0, corrected to -1. The divisor must not be zero.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) noexcept { return a - floor_div(a, b) * b; }

bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

bool is_leap_year(std::int64_t year) noexcept { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned days_in_month(std::int64_t year, unsigned month) noexcept {
    static constexpr unsigned LENGTHS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && is_leap_year(year)) return 29;
    return LENGTHS[month - 1];
}

// Howard Hinnant's algorithm, in eras of 400 years that start on 1 March.
std::int64_t days_from_civil(std::int32_t year, unsigned month, unsigned day) noexcept {
    const std::int64_t m = month;
    // January and February count as the end of the previous year, which puts the leap day last,
    // where it cannot shift the months before it. 1970-01-01 gives y 1969, era 4, yoe 369, doy 306
    // and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    const std::int64_t y = static_cast<std::int64_t>(year) - (m <= 2 ? 1 : 0);
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<std::int64_t>(day) - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(std::int64_t day_number) noexcept {
    // Shifting the epoch to 0000-03-01 could overflow at the ends of the 64-bit range.
    const Int128 z = static_cast<Int128>(day_number) + 719468;
    // Subtracting 146096 first makes the truncating division round down for negative z, so doe
    // stays within 0 to 146096: z = -1 gives era -1 and doe 146096.
    const Int128 era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = static_cast<std::int64_t>(z - era * 146097);
    // The corrections take out the leap days before dividing by 365. On the last day of an era,
    // 146096 - 100 + 4 - 1 = 145999 gives year 399; without the final term it would give 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // |era| < 2^63 / 146097, so the year fits comfortably.
    const std::int64_t year = static_cast<std::int64_t>(era) * 400 + yoe + (month <= 2 ? 1 : 0);
    return CivilDate{year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
}

std::optional<Date> Date::from_ymd(std::int64_t year, std::int64_t month, std::int64_t day) noexcept {
    if (year < MIN_YEAR || year > MAX_YEAR) return std::nullopt;
    if (month < 1 || month > 12) return std::nullopt;
    // The month's range must be checked before this cast, since a huge 64-bit month could wrap
    // into 1 to 12.
    if (day < 1 || day > static_cast<std::int64_t>(days_in_month(year, static_cast<unsigned>(month)))) {
        return std::nullopt;
    }
    return Date(static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day));
}

std::optional<Date> Date::from_day_number(std::int64_t day_number) noexcept {
    const CivilDate c = civil_from_days(day_number);
    // Tested on the 64-bit year, before narrowing could wrap it into range.
    if (c.year < MIN_YEAR || c.year > MAX_YEAR) return std::nullopt;
    return Date(static_cast<std::int32_t>(c.year), static_cast<std::uint8_t>(c.month),
                static_cast<std::uint8_t>(c.day));
}

std::int64_t Date::day_number() const noexcept { return days_from_civil(year_, month_, day_); }

Weekday Date::weekday() const noexcept {
    // 1970-01-01 was a Thursday.
    return static_cast<Weekday>(floor_mod(day_number() + 3, 7));
}

std::optional<Date> Date::plus_days(std::int64_t days) const noexcept {
    std::int64_t result = 0;
    // The sum is checked before use, because signed overflow would be undefined.
    if (__builtin_add_overflow(day_number(), days, &result)) return std::nullopt;
    return from_day_number(result);
}

std::optional<Date> parse_iso_date(std::string_view text) noexcept {
    // The length is tested first, which keeps the fixed indexes below in bounds.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!is_ascii_digit(text[i])) return std::nullopt;
    }
    auto num = [&](std::size_t from, std::size_t count) {
        std::int64_t v = 0;
        for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (text[i] - '0');
        return v;
    };
    return Date::from_ymd(num(0, 4), num(5, 2), num(8, 2));
}

namespace {

// Reads up to `max_digits` ASCII digits (at least one) from `pos`; values beyond any year this
// calendar holds saturate instead of overflowing.
std::optional<std::int64_t> read_digits(std::string_view text, std::size_t& pos, std::size_t max_digits) noexcept {
    const std::size_t start = pos;
    std::int64_t value = 0;
    while (pos < text.size() && pos - start < max_digits && is_ascii_digit(text[pos])) {
        // Further digits are still consumed once the value reaches a million, so it never exceeds
        // 9,999,999 and leading zeros do no harm.
        if (value < 1'000'000) value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos == start) return std::nullopt;
    return value;
}

void skip_white_space(std::string_view text, std::size_t& pos) noexcept {
    while (pos < text.size()) {
        const Utf8Decoded d = decode_utf8(text, pos);
        if (!d.valid || !is_white_space(d.scalar)) return;
        pos += d.length;
    }
}

}  // namespace

std::optional<Date> parse_iso_date_relaxed(std::string_view text) noexcept {
    std::size_t pos = 0;
    skip_white_space(text, pos);
    std::int64_t year = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const bool negative = text[pos] == '-';
        ++pos;
        const auto digits = read_digits(text, pos, SIZE_MAX);
        if (!digits) return std::nullopt;
        year = negative ? -*digits : *digits;
    } else {
        // A fifth digit is left unread and then fails the hyphen test, so "12024-1-1" is refused.
        const auto digits = read_digits(text, pos, 4);
        if (!digits) return std::nullopt;
        year = *digits;
    }
    if (pos >= text.size() || text[pos] != '-') return std::nullopt;
    ++pos;
    skip_white_space(text, pos);
    const auto month = read_digits(text, pos, 2);
    if (!month || pos >= text.size() || text[pos] != '-') return std::nullopt;
    ++pos;
    skip_white_space(text, pos);
    const auto day = read_digits(text, pos, 2);
    if (!day || pos != text.size()) return std::nullopt;
    return Date::from_ymd(year, *month, *day);
}

std::string format_iso_date(Date date) {
    // Prefilled with hyphens, so positions 4 and 7 need no writing; put fills digits from the
    // right, padding with zeros.
    std::string out(10, '-');
    auto put = [&](std::size_t at, unsigned value, std::size_t width) {
        for (std::size_t i = width; i-- > 0;) {
            out[at + i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    put(0, static_cast<unsigned>(date.year()), 4);
    put(5, date.month(), 2);
    put(8, date.day(), 2);
    return out;
}

std::optional<Date> date_from_serial(double serial, bool date1904) noexcept {
    if (!std::isfinite(serial)) return std::nullopt;
    double d = serial;
    if (date1904) d += 1462.0;
    // Must follow the 1904 shift, as the threshold applies to the 1900 count: 1904 serial 0
    // becomes 1462 and gains nothing.
    if (d < 60.0) d += 1.0;
    // Rounding can carry into the next day: 45000.9999999999 counts as 45001.
    const double ms = std::round(d * 8.64e7);
    // Anything this large is far outside the calendar; the bound keeps the conversion defined.
    if (!(std::fabs(ms) < 1e17)) return std::nullopt;
    const auto millis = static_cast<std::int64_t>(ms);
    static const std::int64_t EPOCH = days_from_civil(1899, 12, 30);
    // Rounding down matters before the epoch: serial -1.5 becomes -0.5 days, which belongs to
    // 1899-12-29, not 1899-12-30.
    return Date::from_day_number(EPOCH + floor_div(millis, 86'400'000));
}

}  // namespace quarrow::platform
