#include "import/cell_dates.h"

#include <array>
#include <charconv>
#include <optional>

#include "platform/unicode.h"

namespace quarrow::import {

namespace {

using records::DateConvention;
using Kind = CellDateError::Kind;
// The readings below fail with a kind; the text goes into the error once, at the door.
using Result = std::expected<platform::Date, Kind>;

std::unexpected<Kind> fail(Kind e) { return std::unexpected(e); }

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) noexcept {
    for (char c : text) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// Optional '+', then one or more ASCII digits, the value within 32 bits.
std::optional<std::uint32_t> unsigned_integer(std::string_view text) noexcept {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || !all_digits(text)) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Optional '+' or '-', then one or more ASCII digits, the value within 32 bits.
std::optional<std::int64_t> signed_integer(std::string_view text) noexcept {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !all_digits(text)) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return value;
}

// English and Afrikaans month names and abbreviations, lower-case.
struct MonthName {
    std::string_view name;
    unsigned month;
};
constexpr MonthName kMonthNames[] = {
    {"jan", 1},  {"january", 1},   {"januarie", 1}, {"feb", 2},    {"february", 2},  {"februarie", 2},
    {"mar", 3},  {"mrt", 3},       {"march", 3},    {"maart", 3},  {"apr", 4},       {"april", 4},
    {"may", 5},  {"mei", 5},       {"jun", 6},      {"june", 6},   {"junie", 6},     {"jul", 7},
    {"july", 7}, {"julie", 7},     {"aug", 8},      {"august", 8}, {"augustus", 8},  {"sep", 9},
    {"sept", 9}, {"september", 9}, {"oct", 10},     {"okt", 10},   {"october", 10},  {"oktober", 10},
    {"nov", 11}, {"november", 11}, {"dec", 12},     {"des", 12},   {"december", 12}, {"desember", 12},
};

std::optional<unsigned> month_from_name(std::string_view token) noexcept {
    while (!token.empty() && token.back() == '.') token.remove_suffix(1);
    if (token.empty() || token.size() > 9) return std::nullopt;
    char lower[9];
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char c = token[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    const std::string_view name(lower, token.size());
    for (const MonthName& m : kMonthNames) {
        if (m.name == name) return m.month;
    }
    return std::nullopt;
}

// Splits at every byte of `separators`, at most `N` pieces; the count is of all pieces.
template <std::size_t N>
std::size_t split(std::string_view text, std::string_view separators, std::array<std::string_view, N>& pieces) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (count < N) pieces[count] = piece;
        ++count;
        if (end == std::string_view::npos) return count;
        start = end + 1;
    }
}

// Splits at runs of white space (the text is already trimmed); at most `N` tokens kept.
template <std::size_t N>
std::size_t split_white_space(std::string_view text, std::array<std::string_view, N>& tokens) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        std::size_t end = pos;
        // Find the end of this token.
        while (end < text.size()) {
            const platform::Utf8Decoded d = platform::decode_utf8(text, end);
            if (d.valid && platform::is_white_space(d.scalar)) break;
            end += d.length;
        }
        if (count < N) tokens[count] = text.substr(start, end - start);
        ++count;
        // Skip the white space after it.
        pos = end;
        while (pos < text.size()) {
            const platform::Utf8Decoded d = platform::decode_utf8(text, pos);
            if (!d.valid || !platform::is_white_space(d.scalar)) break;
            pos += d.length;
        }
    }
    return count;
}

// Year-day-month, accepted only where the middle number cannot be a month.
Result year_day_month(std::string_view text) {
    std::array<std::string_view, 3> p;
    if (split(text, "-", p) != 3 || p[0].size() != 4) return fail(Kind::invalid_date);
    const auto year = signed_integer(p[0]);
    const auto day = unsigned_integer(p[1]);
    const auto month = unsigned_integer(p[2]);
    if (!year || !day || !month || *day < 13 || *month < 1 || *month > 12) return fail(Kind::invalid_date);
    if (const auto date = platform::Date::from_ymd(*year, *month, *day)) return *date;
    return fail(Kind::invalid_date);
}

// Day, month name, year ("15 Mar 2024", "15 mrt. 2024"); none when the text is not of this form.
std::optional<platform::Date> day_month_name_year(std::string_view text) {
    std::array<std::string_view, 3> t;
    if (split_white_space(text, t) != 3 || t[2].size() != 4) return std::nullopt;
    const auto day = unsigned_integer(t[0]);
    const auto month = month_from_name(t[1]);
    const auto year = signed_integer(t[2]);
    if (!day || !month || !year) return std::nullopt;
    return platform::Date::from_ymd(*year, *month, *day);
}

