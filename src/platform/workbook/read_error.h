#pragma once
// The one failure of the file readers below import: the ZIP archive, the XML pull tokenizer, the
// byte sources, the compound file, the BIFF8 records and formulas, and the workbook readers built
// on them. The readers' texts name the offset, the part, the sheet or the cell at fault, so they
// vary too much for one fixed text per kind: the detail is the reader's whole description, and the
// kind says what sort of failure it is, which is what a caller acts on.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quarrow::platform {

struct ReadError {
    enum class Kind : std::uint8_t {
        wrong_format,        // the bytes are not the kind of file asked for
        unsupported,         // a form of the format that is not read (an older version, a DOCTYPE, ...)
        encrypted,           // protected by a password
        damaged,             // a structure that contradicts itself or the bytes it lies in
        too_large,           // beyond a limit that keeps memory and time bounded (a zip bomb, a huge token)
        invalid_cell,        // a cell whose position or value cannot be (beyond the sheet, of no known type)
        not_a_number,        // a cell stored as a number whose text is no number
        unreadable_formula,  // a formula that cannot be turned into text
        missing_sheet,       // no worksheet of that number
        out_of_memory,
    };
    Kind kind;
    std::string detail;  // the reader's description of the failure

    std::string message() const { return detail; }
    bool operator==(const ReadError&) const = default;
};

// A failed read, as the readers return it.
inline std::unexpected<ReadError> read_failure(ReadError::Kind kind, std::string detail) {
    return std::unexpected(ReadError{kind, std::move(detail)});
}

// The same failure told from further out: "cannot read the styles part: " and the inner text.
inline ReadError with_context(std::string_view context, const ReadError& inner) {
    return ReadError{inner.kind, std::string(context) + inner.detail};
}

}  // namespace quarrow::platform
