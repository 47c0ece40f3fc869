#include "ledger/ledger_proofs.h"

#include <charconv>
#include <string_view>

#include "import/amount_text.h"
#include "platform/calendar.h"
#include "platform/unicode.h"

namespace quarrow::ledger {

namespace {

struct DateShape {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::size_t first_digits = 0;
};

bool all_ascii_digits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::optional<std::uint32_t> read_u32(std::string_view digits) {
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return v;
}

// The numeric date shape of an already trimmed text.
std::optional<DateShape> date_shape(std::string_view text) {
    std::string_view parts[3];
    std::size_t count = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '/' || text[i] == '-' || text[i] == '.') {
            if (count == 3) return std::nullopt;
            parts[count++] = text.substr(start, i - start);
            start = i + 1;
        }
    }
    if (count != 3) return std::nullopt;
    // White space beside a separator ("15. 3. 2024") is read past, as the rows' date reading does.
    for (std::string_view& p : parts) p = platform::trim_white_space(p);
    if (parts[2].size() != 2 && parts[2].size() != 4) return std::nullopt;
    for (const std::string_view p : parts) {
        if (!all_ascii_digits(p)) return std::nullopt;
    }
    const auto a = read_u32(parts[0]);
    const auto b = read_u32(parts[1]);
    if (!a || !b) return std::nullopt;
    return DateShape{*a, *b, parts[0].size()};
}

std::string reading(std::uint32_t day_like, std::uint32_t month_like) {
    return "the " + ordinal_number(day_like) + " of month " + std::to_string(month_like);
}

std::string ambiguity_question(const std::string& example) {
    std::string day_first = "day first";
    std::string month_first = "month first";
    if (const auto shape = date_shape(example)) {
        day_first = reading(shape->first, shape->second);
        month_first = reading(shape->second, shape->first);
    }
    return "Is '" + example + "' " + day_first + " (day first) or " + month_first +
           " (month first)? Every date in this ledger is written this way, so the sheet cannot answer for itself.";
}

std::string cells_word(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " amount cell" : " amount cells"); }

// The amount cells that neither the point nor the comma convention reads but a space grouping
// does ("23 758,02"): a plain, a no-break or a narrow no-break space, which the amount reader
// takes alike once a space groups the thousands.
struct SpaceEvidence {
    std::uint64_t cells = 0;
    std::uint64_t point_only = 0;
    std::uint64_t comma_only = 0;
    std::uint64_t plain = 0, no_break = 0, narrow = 0;  // cells by the space they are written with

    void consider(std::string_view text, const import::CurrencyTokens& tokens) {
        const bool has_plain = text.find(' ') != std::string_view::npos;
        const bool has_no_break = text.find("\xC2\xA0") != std::string_view::npos;
        const bool has_narrow = text.find("\xE2\x80\xAF") != std::string_view::npos;
        if (!has_plain && !has_no_break && !has_narrow) return;
        const bool as_point = import::parse_amount(text, U'.', U' ', tokens).has_value();
        const bool as_comma = import::parse_amount(text, U',', U' ', tokens).has_value();
        if (!as_point && !as_comma) return;
        ++cells;
        if (as_point && !as_comma) ++point_only;
        if (as_comma && !as_point) ++comma_only;
        if (has_narrow) {
            ++narrow;
        } else if (has_no_break) {
            ++no_break;
        } else {
            ++plain;
        }
    }

    // The space most cells are written with; a tie names the plainer one.
    const char* space_name() const {
        if (narrow > plain && narrow > no_break) return "a narrow no-break space";
        if (no_break > plain) return "a no-break space";
        return "a space";
    }
};

// The amount cells that neither the point nor the comma convention reads but an apostrophe
// grouping does ("1'254.18"), written with the typewriter or the typographic apostrophe, which the
// amount reader takes alike once an apostrophe groups the thousands.
struct ApostropheEvidence {
    std::uint64_t cells = 0;
    std::uint64_t point_only = 0;
    std::uint64_t comma_only = 0;

    void consider(std::string_view text, const import::CurrencyTokens& tokens) {
        if (text.find('\'') == std::string_view::npos && text.find("\xE2\x80\x99") == std::string_view::npos) return;
        const bool as_point = import::parse_amount(text, U'.', U'\'', tokens).has_value();
        const bool as_comma = import::parse_amount(text, U',', U'\'', tokens).has_value();
        if (!as_point && !as_comma) return;
        ++cells;
        if (as_point && !as_comma) ++point_only;
        if (as_comma && !as_point) ++comma_only;
    }
};

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> numeric_date_parts(const import::WorksheetCell& cell) {
    if (cell.kind != records::SourceValueKind::text) return std::nullopt;
    const auto shape = date_shape(platform::trim_white_space(cell.raw()));
    if (!shape) return std::nullopt;
    return std::pair{shape->first, shape->second};
}

