#pragma once
// The period a ledger's postings cover, checked against the financial year that the engagement's
// year end implies. A ledger that stops short of the year (half a year's sheet, a ledger cut off
// before the year end) would otherwise be sampled as if it were the whole year.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/calendar.h"
#include "records/import_records.h"

namespace quarrow::ledger {

// The first and last posting date of the usable rows (ready and review), each row by its required
// date field, or by its first date when the import requires none; both absent when no usable row
// carries a date.
struct PostingPeriod {
    std::optional<platform::Date> first;
    std::optional<platform::Date> last;
    bool operator==(const PostingPeriod&) const = default;
};

PostingPeriod posting_period(const records::ImportResult& import);

// Where the blocked rows fall: the date of each that has one that reads (by the same field as a
// posting's), and how many have none, so that a stretch without usable postings is not said to
// hold nothing when blocked rows fall in it, or may.
struct BlockedPlaces {
    std::vector<platform::Date> dated;
    std::uint64_t undated = 0;
    bool operator==(const BlockedPlaces&) const = default;
};

BlockedPlaces blocked_places(const records::ImportResult& import);

// The financial year that ends on `year_end`: from the day after the same date a year earlier,
// except that a year end on a month's last day starts on the first day of the next month a year
// earlier (28 February 2025 starts on 1 March 2024). None only for a year end in year 0000.
struct FinancialYear {
    platform::Date start;
    platform::Date end;
    bool operator==(const FinancialYear&) const = default;
};

std::optional<FinancialYear> financial_year_ending(platform::Date year_end);

// The reviewer's warning when the postings cover less of the financial year than its year end
// implies, or none. The comparison is by calendar month at each end, so a last posting a few days
// before a year end that fell on a weekend or a holiday is not taken for a missing stretch. A
// ledger without dated postings is warned of, as its period cannot be checked. A stretch without
// usable postings in which blocked rows fall, or may fall, says so with their count.
std::optional<std::string> period_warning(const PostingPeriod& period, platform::Date year_end,
                                          const BlockedPlaces& blocked = {});

}  // namespace quarrow::ledger
