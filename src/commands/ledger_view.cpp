#include "commands/ledger_view.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "import/account_summaries.h"
#include "import/labels.h"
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

// The words that open a total line, as folded_letters gives them, in the languages of the ledgers
// read: "Total", "Grand total", "Summe", "Итого", "合計", …
bool opens_with_a_total_word(const std::string& text) {
    static const std::vector<std::u32string> kTotals = [] {
        std::vector<std::u32string> out;
        for (const std::string_view w :
             {"total",    "subtotal", "grandtotal", "totaal",      "groottotaal", "totale",  "summe",
              "suma",     "razem",    "toplam",     "geneltoplam", "aratoplam",   "jumlah",  "spolu",
              "celkem",   "celkom",   "ukupno",     "sveukupno",   "kokku",       "skupaj",  "yhteensä",
              "összesen", "итого",    "всего",      "разом",       "укупно",      "вкупно",  "合計",
              "合计",     "小計",     "小计",       "总计",        "總計",        "المجموع", "الإجمالي"}) {
            out.push_back(import::folded_letters(w));
        }
        return out;
    }();
    const std::u32string letters = import::folded_letters(text);
    return std::any_of(kTotals.begin(), kTotals.end(),
                       [&](const std::u32string& word) { return letters.starts_with(word); });
}

bool names_a_total(const records::NormalizedFields& n) {
    for (const std::optional<std::string>* text :
         {&n.description, &n.account_code, &n.account_name, &n.document_number, &n.journal_number}) {
        if (*text && opens_with_a_total_word(**text)) return true;
    }
    return false;
}

// Whether the row holds figures on both sides: a balance is one figure, sums are two.
bool both_sides_filled(const records::ImportedRow& row) {
    return std::any_of(row.issues.begin(), row.issues.end(), [](const records::ImportIssue& issue) {
        return issue.code == Code::conflicting_debit_and_credit;
    });
}

// What a row set aside as structure is, by the first structural issue it carries. A total or
// balance line is a total by its words or by its figures on both sides, else a balance: brought
// forward while its account has had no posting above it, a closing balance after.
SetAsideKind set_aside_kind(const records::ImportedRow& row, bool posted_before) {
    for (const records::ImportIssue& issue : row.issues) {
        if (issue.severity != records::IssueSeverity::structural) continue;
        switch (issue.code) {
            case Code::blank_row:
                return SetAsideKind::blank;
            case Code::outside_selected_date_range:
                return SetAsideKind::outside_dates;
            case Code::total_or_balance_row:
                if (names_a_total(row.normalized) || both_sides_filled(row)) return SetAsideKind::total;
                return posted_before ? SetAsideKind::closing_balance : SetAsideKind::balance_brought_forward;
            default:
                return SetAsideKind::heading;
        }
    }
    return SetAsideKind::heading;
}

std::vector<SetAsideCount> set_aside_counts(const records::ImportResult& import) {
    std::set<std::string> posted;  // accounts with a posting above the row, by code
    bool any_posted = false;
    std::map<SetAsideKind, std::uint64_t> counts;
    for (const records::ImportedRow& row : import.rows) {
        const std::optional<std::string>& account = row.normalized.account_code;
        if (row.classification != records::RowClassification::structural_excluded) {
            if (row.classification == records::RowClassification::user_excluded) continue;
            any_posted = true;
            if (account) posted.insert(*account);
            continue;
        }
        ++counts[set_aside_kind(row, account ? posted.contains(*account) : any_posted)];
    }
    std::vector<SetAsideCount> out;
    for (const auto& [kind, rows] : counts) out.push_back(SetAsideCount{kind, rows});
    return out;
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
    view.set_aside = set_aside_counts(import);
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
