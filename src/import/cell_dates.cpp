#include "import/cell_dates.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <unordered_map>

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

// Month names and their usual abbreviations, lower-case, in the languages ledgers are printed in:
// English and Afrikaans, Dutch, German (with Austria's "Jänner" and "Jän"), French, Spanish (with
// "setiembre" as Peru writes it), Portuguese, Italian, Romanian, Indonesian and Malay, and in
// Cyrillic Macedonian, Serbian, Bulgarian and Russian. No name stands for two months in any of
// them, so a name read is never a guess.
struct MonthName {
    std::string_view name;
    unsigned month;
};
// clang-format off
constexpr MonthName kMonthNames[] = {
    // January
    {"jan", 1}, {"january", 1}, {"januarie", 1}, {"januari", 1}, {"januar", 1}, {"jänner", 1}, {"jän", 1},
    {"janv", 1}, {"janvier", 1}, {"ene", 1}, {"enero", 1}, {"gen", 1}, {"gennaio", 1}, {"janeiro", 1},
    {"ian", 1}, {"ianuarie", 1}, {"јан", 1}, {"јануари", 1}, {"јануар", 1}, {"янв", 1}, {"январь", 1},
    {"января", 1}, {"януари", 1},
    // February
    {"feb", 2}, {"february", 2}, {"februarie", 2}, {"februari", 2}, {"februar", 2}, {"feber", 2}, {"févr", 2},
    {"fevr", 2}, {"fév", 2}, {"fev", 2}, {"février", 2}, {"fevrier", 2}, {"febrero", 2}, {"febbraio", 2},
    {"fevereiro", 2}, {"фев", 2}, {"февруари", 2}, {"феб", 2}, {"фебруар", 2}, {"февраль", 2}, {"февраля", 2},
    // March
    {"mar", 3}, {"mrt", 3}, {"march", 3}, {"maart", 3}, {"mär", 3}, {"märz", 3}, {"maerz", 3}, {"mars", 3},
    {"marzo", 3}, {"março", 3}, {"marco", 3}, {"mac", 3}, {"maret", 3}, {"martie", 3}, {"мар", 3},
    {"март", 3}, {"марта", 3},
    // April
    {"apr", 4}, {"april", 4}, {"avr", 4}, {"avril", 4}, {"abr", 4}, {"abril", 4}, {"aprile", 4},
    {"aprilie", 4}, {"апр", 4}, {"април", 4}, {"апрель", 4}, {"апреля", 4},
    // May
    {"may", 5}, {"mei", 5}, {"mai", 5}, {"mayo", 5}, {"mag", 5}, {"maggio", 5}, {"maio", 5}, {"maj", 5},
    {"мај", 5}, {"май", 5}, {"мая", 5},
    // June
    {"jun", 6}, {"june", 6}, {"junie", 6}, {"juni", 6}, {"juin", 6}, {"junio", 6}, {"giu", 6}, {"giugno", 6},
    {"junho", 6}, {"iun", 6}, {"iunie", 6}, {"јун", 6}, {"јуни", 6}, {"юни", 6}, {"июн", 6}, {"июнь", 6},
    {"июня", 6},
    // July
    {"jul", 7}, {"july", 7}, {"julie", 7}, {"juli", 7}, {"juil", 7}, {"juillet", 7}, {"julio", 7}, {"lug", 7},
    {"luglio", 7}, {"julho", 7}, {"iul", 7}, {"iulie", 7}, {"julai", 7}, {"јул", 7}, {"јули", 7}, {"юли", 7},
    {"июл", 7}, {"июль", 7}, {"июля", 7},
    // August
    {"aug", 8}, {"august", 8}, {"augustus", 8}, {"août", 8}, {"aout", 8}, {"ago", 8}, {"agosto", 8},
    {"agu", 8}, {"agt", 8}, {"agustus", 8}, {"ogos", 8}, {"авг", 8}, {"август", 8}, {"августа", 8},
    // September
    {"sep", 9}, {"sept", 9}, {"september", 9}, {"septembre", 9}, {"septiembre", 9}, {"setiembre", 9},
    {"set", 9}, {"settembre", 9}, {"setembro", 9}, {"septembrie", 9}, {"сеп", 9}, {"септември", 9},
    {"септембар", 9}, {"сен", 9}, {"сент", 9}, {"сентябрь", 9}, {"сентября", 9},
    // October
    {"oct", 10}, {"okt", 10}, {"october", 10}, {"oktober", 10}, {"octobre", 10}, {"octubre", 10}, {"ott", 10},
    {"ottobre", 10}, {"out", 10}, {"outubro", 10}, {"octombrie", 10}, {"окт", 10}, {"октомври", 10},
    {"октобар", 10}, {"октябрь", 10}, {"октября", 10},
    // November
    {"nov", 11}, {"november", 11}, {"novembre", 11}, {"noviembre", 11}, {"novembro", 11}, {"noiembrie", 11},
    {"noi", 11}, {"ное", 11}, {"ноември", 11}, {"нов", 11}, {"новембар", 11}, {"ноя", 11}, {"ноябрь", 11},
    {"ноября", 11},
    // December
    {"dec", 12}, {"des", 12}, {"december", 12}, {"desember", 12}, {"dez", 12}, {"dezember", 12}, {"déc", 12},
    {"décembre", 12}, {"decembre", 12}, {"dic", 12}, {"diciembre", 12}, {"dicembre", 12}, {"dezembro", 12},
    {"decembrie", 12}, {"dis", 12}, {"disember", 12}, {"дек", 12}, {"декември", 12}, {"дец", 12},
    {"децембар", 12}, {"декабрь", 12}, {"декабря", 12},
};
// clang-format on

