/*
 * Flattens a cell range into one string, so a single comparison covers positions, types and
 * values; each cell's type picks both its tag and the accessor its value is read through.
 */
#pragma once

#include <string>

#include "platform/float_text.h"
#include "platform/workbook/workbook_reader.h"
#include "platform/workbook/xlsx_reader.h"

namespace quarrow::testing {

// A range's cells as "B3 n 1.5 | C3 s text | D3 e0 #DIV/0!" in position order (an error cell shows
// its classified value as a number before its text).
inline std::string dump(const platform::CellRange& range) {
    using platform::ValueType;
    std::string out;
    for (std::size_t i = 0; i < range.row_count(); ++i) {
        const auto row = range.row(i);
        for (const platform::RangeCell& c : row.cells) {
            // The separator depends on the whole text so far, not on the row, so cells of
            // different rows are joined by the same " | " and none leads or trails.
            if (!out.empty()) out += " | ";
            // The position comes from the row's own number and the cell's own column, not from the
            // loop index.
            out += platform::cell_reference_text(row.row, c.column) + " ";
            switch (c.type) {
                case ValueType::number:
                    out += "n " + platform::shortest_positional(range.number(c));
                    break;
                case ValueType::date_time:
                    // A date prints as its underlying number, so only the tag tells it from a
                    // plain number.
                    out += "d " + platform::shortest_positional(range.number(c));
                    break;
                case ValueType::text:
                    out += "s ";
                    out += range.text(c);
                    break;
                case ValueType::iso_date_time:
                    out += "iso ";
                    out += range.text(c);
                    break;
                case ValueType::boolean:
                    out += range.boolean(c) ? "b 1" : "b 0";
                    break;
                case ValueType::error:
                    out += 'e';
                    // The digit is the enumerator's numeric value, so reordering that enum changes
                    // this text.
                    out += std::to_string(static_cast<int>(range.error(c)));
                    out += ' ';
                    out += range.text(c);
                    break;
                default:
                    // A type without a case above still leaves its position in the text.
                    out += "?";
                    break;
            }
        }
    }
    return out;
}

}  // namespace quarrow::testing