// Numeric day, month and year in the order the convention fixes.
Result numeric_day_month_year(std::string_view text, DateConvention convention) {
    std::array<std::string_view, 3> p;
    if (split(text, "/-.", p) != 3) return fail(Kind::invalid_date);
    for (std::string_view& piece : p) {
        piece = platform::trim_white_space(piece);
        if (piece.empty() || !all_digits(piece)) return fail(Kind::invalid_date);
    }
    if (p[2].size() != 4 && p[2].size() != 2) return fail(Kind::invalid_date);
    const auto first = unsigned_integer(p[0]);
    const auto second = unsigned_integer(p[1]);
    const auto year_value = unsigned_integer(p[2]);
    if (!first || !second || !year_value) return fail(Kind::invalid_date);
    std::int64_t year = *year_value;
    if (p[2].size() == 2) year += year < 70 ? 2000 : 1900;

    std::uint32_t day = 0;
    std::uint32_t month = 0;
    switch (convention) {
        case DateConvention::auto_safe:
            // Only a first number that cannot be a month, followed by one that can, settles the order.
            if (*first < 13 || *second > 12) return fail(Kind::ambiguous_date);
            day = *first;
            month = *second;
            break;
        case DateConvention::day_month_year:
            day = *first;
            month = *second;
            break;
        case DateConvention::month_day_year:
            month = *first;
            day = *second;
            break;
        case DateConvention::iso_only:
            return fail(Kind::invalid_date);
    }
    if (const auto date = platform::Date::from_ymd(year, month, day)) return *date;
    return fail(Kind::invalid_date);
}

Result read_date_text(std::string_view text, DateConvention convention) {
    const std::string_view t = platform::trim_white_space(text);
    if (const auto iso = platform::parse_iso_date_relaxed(t)) return *iso;
    if (convention == DateConvention::iso_only) return year_day_month(t);
    if (const auto named = day_month_name_year(t)) return *named;
    return numeric_day_month_year(t, convention);
}

Result read_cell_date(const WorksheetCell& cell, DateConvention convention) {
    using CellKind = records::SourceValueKind;
    switch (cell.kind) {
        case CellKind::text:
            return read_date_text(cell.raw(), convention);
        case CellKind::number:
            return fail(Kind::generic_numeric_date_not_allowed);
        case CellKind::native_date:
            if (const auto text = cell.iso_date()) {
                // The reader writes the exact form; the looser reading is for anything else.
                if (const auto exact = platform::parse_iso_date(*text)) return *exact;
                if (const auto iso = platform::parse_iso_date_relaxed(platform::trim_white_space(*text))) return *iso;
            }
            return fail(Kind::invalid_date);
        case CellKind::empty:
        case CellKind::boolean:
        case CellKind::error:
            break;
    }
    return fail(Kind::invalid_date);
}

// Three groups of digits split by '/', '-' or '.': a numeric date, whatever its numbers.
bool numeric_shaped(std::string_view text) {
    std::array<std::string_view, 3> p;
    if (split(platform::trim_white_space(text), "/-.", p) != 3) return false;
    for (std::string_view piece : p) {
        piece = platform::trim_white_space(piece);
        if (piece.empty() || !all_digits(piece)) return false;
    }
    return true;
}

}  // namespace

std::string CellDateError::message() const {
    switch (kind) {
        case Kind::ambiguous_date:
            return "Date '" + detail + "' is ambiguous; select DMY or MDY explicitly.";
        case Kind::invalid_date:
            // A text that no date order reads is not the selected order's fault: say what reads.
            if (!numeric_shaped(detail) && !read_date_text(detail, DateConvention::day_month_year) &&
                !read_date_text(detail, DateConvention::month_day_year))
                return "Date '" + detail +
                       "' is in a form no date order reads; save the column as dates in the workbook or write it "
                       "as 2024-03-15 or 15/03/2024.";
            return "Date '" + detail + "' cannot be parsed under the selected convention.";
        case Kind::generic_numeric_date_not_allowed:
            break;
    }
    return "Numeric value '" + detail + "' is not date-formatted by Excel and will not be guessed as a date.";
}

std::expected<platform::Date, CellDateError> parse_date_text(std::string_view text, DateConvention convention) {
    const Result date = read_date_text(text, convention);
    if (!date) return std::unexpected(CellDateError{date.error(), std::string(text)});
    return *date;
}

std::expected<platform::Date, CellDateError> parse_cell_date(const WorksheetCell& cell, DateConvention convention) {
    const Result date = read_cell_date(cell, convention);
    if (!date) return std::unexpected(CellDateError{date.error(), std::string(cell.raw())});
    return *date;
}

}  // namespace quarrow::import