std::string ordinal_number(std::uint64_t n) {
    const char* suffix = "th";
    const std::uint64_t hundreds = n % 100;
    if (hundreds < 11 || hundreds > 13) {
        switch (n % 10) {
            case 1:
                suffix = "st";
                break;
            case 2:
                suffix = "nd";
                break;
            case 3:
                suffix = "rd";
                break;
            default:
                break;
        }
    }
    return std::to_string(n) + suffix;
}

DateOrderProof prove_date_order(std::span<const import::WorksheetCell* const> cells) {
    std::optional<std::string> day_first;
    std::optional<std::string> month_first;
    std::optional<std::string> ambiguous;
    std::uint64_t other_dated = 0;

    for (const import::WorksheetCell* cell : cells) {
        if (cell->kind == records::SourceValueKind::native_date) {
            ++other_dated;
            continue;
        }
        if (cell->kind != records::SourceValueKind::text) continue;
        const std::string_view text = platform::trim_white_space(cell->raw());
        if (text.empty()) continue;
        const auto shape = date_shape(text);
        // A year written first (2024-03-05) states its order itself: it proves nothing about
        // day-first or month-first writing.
        if (!shape || shape->first_digits > 2) {
            ++other_dated;
            continue;
        }
        const bool a_day_only = shape->first > 12;
        const bool b_day_only = shape->second > 12;
        if (a_day_only && !b_day_only) {
            if (!day_first) day_first = std::string(text);
        } else if (!a_day_only && b_day_only) {
            if (!month_first) month_first = std::string(text);
        } else if (!a_day_only && !b_day_only) {
            if (!ambiguous) ambiguous = std::string(text);
        }
    }

    DateOrderProof proof;
    if (day_first && month_first) {
        proof.question = "The dates disagree about their own order: '" + *day_first + "' can only be day-first, but '" +
                         *month_first + "' can only be month-first. Which order does this ledger use?";
    } else if (day_first) {
        proof.order = records::DateConvention::day_month_year;
        proof.disclosures.push_back("Dates read day-first: '" + *day_first + "' can only be the day before the month.");
    } else if (month_first) {
        proof.order = records::DateConvention::month_day_year;
        proof.disclosures.push_back("Dates read month-first: '" + *month_first +
                                    "' can only be the month before the day.");
    } else if (ambiguous) {
        proof.question = ambiguity_question(*ambiguous);
    } else if (other_dated > 0) {
        proof.disclosures.push_back("Dates are stated unambiguously; no day/month order applies.");
    }
    return proof;
}

std::optional<DateCellsAgainstText> date_cells_against_text(std::span<const DateCellAt> cells) {
    std::optional<DateCellAt> day_first, month_first, first_date;
    char separator = '/';
    for (const DateCellAt& at : cells) {
        const import::WorksheetCell& cell = *at.cell;
        if (cell.kind == records::SourceValueKind::native_date) {
            const auto iso = cell.iso_date();
            const auto date = iso ? platform::parse_iso_date(*iso) : std::nullopt;
            if (!date) continue;
            // A date cell past the 12th, which no text read in either order can have given, settles
            // it: a ledger of date cells stops within its first few rows.
            if (date->day() > 12) return std::nullopt;
            if (!first_date) first_date = at;
            continue;
        }
        if (cell.kind != records::SourceValueKind::text) continue;
        const std::string_view text = platform::trim_white_space(cell.raw());
        const auto shape = date_shape(text);
        if (!shape || shape->first_digits > 2) continue;
        const bool a_day_only = shape->first > 12 && shape->first <= 31 && shape->second <= 12;
        const bool b_day_only = shape->second > 12 && shape->second <= 31 && shape->first <= 12;
        if (a_day_only && !day_first) day_first = at;
        if (b_day_only && !month_first) month_first = at;
        if ((a_day_only || b_day_only) && text.find_first_of("/-.") != std::string_view::npos)
            separator = text[text.find_first_of("/-.")];
    }
    // Text cells of both orders are the plain disagreement, asked as such.
    if (!first_date || (day_first.has_value() == month_first.has_value())) return std::nullopt;
    const DateCellAt& text = day_first ? *day_first : *month_first;
    const auto date = platform::parse_iso_date(*first_date->cell->iso_date());
    const auto two_digits = [](unsigned n) {
        std::string digits = std::to_string(n);
        if (digits.size() < 2) digits.insert(digits.begin(), '0');
        return digits;
    };
    const std::string day = two_digits(date->day());
    const std::string month = two_digits(date->month());
    const std::string year = std::to_string(date->year());
    // The text cells are of one order; the spreadsheet read the others in the other.
    const std::string as_read =
        day_first ? month + separator + day + separator + year : day + separator + month + separator + year;
    return DateCellsAgainstText{
        first_date->row,
        std::string(*first_date->cell->iso_date()),
        as_read,
        text.row,
        std::string(platform::trim_white_space(text.cell->raw())),
        day_first ? records::DateConvention::day_month_year : records::DateConvention::month_day_year};
}

