#pragma once
// Reading one workbook cell as a calendar date under the date convention the user confirmed. A
// day/month order that the convention leaves open is refused rather than guessed, and a plain
// number is never taken for a date serial: cells the workbook formats as dates arrive as
// native_date with their ISO text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "import/workbook.h"
#include "platform/calendar.h"
#include "records/import_records.h"

namespace quarrow::import {

// Why a cell is no date; each kind becomes the row issue of the same name, with this error's
// message as the issue's.
struct CellDateError {
    enum class Kind : std::uint8_t {
        ambiguous_date,                    // a numeric day/month whose order the convention does not settle
        generic_numeric_date_not_allowed,  // a number cell
        invalid_date,                      // anything else that does not read (a year beyond 0000-9999 included)
    };
    Kind kind = Kind::invalid_date;
    std::string detail;  // the cell's raw text, untrimmed

    // "Date '05/03/2024' is ambiguous; select DMY or MDY explicitly.", …
    std::string message() const;
    bool operator==(const CellDateError&) const = default;
};

std::expected<platform::Date, CellDateError> parse_cell_date(const WorksheetCell& cell,
                                                             records::DateConvention convention);

// The month a name stands for in the date reader's table ("Mar", "mrt.", "Jän", "МАРТ"), or none.
std::optional<unsigned> month_of_name(std::string_view word);

// A date whose year is counted in the Minguo (Republic of China) calendar, year 1 being 1912:
// "113/03/15" is 15 March 2024. Only three-digit years are taken for one (2011 on), which no
// Gregorian form writes; none for anything else.
inline constexpr std::int64_t kMinguoOffset = 1911;
struct MinguoYear {
    std::uint32_t year = 0;
    platform::Date gregorian;
};
std::optional<MinguoYear> minguo_year(std::string_view text);

// The calendar a date's month names are written in where its script tells it (Ge'ez letters:
// the Ethiopian calendar's months), worded for the auditor; none otherwise. Such a date needs
// Gregorian dates, not merely another form of the same numbers, to read.
std::optional<std::string_view> month_names_calendar(std::string_view text);

// A text that no date order reads, whatever the convention: no date form at all ("15-MAR-2024",
// "45366" as text), or a year counted in the Minguo calendar. A date of a form that reads but that
// no calendar has ("31/09/2024") is not one: no reading mends it.
bool is_unread_date_form(std::string_view text);

// The text path of `parse_cell_date`: the reading of a text cell's raw text.
std::expected<platform::Date, CellDateError> parse_date_text(std::string_view text, records::DateConvention convention);

}  // namespace quarrow::import
