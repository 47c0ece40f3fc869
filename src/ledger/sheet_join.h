#pragma once
// Importing the sheets of one workbook that continue one another as one ledger: each sheet is
// imported under its own reading, the imports are joined by the ledger assembly, and the joined
// postings are imported in the interchange form, as the cleaning tool's file would be. Each
// posting, and each row a sheet could not read, then stands under its own sheet and row, so the
// evidence leads back to the client's workbook. The disclosure names every sheet the ledger holds
// and what the joining found.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_run.h"
#include "ledger/ledger_reading.h"
#include "records/import_records.h"
#include "records/ledger_records.h"

namespace quarrow::ledger {

struct SheetJoinError {
    enum class Kind : std::uint8_t { import_failed, assembly_failed, nothing_retained };
    Kind kind = Kind::import_failed;
    std::string detail;  // the sheet's name and the import's text, or the assembly's message

    // AUDIT_IMPORT_FAILED or AUDIT_LEDGER_ASSEMBLY_FAILED.
    std::string_view code() const;
    std::string message() const;
    bool operator==(const SheetJoinError&) const = default;
};

struct JoinedSheetsImport {
    records::ImportResult import;
    std::vector<std::string> disclosure;
};

// `disclosure`: the joined reading's sentences, which name the sheets; the joining's follow them.
// `options`: how each sheet's own import runs (the auditor's answers it follows).
std::expected<JoinedSheetsImport, SheetJoinError> import_joined_sheets(std::vector<JoinedSheet> sheets,
                                                                       records::LedgerAppendMode mode,
                                                                       std::vector<std::string> disclosure,
                                                                       import::ImportRunOptions options = {});

}  // namespace quarrow::ledger