// The name lower-cased (ASCII letters directly, any other letter by its full lower-case mapping)
// and without its trailing full stops ("Jän.", "ENE.", "МАРТ").
std::optional<unsigned> month_from_name(std::string_view token) {
    while (!token.empty() && token.back() == '.') token.remove_suffix(1);
    if (token.empty() || token.size() > 32) return std::nullopt;
    const bool ascii =
        std::all_of(token.begin(), token.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string name = ascii ? platform::to_lower_ascii(token) : platform::to_lower_full(token);
    static const std::unordered_map<std::string_view, unsigned> kByName = [] {
        std::unordered_map<std::string_view, unsigned> names;
        for (const MonthName& m : kMonthNames) names.emplace(m.name, m.month);
        return names;
    }();
    const auto it = kByName.find(name);
    if (it == kByName.end()) return std::nullopt;
    return it->second;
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
    // "15. März 2024": a day written as an ordinal with its full stop.
    std::string_view day_text = t[0];
    if (day_text.size() > 1 && day_text.back() == '.') day_text.remove_suffix(1);
    const auto day = unsigned_integer(day_text);
    const auto month = month_from_name(t[1]);
    const auto year = signed_integer(t[2]);
    if (!day || !month || !year) return std::nullopt;
    return platform::Date::from_ymd(*year, *month, *day);
}

// A four-digit year first, then the month and the day, split by '/' or by '.' alike
// ("2024/03/15", "2024.03.15"): no convention writes the day before the month after a year, so
// the form reads under every one. None when the text is not of this form or no such date exists.
std::optional<platform::Date> year_month_day(std::string_view text) {
    const std::size_t at = text.find_first_of("/.");
    if (at == std::string_view::npos) return std::nullopt;
    std::array<std::string_view, 3> p;
    if (split(text, text.substr(at, 1), p) != 3) return std::nullopt;
    for (std::string_view& piece : p) {
        piece = platform::trim_white_space(piece);
        if (piece.empty() || !all_digits(piece)) return std::nullopt;
    }
    if (p[0].size() != 4 || p[1].size() > 2 || p[2].size() > 2) return std::nullopt;
    const auto year = unsigned_integer(p[0]);
    const auto month = unsigned_integer(p[1]);
    const auto day = unsigned_integer(p[2]);
    if (!year || !month || !day) return std::nullopt;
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
    if (const auto year_first = year_month_day(t)) return *year_first;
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

std::optional<unsigned> month_of_name(std::string_view word) { return month_from_name(word); }

std::optional<MinguoYear> minguo_year(std::string_view text) {
    std::array<std::string_view, 3> p;
    if (split(platform::trim_white_space(text), "/-.", p) != 3) return std::nullopt;
    for (std::string_view& piece : p) {
        piece = platform::trim_white_space(piece);
        if (piece.empty() || !all_digits(piece)) return std::nullopt;
    }
    // Years 100 and on (2011 and later) are written with three digits, which no other form has.
    if (p[0].size() != 3 || p[1].size() > 2 || p[2].size() > 2) return std::nullopt;
    const auto year = unsigned_integer(p[0]);
    const auto month = unsigned_integer(p[1]);
    const auto day = unsigned_integer(p[2]);
    if (!year || !month || !day || *year < 100) return std::nullopt;
    const auto date = platform::Date::from_ymd(std::int64_t{*year} + kMinguoOffset, *month, *day);
    if (!date) return std::nullopt;
    return MinguoYear{*year, *date};
}

std::optional<std::string_view> month_names_calendar(std::string_view text) {
    struct Script {
        char32_t from;
        char32_t to;
        std::string_view calendar;
    };
    static constexpr Script kScripts[] = {
        {U'\u1200', U'\u139F', "the Ethiopian calendar"},
        {U'\u2D80', U'\u2DDF', "the Ethiopian calendar"},
        {U'\uAB00', U'\uAB2F', "the Ethiopian calendar"},
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(text, pos);
        for (const Script& s : kScripts) {
            if (d.valid && d.scalar >= s.from && d.scalar <= s.to) return s.calendar;
        }
        pos += d.length;
    }
    return std::nullopt;
}

bool is_unread_date_form(std::string_view text) {
    if (minguo_year(text)) return true;
    return !numeric_shaped(text) && !read_date_text(text, DateConvention::day_month_year) &&
           !read_date_text(text, DateConvention::month_day_year);
}

std::string CellDateError::message() const {
    switch (kind) {
        case Kind::ambiguous_date:
            return "Date '" + detail + "' is ambiguous; select DMY or MDY explicitly.";
        case Kind::invalid_date:
            // A text that no date order reads is not the selected order's fault: say what reads.
            if (const auto minguo = minguo_year(detail)) {
                return "Date '" + detail + "' counts its year " + std::to_string(minguo->year) +
                       " in the Minguo (Republic of China) calendar, which is " +
                       std::to_string(minguo->gregorian.year()) +
                       "; re-export the column with Gregorian years, such as " +
                       platform::format_iso_date(minguo->gregorian) + ".";
            }
            if (const auto calendar = month_names_calendar(detail)) {
                return "Date '" + detail + "' names its month in " + std::string(*calendar) +
                       ", which is not read; re-export the column with Gregorian dates, such as 2024-03-15.";
            }
            if (is_unread_date_form(detail))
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
