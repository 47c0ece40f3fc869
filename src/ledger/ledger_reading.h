#pragma once
// Reading a general ledger: the file the auditor points at becomes a proposed reading (sheet,
// header row, mapping, conventions), the sentences that disclose each decision, and the questions
// still open. A name ending ".json" is the cleaning tool's interchange file; anything else is a
// workbook, recognised as the program's own template or read from the proposed layout with the
// date order and decimal convention proven from its cells. Nothing is imported and no file is
// written.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/account_sections.h"
#include "import/import_run.h"
#include "import/workbook.h"
#include "platform/calendar.h"
#include "records/import_records.h"
#include "records/ledger_records.h"

namespace quarrow::ledger {

struct LedgerReadError {
    enum class Kind : std::uint8_t { interchange_unavailable, interchange_invalid, read_failed, no_visible_sheets };
    Kind kind = Kind::read_failed;
    std::string detail;  // the system's, the interchange reader's or the workbook reader's text

    // AUDIT_INTERCHANGE_UNAVAILABLE, AUDIT_INTERCHANGE_INVALID or AUDIT_LEDGER_READ_FAILED.
    std::string_view code() const;
    std::string message() const;
    bool operator==(const LedgerReadError&) const = default;
};

// `answers`: question id to option id, each kind of question with its answers declared once in
// reading/questions.h (the auditor's answers so far, possibly none). `year_end`: the
// engagement's financial year end, when known; dates that fall mostly years from its financial year
// are asked about, naming the calendar they look counted in.
std::expected<records::LedgerReadResult, LedgerReadError> read_engagement_ledger(
    std::string_view path, const std::map<std::string, std::string>& answers,
    std::optional<platform::Date> year_end = std::nullopt);

// How an import under a read runs, by the auditor's answers to the questions above.
import::ImportRunOptions import_run_options(const std::map<std::string, std::string>& answers);

// The answer to the question asked when a sheet's rows name no account and its title and its name
// name two: the rows beneath the header are read as the one the auditor chose.
import::SheetAccountSource sheet_account_source(const std::map<std::string, std::string>& answers);

// Every ledger read asks for line units and a description or reference on each row.
records::ImportRequirements ledger_read_requirements();

// One sheet of a join with its own reading.
struct JoinedSheet {
    import::LoadedWorksheet sheet;
    records::LedgerRead read;
};

// A workbook's reading together with the sheet it chose, loaded: an import under the reading takes
// this sheet rather than reading the file a second time. When the auditor chose to join the sheets
// that read as a ledger, `joined` holds each of them in workbook order (and `sheet` is left empty).
struct WorkbookLedgerReading {
    records::LedgerReadResult result;
    import::LoadedWorksheet sheet;
    std::vector<JoinedSheet> joined = {};
    records::LedgerAppendMode join_mode = records::LedgerAppendMode::continuation_sheets;
};

// The workbook road of `read_engagement_ledger`, whatever the path's name.
std::expected<WorkbookLedgerReading, LedgerReadError> read_workbook_ledger(
    std::string_view path, const std::map<std::string, std::string>& answers,
    std::optional<platform::Date> year_end = std::nullopt);

// A layout described by hand: the sheet, its header row, its mapping and conventions as the
// auditor set them. It is an answer to the read, not a second road: read by hand, the workbook
// goes through the read's own steps (which sheets, which account, each account's sign, the forms
// its import would block) and every question they leave open is asked before Import.
struct HandLayout {
    std::string sheet_name;
    std::uint32_t header_row = 0;
    records::ColumnMapping mapping;
    records::ImportConventions conventions;
    // What the import asks of each row: a description or reference is asked for only where required.
    records::ImportRequirements requirements = ledger_read_requirements();
};

// The workbook road of a layout described by hand; the sheets it loads are the ones imported.
std::expected<WorkbookLedgerReading, LedgerReadError> read_workbook_by_hand(
    std::string_view path, const HandLayout& hand, const std::map<std::string, std::string>& answers,
    std::optional<platform::Date> year_end = std::nullopt);

// The path's last component, ASCII lower-cased, is at least five bytes long and ends ".json";
// false when it has none or it is not valid UTF-8.
bool is_json_file_name(std::string_view path);

// The fixed mapping of the template's seven columns (Date, Account code, Account name,
// Description, Reference, Debit, Credit), debits positive.
records::ColumnMapping template_column_mapping();

// A ledger is imported under its accounts: a mapping that takes the account from a column but maps
// none would store every posting under no account, and sections are scoped by account. The
// refusal's words, or nothing when the mapping gives an account.
std::optional<std::string> missing_account(const records::ColumnMapping& mapping);

}  // namespace quarrow::ledger