std::pair<char32_t, char32_t> prove_decimal_convention(std::span<const import::WorksheetRow> rows,
                                                       std::uint32_t header_row,
                                                       std::span<const std::uint64_t> amount_columns,
                                                       const std::set<std::string>& currency_tokens,
                                                       std::vector<std::string>& disclosures) {
    const import::CurrencyTokens tokens(currency_tokens);
    std::uint64_t read = 0;
    std::uint64_t point_only = 0;
    std::uint64_t comma_only = 0;
    // Cells grouped by a point or a comma, which a space-grouped reading would refuse.
    std::uint64_t point_grouped = 0;
    std::uint64_t comma_grouped = 0;
    // Cells that only a space grouping reads, by the decimal mark they prove and the space written.
    SpaceEvidence spaced;
    // Cells that only an apostrophe grouping reads.
    ApostropheEvidence apostrophed;
    for_each_amount_text(rows, header_row, amount_columns, [&](std::string_view text) {
        const bool as_point = import::parse_amount(text, U'.', U',', tokens).has_value();
        const bool as_comma = import::parse_amount(text, U',', U'.', tokens).has_value();
        if (as_point) {
            ++read;
            if (!as_comma) ++point_only;
            if (text.find(',') != std::string_view::npos) ++point_grouped;
        } else if (as_comma) {
            ++read;
            ++comma_only;
            if (text.find('.') != std::string_view::npos) ++comma_grouped;
        } else {
            spaced.consider(text, tokens);
            apostrophed.consider(text, tokens);
        }
        return false;
    });
    // An apostrophe grouping, like a space grouping, is taken only where it reads more cells than
    // the point or comma grouping it would refuse; a sheet without apostrophe-grouped cells is
    // proven exactly as before.
    if (apostrophed.cells > spaced.cells) {
        const bool comma = comma_only + apostrophed.comma_only > point_only + apostrophed.point_only;
        if (apostrophed.cells > (comma ? comma_grouped : point_grouped)) {
            disclosures.push_back(std::string("Amounts use a ") + (comma ? "comma" : "point") +
                                  " decimal with an apostrophe grouping the thousands, proven against " +
                                  cells_word(read + apostrophed.cells) + ".");
            return {comma ? U',' : U'.', U'\''};
        }
    }
    // A space grouping is taken only where it reads more cells than the point or comma grouping
    // it would refuse; a sheet without space-grouped cells is proven exactly as before.
    if (spaced.cells > 0) {
        const bool comma = comma_only + spaced.comma_only > point_only + spaced.point_only;
        if (spaced.cells > (comma ? comma_grouped : point_grouped)) {
            disclosures.push_back(std::string("Amounts use a ") + (comma ? "comma" : "point") + " decimal with " +
                                  spaced.space_name() + " grouping the thousands, proven against " +
                                  cells_word(read + spaced.cells) + ".");
            return {comma ? U',' : U'.', U' '};
        }
    }
    if (comma_only > point_only) {
        disclosures.push_back("Amounts use a comma decimal, proven against " + cells_word(read) + ".");
        return {U',', U'.'};
    }
    if (point_only > 0) {
        disclosures.push_back("Amounts use a point decimal with comma thousands, proven against " + cells_word(read) +
                              ".");
    } else {
        disclosures.push_back(
            "No amount cell distinguished the decimal convention; the point-decimal default applies.");
    }
    return {U'.', U','};
}

}  // namespace quarrow::ledger
