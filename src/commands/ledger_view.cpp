#include "commands/ledger_view.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "import/account_summaries.h"
#include "ledger/ledger_period.h"
#include "ledger/ledger_reading.h"

namespace quarrow::commands {

namespace {

using Code = records::ImportIssueCode;

// The issues that say one thing of one value: an amount that will not read, a date that will not
// read, a formula without a value. A row that has two of one family has one cause, not two.
Code cause_family(Code code) {
    switch (code) {
        case Code::ambiguous_amount_format:
        case Code::unconfirmed_currency_token:
            return Code::invalid_amount;
        case Code::ambiguous_date:
        case Code::generic_numeric_date_not_allowed:
            return Code::invalid_date;
        case Code::formula_result_missing:
            return Code::formula_error;
        default:
            return code;
    }
}

}  // namespace

LedgerView build_ledger_view(const records::EngagementLedgerRef& reference, std::vector<std::string> disclosure,
                             const records::EngagementLedger& ledger, std::vector<records::AccountSummary> accounts,
                             std::optional<platform::Date> year_end) {
    const records::ImportResult& import = ledger.accepted.import_result;
    LedgerView view;
    view.ledger = reference;
    view.disclosure = std::move(disclosure);
    view.ready_rows = import.summary.ready;
    view.review_rows = import.summary.review;
    view.set_aside_rows = import.summary.structural_excluded;
    view.blocked_rows = import.summary.blocked;
    std::map<records::ImportIssueCode, std::uint64_t> causes;
    for (const records::ImportedRow& row : import.rows) {
        if (row.classification != records::RowClassification::blocked) continue;
        std::set<records::ImportIssueCode> said;  // the row's causes so far, each under its family's first code
        for (const records::ImportIssue& issue : row.issues) {
            if (issue.severity != records::IssueSeverity::blocked) continue;
            if (said.insert(cause_family(issue.code)).second) ++causes[issue.code];
        }
    }
    for (const auto& [code, rows] : causes) view.blocked_causes.push_back(BlockedCause{code, rows});
    std::stable_sort(view.blocked_causes.begin(), view.blocked_causes.end(),
                     [](const BlockedCause& a, const BlockedCause& b) { return a.rows > b.rows; });
    for (const records::ImportedRow& row : import.rows) {
        if (view.blocked.size() == BLOCKED_ROW_NOTE_LIMIT) break;
        if (row.classification != records::RowClassification::blocked) continue;
        BlockedRowNote note{row.identity.original_row_number, {}};
        // Rows of two sheets share numbers: in a joined ledger each names its sheet.
        if (!import.joined_sheets.empty()) note.sheet_name = row.identity.sheet_name;
        bool first = true;
        for (const records::ImportIssue& issue : row.issues) {
            if (issue.severity != records::IssueSeverity::blocked) continue;
            if (!first) note.message += ' ';
            note.message += issue.message;
            first = false;
        }
        view.blocked.push_back(std::move(note));
    }
    view.accounts = std::move(accounts);
    const ledger::PostingPeriod period = ledger::posting_period(import);
    if (period.first) view.period_from = platform::format_iso_date(*period.first);
    if (period.last) view.period_to = platform::format_iso_date(*period.last);
    if (year_end) view.period_warning = ledger::period_warning(period, *year_end, ledger::blocked_places(import));
    view.mapped_fields = import.mapped_fields;
    // A joined ledger was read sheet by sheet: no one layout of one sheet is in force to adjust.
    if (!ledger::is_json_file_name(import.file_name) && import.joined_sheets.empty()) {
        view.reading = LedgerReadingInForce{import.sheet_name,  import.header_row,   import.mapping,
                                            import.conventions, import.requirements, import.decisions};
    }
    return view;
}

LedgerView build_ledger_view(const records::EngagementLedgerRef& reference, std::vector<std::string> disclosure,
                             const records::EngagementLedger& ledger, std::optional<platform::Date> year_end) {
    return build_ledger_view(reference, std::move(disclosure), ledger,
                             import::summarise_accounts(ledger.accepted.import_result.rows), year_end);
}

}  // namespace quarrow::commands
