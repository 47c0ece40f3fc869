/*
 * Turns a path into a proposed ledger reading; nothing is imported here. A name ending in .json
 * goes to the interchange reader. Other paths have their workbook scanned, its visible sheets
 * loaded and those sheets read with the answers given so far. The workbook entry points share one
 * helper that loads the sheets and one that moves the sheets read into the result, so the move
 * must follow the reading. Failures travel as a LedgerReadError, whose kind selects both code and
 * message. The remaining functions turn answers into import options, build the template mapping
 * and refuse a mapping without an account.
 */
#include "ledger/ledger_reading.h"

#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "import/workbook_detail.h"
#include "import/workbook_scan.h"
#include "ledger/interchange_file.h"
#include "ledger/ledger_reading_detail.h"
#include "ledger/path_text.h"
#include "ledger/reading/questions.h"
#include "platform/file_names.h"
#include "platform/unicode.h"

namespace quarrow::ledger {

namespace {

// Gives nothing when the path ends in a separator, as "books/" does, or when the name is not valid
// UTF-8, so a caller has either a name fit to show or none.
std::optional<std::string> last_component(std::string_view path) {
    const std::filesystem::path p{std::string(path)};
    if (!p.has_filename()) return std::nullopt;
    std::string name = p.filename().string();
    if (!platform::is_valid_utf8(name)) return std::nullopt;
    return name;
}

std::expected<records::LedgerReadResult, LedgerReadError> read_interchange_path(std::string_view path) {
    const auto bytes = import::read_workbook_file(std::string(path));
    if (!bytes)
        return std::unexpected(LedgerReadError{LedgerReadError::Kind::interchange_unavailable, bytes.error().detail});
    // This view borrows the bytes, so they must stay alive until the content has been parsed.
    const std::string_view content(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    const auto file = read_interchange_file(content);
    if (!file)
        return std::unexpected(LedgerReadError{LedgerReadError::Kind::interchange_invalid, file.error().message()});
    records::LedgerReadResult result;
    result.path = path_text(path);
    // The caller here has already found a last component ending in .json, so the fallback name
    // matters only if this is called by another route.
    result.file_name = last_component(path).value_or("interchange.json");
    result.read = interchange_read_disclosure(*file, result.file_name);
    return result;
}

// The visible sheets of a workbook, loaded, in workbook order.
std::expected<std::vector<import::LoadedWorksheet>, LedgerReadError> visible_sheets(std::string_view path,
                                                                                    std::string& file_name) {
    const auto scan = import::scan_workbook(path);
    if (!scan) return std::unexpected(LedgerReadError{LedgerReadError::Kind::read_failed, scan.error().message()});
    file_name = scan->file_name;
    std::vector<import::LoadedWorksheet> sheets;
    for (const records::SheetScan& s : scan->sheets) {
        // Hidden sheets are dropped before loading, so positions in the returned vector count
        // visible sheets only. The chosen and joined indices of a SheetsReading refer to this
        // vector, not to the workbook's own sheet order.
        if (s.visibility != records::SheetVisibility::visible) continue;
        // One visible sheet that cannot be loaded fails the whole reading, so no sheet is left out
        // unnoticed.
        auto sheet = import::load_worksheet(path, s.name);
        if (!sheet)
            return std::unexpected(LedgerReadError{LedgerReadError::Kind::read_failed, sheet.error().message()});
        sheets.push_back(std::move(*sheet));
    }
    // A workbook with only hidden sheets scans without error and is caught here. The detail stays
    // empty because message() has a fixed sentence for this kind.
    if (sheets.empty()) return std::unexpected(LedgerReadError{LedgerReadError::Kind::no_visible_sheets, {}});
    return sheets;
}

// The reading with the sheets it read, which an import under it takes.
WorkbookLedgerReading with_sheets(std::string_view path, std::string file_name,
                                  std::vector<import::LoadedWorksheet>& sheets, SheetsReading read) {
    WorkbookLedgerReading reading;
    reading.result.path = path_text(path);
    reading.result.file_name = std::move(file_name);
    reading.result.read = std::move(read.read);
    reading.join_mode = read.join_mode;
    // With no join, only the chosen sheet is kept and the other loaded sheets are left behind in
    // the caller's vector.
    if (read.joined.empty()) {
        reading.sheet = std::move(sheets[read.chosen]);
        return reading;
    }
    // Each joined sheet is moved out of the vector, so an index may appear only once in the join.
    for (auto& [index, sheet_read] : read.joined)
        reading.joined.push_back(JoinedSheet{std::move(sheets[index]), std::move(sheet_read)});
    return reading;
}

std::expected<WorkbookLedgerReading, LedgerReadError> read_workbook_sheets(
    std::string_view path, const std::map<std::string, std::string>& answers, std::optional<platform::Date> year_end) {
    std::string file_name;
    auto sheets = visible_sheets(path, file_name);
    if (!sheets) return std::unexpected(std::move(sheets.error()));
    // The sheets are read in place first; with_sheets then empties the ones it keeps, so these two
    // calls cannot change places.
    SheetsReading read = read_sheets(*sheets, answers, year_end);
    return with_sheets(path, std::move(file_name), *sheets, std::move(read));
}

}  // namespace

// Two kinds share the last code, so only message() tells a failed read from a workbook without
// visible sheets.
std::string_view LedgerReadError::code() const {
    switch (kind) {
        case Kind::interchange_unavailable:
            return "AUDIT_INTERCHANGE_UNAVAILABLE";
        case Kind::interchange_invalid:
            return "AUDIT_INTERCHANGE_INVALID";
        case Kind::read_failed:
        case Kind::no_visible_sheets:
            return "AUDIT_LEDGER_READ_FAILED";
    }
    return {};
}

std::string LedgerReadError::message() const {
    switch (kind) {
        case Kind::interchange_unavailable:
            return "The interchange file could not be read: " + detail;
        case Kind::interchange_invalid:
        case Kind::read_failed:
            return detail;
        case Kind::no_visible_sheets:
            return "The workbook contains no visible sheets to read.";
    }
    return {};
}

bool is_json_file_name(std::string_view path) {
    const auto name = last_component(path);
    return name && platform::has_json_extension(*name);
}

// Columns count from zero: the date is 0 and debit and credit are 5 and 6, the sixth and seventh
// columns. The numbers must stay in step with the template's column order.
records::ColumnMapping template_column_mapping() {
    records::ColumnMapping m;
    m.account_assignment = records::AccountsFromColumns{};
    m.row_join = records::OneRowPerTransaction{};
    m.amount = records::DebitCreditAmounts{5, 6, records::SignConvention::debit_positive};
    m.transaction_date = 0;
    m.account_code = 1;
    m.account_name = 2;
    m.description = 3;
    m.document_number = 4;
    return m;
}

records::ImportRequirements ledger_read_requirements() {
    return records::ImportRequirements{records::SamplingUnitKind::line, true};
}

std::expected<records::LedgerReadResult, LedgerReadError> read_engagement_ledger(
    std::string_view path, const std::map<std::string, std::string>& answers, std::optional<platform::Date> year_end) {
    // The name alone decides, before any content is read: a workbook renamed to end in .json is
    // handed to the interchange reader.
    if (is_json_file_name(path)) return read_interchange_path(path);
    auto reading = read_workbook_sheets(path, answers, year_end);
    if (!reading) return std::unexpected(std::move(reading.error()));
    // Only the result is passed on; the loaded sheets are released with the reading. An import
    // that needs them starts from read_workbook_ledger.
    return std::move(reading->result);
}

std::expected<WorkbookLedgerReading, LedgerReadError> read_workbook_ledger(
    std::string_view path, const std::map<std::string, std::string>& answers, std::optional<platform::Date> year_end) {
    return read_workbook_sheets(path, answers, year_end);
}

import::ImportRunOptions import_run_options(const std::map<std::string, std::string>& answers) {
    import::ImportRunOptions options;
    namespace questions = reading::questions;
    // Each yes-or-no option is true only when its question was answered with the first option
    // listed for it. A missing answer and a different answer both give false, so reordering a
    // question's options changes what the import does.
    const auto counted = answers.find(std::string(questions::balance_lines.id));
    options.counted_balance_lines_are_postings =
        counted != answers.end() && counted->second == questions::balance_lines.options[0];
    const auto openings = answers.find(std::string(questions::opening_lines.id));
    options.asked_openings_are_balances =
        openings != answers.end() && openings->second == questions::opening_lines.options[0];
    const auto entries = answers.find(std::string(questions::group_headings.id));
    options.carry_group_fields = entries != answers.end() && entries->second == questions::group_headings.options[0];
    options.sheet_account_source = sheet_account_source(answers);
    return options;
}

std::expected<WorkbookLedgerReading, LedgerReadError> read_workbook_by_hand(
    std::string_view path, const HandLayout& hand, const std::map<std::string, std::string>& answers,
    std::optional<platform::Date> year_end) {
    std::string file_name;
    auto sheets = visible_sheets(path, file_name);
    if (!sheets) return std::unexpected(std::move(sheets.error()));
    // Differs from read_workbook_sheets only in the reader called, so a hand-made layout gets the
    // same sheets, errors and result shape.
    SheetsReading read = read_sheets_by_hand(*sheets, hand, answers, year_end);
    return with_sheets(path, std::move(file_name), *sheets, std::move(read));
}

// Either an account code or an account name column is enough. Any account assignment other than
// from columns passes without a look at those two.
std::optional<std::string> missing_account(const records::ColumnMapping& mapping) {
    if (!std::holds_alternative<records::AccountsFromColumns>(mapping.account_assignment) || mapping.account_code ||
        mapping.account_name)
        return std::nullopt;
    return "No column is mapped as the account and no section headings give it, so every posting would be stored "
           "under no account. Map the account code or account name column, or take the account from the section "
           "headings, before importing; a sheet of one account's rows takes it from a title above the header (such "
           "as 'Account 1000 Bank') or from its name.";
}

}  // namespace quarrow::ledger
