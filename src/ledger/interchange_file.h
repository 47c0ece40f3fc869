#pragma once
// The ledger-cleaning tool's interchange file: checked to be the one known version, decoded, and
// shown to the import run as a fixed seven-column sheet with a fixed mapping and conventions. The
// layout was confirmed in the cleaning tool, so nothing is asked.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "import/workbook.h"
#include "records/import_records.h"
#include "records/ledger_records.h"
#include "records/population_records.h"

namespace quarrow::ledger {

inline constexpr std::string_view INTERCHANGE_VERSION = "zelvik-gl-interchange-v1";

struct InterchangeError {
    enum class Kind : std::uint8_t { not_json, not_interchange, unreadable, disagrees_with_summary };
    Kind kind = Kind::not_json;
    // The two accounts of a file that disagrees with its summary; for an unreadable file, what is
    // at fault and where (empty when nothing more can be said).
    std::string detail;

    // "That file is not JSON.", …
    std::string message() const;
    bool operator==(const InterchangeError&) const = default;
};

// Parses the bytes as one JSON value (a byte-order mark is not JSON), checks its "version" on the
// parsed value, then decodes the file. No object anywhere in the file may give a key twice, and
// every debit and credit text must read exactly as the import reads it; a refusal names the
// member, the posting (its place and source row) or the summary at fault, in its own words rather
// than the record reader's. Its postings must then agree with its summary: as many as
// `transactions`, and their debit and credit texts adding up to `debitTotal` and `creditTotal`; a
// file that disagrees would store a ledger its own disclosure misstates.
std::expected<records::InterchangeFile, InterchangeError> read_interchange_file(std::string_view bytes);

// The header "Date", "Account code", "Account name", "Description", "Reference", "Debit",
// "Credit" in row 1 and one row per posting beneath it, every row seven cells wide.
import::LoadedWorksheet interchange_records_as_sheet(std::span<const records::GeneralLedgerRecord> records,
                                                     std::string_view file_name, std::string_view file_fingerprint);

records::ImportConventions interchange_import_conventions();

// Carries over to the import of the synthetic sheet what its seven columns cannot hold (whether a
// posting's account code was made up, its source type), row and posting paired by position.
void carry_over_interchange_marks(std::span<records::ImportedRow> rows,
                                  std::span<const records::GeneralLedgerRecord> postings);

// The reading of a decoded file: sheet "GL", header row 1, the template mapping, the interchange
// conventions and a two-line disclosure.
records::LedgerRead interchange_read_disclosure(const records::InterchangeFile& file, std::string_view file_name);

}  // namespace quarrow::ledger
