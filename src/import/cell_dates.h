#pragma once
// Reading one workbook cell as a calendar date under the date convention the user confirmed. A
// day/month order that the convention leaves open is refused rather than guessed, and a plain
// number is never taken for a date serial: cells the workbook formats as dates arrive as
// native_date with their ISO text.

#include <cstdint>
#include <expected>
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

// The text path of `parse_cell_date`: the reading of a text cell's raw text.
std::expected<platform::Date, CellDateError> parse_date_text(std::string_view text, records::DateConvention convention);

}  // namespace quarrow::import
