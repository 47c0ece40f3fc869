// Reads arbitrary bytes as the texts of ledger cells: amounts under separators and currency tokens
// taken from the first bytes, and dates under each convention. Nothing may crash, whatever reads
// must be a value the types can hold, and whatever does not read is refused with its own text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "import/amount_text.h"
#include "import/cell_dates.h"
#include "platform/calendar.h"

using namespace quarrow;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

constexpr char32_t kSeparators[] = {U'.', U',', U' ', U'\'', U'\u00A0', U'\u202F', U'\u2019', U'R'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t choice = data[0];
    const std::uint8_t token_length = data[1] % 8;
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string token(rest.substr(0, token_length));
    rest.remove_prefix(std::min<std::size_t>(token_length, rest.size()));

    const char32_t decimal = (choice & 1) ? U',' : U'.';
    const char32_t grouping = kSeparators[(choice >> 1) % std::size(kSeparators)];
    const std::optional<char32_t> thousands =
        ((choice >> 4) & 1) || grouping == decimal ? std::nullopt : std::optional<char32_t>(grouping);
    std::set<std::string> tokens;
    if (!token.empty()) tokens.insert(token);
    if ((choice >> 5) & 1) tokens.insert("ZAR");

    const auto amount = import::parse_amount(rest, decimal, thousands, tokens);
    // A failure quotes the text as given.
    if (!amount) check(amount.error().detail == rest);
    if (amount) {
        check(amount->scale() <= platform::Decimal::max_scale);
        check(amount->coefficient() <= platform::Decimal::max_coefficient);
        check(!(amount->is_zero() && amount->is_negative()));
    }
    // A plain digit text is its own value whatever the conventions, when no token interferes.
    if (tokens.empty() && !rest.empty() && rest.size() < 20 &&
        rest.find_first_not_of("0123456789") == std::string_view::npos) {
        const auto plain = platform::Decimal::parse(rest);
        check(amount.has_value() && plain.has_value() && *amount == *plain);
    }

    for (const auto convention : {records::DateConvention::auto_safe, records::DateConvention::day_month_year,
                                  records::DateConvention::month_day_year, records::DateConvention::iso_only}) {
        const auto date = import::parse_date_text(rest, convention);
        if (!date) check(date.error().detail == rest);
        if (date) {
            check(date->year() >= platform::MIN_YEAR && date->year() <= platform::MAX_YEAR);
            check(date->day() >= 1 && date->day() <= platform::days_in_month(date->year(), date->month()));
        }
    }
    return 0;
}
