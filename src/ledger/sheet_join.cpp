#include "ledger/sheet_join.h"

#include <algorithm>
#include <utility>

#include "import/import_run.h"
#include "ledger/interchange_file.h"
#include "ledger/ledger_assembly.h"

namespace quarrow::ledger {
namespace {

// Row numbers named per sheet in the sentence on rows left out; the count is always whole.
constexpr std::size_t kNamedRows = 10;

std::string rows_word(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

// The blocked rows of one sheet's import: kept in the joined ledger under their own sheet and
// row, as an import of that sheet alone keeps them, and named here.
std::string blocked_rows_sentence(const records::ImportResult& import) {
    std::uint64_t blocked = 0;
    std::string numbers;
    for (const records::ImportedRow& row : import.rows) {
        if (row.classification != records::RowClassification::blocked) continue;
        if (blocked++ < kNamedRows)
            numbers += (numbers.empty() ? "" : ", ") + std::to_string(row.identity.original_row_number);
    }
    if (blocked == 0) return {};
    return "'" + import.sheet_name + "': " + rows_word(blocked) + " could not be read and will not be sampled (row" +
           (blocked == 1 ? " " : "s ") + numbers + (blocked > kNamedRows ? " and more" : "") + ").";
}

bool is_posting(const records::ImportedRow& row) {
    return row.classification == records::RowClassification::ready ||
           row.classification == records::RowClassification::review;
}

// Where each row of the joined ledger comes from, in sheet order: a posting of the assembly,
// whose own sheet and row are kept while the rest is read again in the interchange form, or a row
// its sheet could not read, kept whole as that sheet's import left it. Rows the sheets set aside
// as headings, totals and blanks are counted in the disclosure only.
struct JoinedRowSources {
    std::vector<records::SourceIdentity> postings;
    std::vector<records::ImportedRow> unread;
    std::vector<bool> unread_next;  // one entry per joined row: true where an unread row comes
};

JoinedRowSources joined_row_sources(std::vector<records::ImportResult>& imports) {
    JoinedRowSources sources;
    for (records::ImportResult& import : imports) {
        for (records::ImportedRow& row : import.rows) {
            if (is_posting(row)) {
                sources.postings.push_back(std::move(row.identity));
                sources.unread_next.push_back(false);
            } else if (row.classification == records::RowClassification::blocked) {
                sources.unread.push_back(std::move(row));
                sources.unread_next.push_back(true);
            }
        }
        import.rows.clear();
        import.rows.shrink_to_fit();
    }
    return sources;
}

// The joined ledger's rows: `postings` are the interchange form's, one per assembled posting in
// order. False when the two disagree in number, which would pair a row with another's source.
bool join_rows(JoinedRowSources& sources, std::vector<records::ImportedRow>& postings) {
    if (postings.size() != sources.postings.size()) return false;
    std::vector<records::ImportedRow> rows;
    rows.reserve(sources.unread_next.size());
    std::size_t posting = 0;
    std::size_t unread = 0;
    for (const bool next_is_unread : sources.unread_next) {
        if (next_is_unread) {
            rows.push_back(std::move(sources.unread[unread++]));
            continue;
        }
        records::ImportedRow& row = postings[posting];
        row.identity = std::move(sources.postings[posting++]);
        rows.push_back(std::move(row));
    }
    postings = std::move(rows);
    return true;
}

// The name a joined ledger goes by where one sheet's name would stand: its sheets' names.
std::string joined_sheet_label(const std::vector<std::string>& sheets) {
    std::string label;
    for (const std::string& sheet : sheets) label += (label.empty() ? "" : " + ") + sheet;
    return label;
}

// What the joining found, as sentences after the reading's.
void append_assembly_sentences(const records::AssembledLedger& joined, std::vector<std::string>& disclosure) {
    const records::LedgerImportSummary& s = joined.summary;
    std::string held = "The joined ledger holds " + std::to_string(s.transactions) + " postings across " +
                       std::to_string(s.accounts) + (s.accounts == 1 ? " account" : " accounts");
    if (s.period_from) held += ", " + *s.period_from + " to " + *s.period_to;
    disclosure.push_back(held + "; debits " + s.debit_total + ", credits " + s.credit_total + ".");
    for (const records::PeriodWarning& warning : joined.period_warnings) {
        if (const auto* gap = std::get_if<records::PeriodGap>(&warning)) {
            disclosure.push_back("No sheet covers the days between " + gap->after + " and " + gap->before +
                                 "; postings of those days are missing from the joined ledger or were never made.");
        } else {
            const auto& undated = std::get<records::SourceHasNoDates>(warning);
            disclosure.push_back("'" + undated.sheet_name + "' has no dates, so its place in the year is not checked.");
        }
    }
    if (s.discarded_total > 0) {
        disclosure.push_back(rows_word(s.discarded_total) + " of headings, totals and blank lines " +
                             (s.discarded_total == 1 ? "was" : "were") + " set aside — they are labels, not postings.");
    }
    for (const records::AccountReconciliation& account : joined.reconciliation) {
        const auto* diverged = std::get_if<records::RunningBalanceDiverged>(&account.outcome);
        if (diverged == nullptr) continue;
        disclosure.push_back("The running balance of account " + account.account_key +
                             " disagrees with its postings from source row " +
                             std::to_string(diverged->first_divergent_row) + ": expected " + diverged->expected +
                             ", stated " + diverged->stated + ".");
    }
}

}  // namespace

std::string_view SheetJoinError::code() const {
    return kind == Kind::assembly_failed ? "AUDIT_LEDGER_ASSEMBLY_FAILED" : "AUDIT_IMPORT_FAILED";
}

std::string SheetJoinError::message() const {
    if (kind == Kind::nothing_retained) return "None of the joined sheets holds a posting that could be imported.";
    return detail;
}

std::expected<JoinedSheetsImport, SheetJoinError> import_joined_sheets(std::vector<JoinedSheet> sheets,
                                                                       records::LedgerAppendMode mode,
                                                                       std::vector<std::string> disclosure,
                                                                       import::ImportRunOptions options) {
    std::vector<records::ImportResult> imports;
    imports.reserve(sheets.size());
    for (JoinedSheet& joined : sheets) {
        const std::string name = joined.sheet.sheet_name;
        if (!joined.read.mapping) {
            return std::unexpected(
                SheetJoinError{SheetJoinError::Kind::import_failed, "'" + name + "' could not be read automatically."});
        }
        import::ImportInput input;
        input.worksheet = std::move(joined.sheet);
        input.header_row = joined.read.header_row;
        input.mapping = std::move(*joined.read.mapping);
        input.conventions = std::move(joined.read.conventions);
        input.requirements = joined.read.requirements;
        auto imported = import::run_import(std::move(input), options);
        if (!imported) {
            return std::unexpected(
                SheetJoinError{SheetJoinError::Kind::import_failed, "'" + name + "': " + imported.error().message()});
        }
        imports.push_back(std::move(*imported));
    }
    sheets.clear();
    const std::string file_name = imports.front().file_name;
    const std::string fingerprint = imports.front().workbook_fingerprint;
    // The sheets share one file name: each source is named with its sheet, so that the assembly's
    // words tell them apart.
    for (records::ImportResult& import : imports) import.file_name += ", sheet " + import.sheet_name;

    auto assembled = assemble_engagement_ledger(imports, mode);
    if (!assembled)
        return std::unexpected(SheetJoinError{SheetJoinError::Kind::assembly_failed, assembled.error().message()});
    if (assembled->records.empty()) return std::unexpected(SheetJoinError{SheetJoinError::Kind::nothing_retained, {}});
    append_assembly_sentences(*assembled, disclosure);
    std::vector<std::string> sheet_names;
    std::vector<std::uint32_t> header_rows;
    for (const records::ImportResult& import : imports) {
        sheet_names.push_back(import.sheet_name);
        header_rows.push_back(import.header_row);
        if (std::string sentence = blocked_rows_sentence(import); !sentence.empty())
            disclosure.push_back(std::move(sentence));
    }
    JoinedRowSources sources = joined_row_sources(imports);
    imports.clear();

    // The joined postings are the ledger in the interchange form: imported as that form is, under
    // the workbook's own name and fingerprint, each then under its own sheet and row again.
    import::ImportInput input;
    input.worksheet = interchange_records_as_sheet(assembled->records, file_name, fingerprint);
    input.header_row = 1;
    input.mapping = template_column_mapping();
    input.conventions = interchange_import_conventions();
    input.requirements = ledger_read_requirements();
    auto imported = import::run_import(std::move(input));
    if (!imported)
        return std::unexpected(SheetJoinError{SheetJoinError::Kind::import_failed, imported.error().message()});
    carry_over_interchange_marks(imported->rows, assembled->records);
    if (!join_rows(sources, imported->rows)) {
        return std::unexpected(SheetJoinError{SheetJoinError::Kind::import_failed,
                                              "The joined postings could not be matched to their sheets' rows."});
    }
    imported->sheet_name = joined_sheet_label(sheet_names);
    imported->joined_sheets = std::move(sheet_names);
    imported->joined_header_rows = std::move(header_rows);
    imported->summary = import::count_rows_by_classification(imported->rows);
    imported->date_distribution_by_month =
        import::date_distribution_by_month(imported->rows, imported->conventions.dates.required_field);
    return JoinedSheetsImport{std::move(*imported), std::move(disclosure)};
}

}  // namespace quarrow::ledger
