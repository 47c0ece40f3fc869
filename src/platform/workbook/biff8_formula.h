#pragma once
// Turns the parsed-token form in which a legacy workbook stores a formula back into formula text as
// the native format stores it: A1 references, sheet-qualified where the file says so, function
// names, operators, and the spaces that the file records. A token outside the common set is a
// failure, never a guess: the caller then treats the sheet's formulas as unavailable.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/workbook/read_error.h"

namespace quarrow::platform {

// One entry of the workbook's table of sheet references (EXTERNSHEET).
struct ExternSheetRef {
    std::uint16_t supbook = 0;
    std::uint16_t first_sheet = 0;
    std::uint16_t last_sheet = 0;
};

// A workbook that references are resolved in (SUPBOOK), with the external names listed under it.
struct SupportingBook {
    enum class Kind : std::uint8_t { self, add_in, external };
    Kind kind = Kind::external;
    std::vector<std::string> names;  // EXTERNNAME texts in order
};

// A defined name of the workbook (NAME), in file order.
struct DefinedName {
    std::string text;
    bool builtin = false;  // a built-in name stored as a one-character code
};

// What the tokens refer to outside themselves.
struct FormulaContext {
    std::vector<std::string> sheet_names;  // every sheet of the workbook in file order
    std::vector<ExternSheetRef> extern_sheets;
    std::vector<SupportingBook> books;
    std::vector<DefinedName> names;
};

enum class FormulaMode : std::uint8_t {
    cell,    // a cell's own formula: references hold absolute positions
    shared,  // a formula shared by a block of cells: relative parts are offsets from the cell
};

// Decompiles `tokens` (with `extra`, the data that follows them: array constants and the like)
// for the cell at 0-based (row, column). The text has no leading '='.
std::expected<std::string, ReadError> decompile_formula(std::span<const unsigned char> tokens,
                                                        std::span<const unsigned char> extra,
                                                        const FormulaContext& context, std::uint32_t row,
                                                        std::uint32_t column, FormulaMode mode = FormulaMode::cell);

// The text of an error value by its code in the file, or "" for an unknown code.
std::string_view biff_error_text(std::uint8_t code);

// The name of a built-in function by its index, or "" when the index is not in the table.
std::string_view builtin_function_name(std::uint16_t index);

// A sheet name as a formula writes it before '!': quoted when it is not a plain name.
std::string formula_sheet_name(std::string_view name);

// A number constant as formula text; fails for values whose text form is not certain.
std::expected<std::string, ReadError> formula_number_text(double value);

}  // namespace quarrow::platform
