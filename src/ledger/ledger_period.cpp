/*
 * Finds which stretch of the financial year a ledger's rows cover and words a warning when it
 * falls short. One pass over the import takes the earliest and latest dates of the usable rows,
 * another sorts the blocked rows into dated and undated; both pick a row's date by the same
 * helper, so their results can be compared. The warning step derives the year from its last day,
 * compares it with the postings and uses the blocked rows only to word and count what is missing.
 */
#include "ledger/ledger_period.h"

#include <cstdint>

namespace quarrow::ledger {
namespace {

using records::ImportedRow;
using records::RowClassification;

// The pointer refers into the row, so it lasts only as long as the row does. A row that lacks the
// required field falls through to its first entry in field order, which need not be its earliest
// date; null means the row has no dates at all.
const std::string* posting_date_of(const ImportedRow& row, const std::optional<records::DateField>& required) {
    const auto& dates = row.normalized.dates;
    if (required) {
        const auto it = dates.find(*required);
        if (it != dates.end()) return &it->second;
    }
    return dates.empty() ? nullptr : &dates.begin()->second;
}

// Counts months without a break across years: December 2024 gives 24299 and January 2025 gives
// 24300, so a plain comparison orders them.
std::int64_t month_index(platform::Date date) { return std::int64_t{date.year()} * 12 + date.month() - 1; }

std::string iso(platform::Date date) { return platform::format_iso_date(date); }

std::string stretch(platform::Date from, platform::Date to) { return "from " + iso(from) + " to " + iso(to); }

}  // namespace

PostingPeriod posting_period(const records::ImportResult& import) {
    PostingPeriod period;
    const auto& required = import.conventions.dates.required_field;
    for (const ImportedRow& row : import.rows) {
        if (row.classification != RowClassification::ready && row.classification != RowClassification::review) continue;
        const std::string* text = posting_date_of(row, required);
        if (text == nullptr) continue;
        const auto date = platform::parse_iso_date(*text);
        if (!date) continue;
        // Rows may come in any order, so both ends are tested for each date; the first readable
        // one sets both, which keeps the two present or absent together.
        if (!period.first || *date < *period.first) period.first = *date;
        if (!period.last || *date > *period.last) period.last = *date;
    }
    return period;
}

BlockedPlaces blocked_places(const records::ImportResult& import) {
    BlockedPlaces places;
    const auto& required = import.conventions.dates.required_field;
    for (const ImportedRow& row : import.rows) {
        if (row.classification != RowClassification::blocked) continue;
        const std::string* text = posting_date_of(row, required);
        // A row with no date and one whose text does not parse both end up as undated.
        const auto date = text ? platform::parse_iso_date(*text) : std::nullopt;
        if (date) {
            places.dated.push_back(*date);
        } else {
            ++places.undated;
        }
    }
    return places;
}

std::optional<FinancialYear> financial_year_ending(platform::Date year_end) {
    const std::int64_t year = year_end.year();
    std::optional<platform::Date> start;
    // Month ends are handled apart because their day number shifts: 30 June 2025 starts on 1 July
    // 2024, and 31 December 2024 on 1 January 2024. Otherwise 5 April 2025 goes back to 5 April
    // 2024 and starts a day later.
    if (year_end.day() == platform::days_in_month(year, year_end.month())) {
        const bool december = year_end.month() == 12;
        start = platform::Date::from_ymd(december ? year : year - 1, december ? 1 : year_end.month() + 1, 1);
    } else {
        // A day that is not the month's last exists in every year, 29 February aside (the last day).
        const auto a_year_earlier = platform::Date::from_ymd(year - 1, year_end.month(), year_end.day());
        if (a_year_earlier) start = a_year_earlier->plus_days(1);
    }
    if (!start) return std::nullopt;
    return FinancialYear{*start, year_end};
}

std::optional<std::string> period_warning(const PostingPeriod& period, platform::Date year_end,
                                          const BlockedPlaces& blocked) {
    const auto year = financial_year_ending(year_end);
    if (!year) return std::nullopt;
    const std::string year_text = iso(year->start) + " to " + iso(year->end);
    if (!period.first || !period.last) {
        return "No posting carries a date that reads, so the ledger's period cannot be checked against the "
               "financial year " +
               year_text + ".";
    }
    const std::string covered = "The postings run from " + iso(*period.first) + " to " + iso(*period.last);
    if (*period.last < year->start || *period.first > year->end) {
        return covered + ", outside the financial year " + year_text +
               ": this ledger holds none of that year. A section sliced from it samples another period.";
    }
    // With a year ending 31 December 2024, a last posting on 2 December raises no warning, but one
    // on 30 November does.
    const bool short_at_start = month_index(*period.first) > month_index(year->start);
    const bool short_at_end = month_index(*period.last) < month_index(year->end);
    if (!short_at_start && !short_at_end) return std::nullopt;
    std::string missing;
    // Blocked rows dated inside the stretches without usable postings.
    std::uint64_t blocked_there = 0;
    // Both ends are inclusive. The total runs over both calls, and no row counts twice because one
    // stretch ends before the first posting and the other starts after the last.
    const auto count_in = [&](platform::Date from, platform::Date to) {
        for (const platform::Date d : blocked.dated) blocked_there += !(d < from) && !(to < d);
    };
    if (short_at_start) {
        // The first posting is in a later month than the year's start, so the day before it still
        // lies within the year.
        missing = stretch(year->start, *period.first->plus_days(-1));
        count_in(year->start, *period.first->plus_days(-1));
    }
    if (short_at_end) {
        if (!missing.empty()) missing += " or ";
        missing += stretch(*period.last->plus_days(1), year->end);
        count_in(*period.last->plus_days(1), year->end);
    }
    const std::string opening =
        covered + ", but the financial year runs from " + iso(year->start) + " to " + iso(year->end) + ": ";
    const std::string closing =
        ". A section sliced from this ledger samples only part of the year, not the whole year.";
    // Blocked rows dated outside the missing stretches do not soften the wording, but a single
    // undated one does, since it might belong there.
    if (blocked_there == 0 && blocked.undated == 0) return opening + "nothing is posted " + missing + closing;
    std::string where;
    if (blocked_there > 0) {
        where = std::to_string(blocked_there) + (blocked_there == 1 ? " blocked row falls" : " blocked rows fall") +
                " there";
    }
    if (blocked.undated > 0) {
        where += (where.empty() ? "" : ", and ") + std::to_string(blocked.undated) +
                 (blocked.undated == 1 ? " blocked row whose date does not read may"
                                       : " blocked rows whose dates do not read may") +
                 " fall there";
    }
    return opening + "no usable posting falls " + missing + " (" + where + ")" + closing;
}

}  // namespace quarrow::ledger
