/*
 * Turns one or more imported sheets into a single ledger: postings, a description of each source,
 * warnings about periods, a running-balance check per account and a summary.
 * assemble_engagement_ledger drives it and stops at the first refusal, either for differing sign
 * conventions or, when periods are appended, for overlapping ones. The helpers read the same
 * imported rows but not the same subset: periods and balance checks use ready, review and blocked
 * rows, while postings and debit and credit totals use ready and review rows alone. The summary is
 * built last from the reconciliation and the source descriptions, so both must exist first.
 */
#include "ledger/ledger_assembly.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "import/amount_text.h"
#include "ledger/exact_amount.h"
#include "ledger/posting_totals.h"
#include "platform/calendar.h"
#include "platform/decimal.h"

namespace quarrow::ledger {

namespace {

using records::ImportedRow;
using records::RowClassification;

// The same text as INTERCHANGE_VERSION in ledger/interchange_file.h. It is written into every
// summary made here, so the two must change together.
constexpr std::string_view kInterchangeVersion = "zelvik-gl-interchange-v1";

// The rows that become postings. summarise counts the same rows as transactions, which keeps that
// count equal to the number of records.
bool is_retained(const ImportedRow& row) {
    return row.classification == RowClassification::ready || row.classification == RowClassification::review;
}
// Ready, review and blocked rows are ledger lines; the excluded ones are not.
bool is_ledger_line(const ImportedRow& row) {
    return is_retained(row) || row.classification == RowClassification::blocked;
}
// Defined as the complement of a ledger line, so a classification added later counts as discarded
// until is_ledger_line names it.
bool is_discarded(const ImportedRow& row) { return !is_ledger_line(row); }

// The account code identifies the account, and the name stands in only when there is no code. The
// result is a reference into the row, so it lasts no longer than the row does, and it is empty
// when the row has neither.
const std::optional<std::string>& key_source(const ImportedRow& row) {
    return row.normalized.account_code ? row.normalized.account_code : row.normalized.account_name;
}

// An amount text that does not read counts as zero.
platform::Decimal decimal_or_zero(const std::string& text) {
    return platform::Decimal::parse(text).value_or(platform::Decimal{});
}

std::string_view convention_name(records::SignConvention c) {
    return c == records::SignConvention::debit_positive ? "DebitPositive" : "CreditPositive";
}

// The first row carrying an amount speaks for the whole source, whatever its classification. Empty
// when no row has an amount.
std::optional<records::SignConvention> first_sign_convention(const records::ImportResult& source) {
    for (const ImportedRow& row : source.rows) {
        if (row.normalized.amount) return row.normalized.amount->sign_convention;
    }
    return std::nullopt;
}

// Needs at least one source, because front() on an empty span is undefined;
// assemble_engagement_ledger tests for that beforehand. The first source sets the convention and
// the first one that differs is named in the refusal. A source without amounts has no convention
// to conflict and is passed over.
std::expected<void, LedgerAssemblyError> check_sign_conventions(std::span<const records::ImportResult> sources) {
    const auto ledger = first_sign_convention(sources.front());
    if (!ledger) return {};
    for (const records::ImportResult& source : sources) {
        const auto own = first_sign_convention(source);
        if (!own || *own == *ledger) continue;
        return std::unexpected(LedgerAssemblyError{LedgerAssemblyError::Kind::sign_conventions_differ,
                                                   "'" + source.file_name + "' was imported as " +
                                                       std::string(convention_name(*own)) + " while the ledger is " +
                                                       std::string(convention_name(*ledger)) +
                                                       "; signed amounts cannot be compared across conventions."});
    }
    return {};
}

// The row count takes in every row, but the period is drawn from ledger lines alone, so a date on
// a total or an excluded row cannot stretch it.
records::AssembledSource assembled_source(const records::ImportResult& source) {
    records::AssembledSource out{source.file_name,   source.sheet_name, source.workbook_fingerprint,
                                 source.rows.size(), std::nullopt,      std::nullopt};
    for (const ImportedRow& row : source.rows) {
        if (!is_ledger_line(row)) continue;
        // Every kind of date on the row widens the period, not just the one ledger_record_of picks
        // for the posting. The start and end are set by the same pass, so either both are present
        // or neither is.
        for (const auto& [field, date] : row.normalized.dates) {
            if (!out.period_from || date < *out.period_from) out.period_from = date;
            if (!out.period_to || date > *out.period_to) out.period_to = date;
        }
    }
    return out;
}

// Day numbers are compared so that month ends need no special handling: 31 January and 1 February
// differ by one. A date that does not parse gives false, so the caller reports a gap rather than
// hiding one.
bool is_next_day(const std::string& before, const std::string& after) {
    const auto a = platform::parse_iso_date(before);
    const auto b = platform::parse_iso_date(after);
    if (!a || !b) return false;
    return b->day_number() == a->day_number() + 1;
}

// In order of their periods: first by start, then by end, ties kept in the order given.
std::vector<NamedPeriod> in_period_order(std::vector<NamedPeriod> periods) {
    std::stable_sort(periods.begin(), periods.end(), [](const NamedPeriod& a, const NamedPeriod& b) {
        return std::tie(a.from, a.to) < std::tie(b.from, b.to);
    });
    return periods;
}

// Each piece against those that start before it, the nearest first: where every piece shares its
// accounts with every other, the first overlap is always with the piece just before.
std::optional<PeriodOverlap> overlap_in_order(std::span<const NamedPeriod> ordered) {
    for (std::size_t j = 1; j < ordered.size(); ++j) {
        const NamedPeriod& b = ordered[j];
        // Looking only at the piece just before is not enough when accounts differ. If A covers
        // January to December for account 1000, B covers February for 2000 and C covers March for
        // 1000, C misses B but overlaps A, which is found by walking further back.
        for (std::size_t i = j; i-- > 0;) {
            const NamedPeriod& a = ordered[i];
            // The order guarantees that b starts no earlier than a, so they overlap unless b
            // starts after a ends, and the shared days run from b's start to the earlier end. Ends
            // are inclusive: a period ending on the day the next begins does overlap. The dates
            // are tested before the accounts because that is the cheaper test.
            if (!(b.from > a.to) && a.shares_accounts(b))
                return PeriodOverlap{a.name, b.name, b.from, std::min(a.to, b.to)};
        }
    }
    return std::nullopt;
}

// The accounts a source's ledger lines belong to; none where a line names none, which could be
// any.
std::set<std::string, std::less<>> source_accounts(const records::ImportResult& source) {
    std::set<std::string, std::less<>> accounts;
    for (const ImportedRow& row : source.rows) {
        if (!is_ledger_line(row)) continue;
        const std::optional<std::string>& key = key_source(row);
        // One unnamed line empties the whole set, and shares_accounts takes an empty set as
        // overlapping with anything. Skipping the line instead would let a possible double count
        // through.
        if (!key) return {};
        accounts.insert(*key);
    }
    return accounts;
}

// Consecutive periods: overlaps of pieces sharing an account refused, gaps between pieces that
// follow one another warned of, in order of the periods.
std::expected<void, LedgerAssemblyError> check_consecutive_periods(std::span<const records::ImportResult> imports,
                                                                   std::span<const records::AssembledSource> sources,
                                                                   std::vector<records::PeriodWarning>& warnings) {
    std::vector<NamedPeriod> dated;
    // The imports and their descriptions are paired by position, so the two spans must have the
    // same length and order.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const records::AssembledSource& s = sources[i];
        if (s.period_from)
            dated.push_back(NamedPeriod{s.file_name, *s.period_from, *s.period_to, source_accounts(imports[i])});
    }
    dated = in_period_order(std::move(dated));
    // Overlaps are refused before gaps are looked for, so a refused set adds no gap warnings.
    if (const auto overlap = overlap_in_order(dated))
        return std::unexpected(
            LedgerAssemblyError{LedgerAssemblyError::Kind::periods_overlap, overlap_sentence(*overlap)});
    for (std::size_t i = 1; i < dated.size(); ++i) {
        // Pieces of different accounts may share days; only one that starts after the last ends
        // leaves days uncovered.
        if (dated[i].from > dated[i - 1].to && !is_next_day(dated[i - 1].to, dated[i].from))
            warnings.push_back(records::PeriodGap{dated[i - 1].to, dated[i].from});
    }
    return {};
}

// One ledger line of an account, as the running-balance check needs it.
struct BalanceLine {
    platform::Decimal debit;
    platform::Decimal credit;
    std::optional<platform::Decimal> stated;
    std::uint32_t row_number = 0;
};

// The lines stay in the order of the source's rows, which the running-balance check depends on.
struct AccountLines {
    std::string key;
    std::vector<BalanceLine> lines;
};

// "-1234.50": an optional minus, digits, and a point with digits after it; anything else is read
// under the source's own conventions.
bool is_plain_decimal(std::string_view text) {
    std::size_t i = !text.empty() && text.front() == '-' ? 1 : 0;
    const std::size_t digits_from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // At least one digit must come before the point, so "-" and ".50" are not plain; the last test
    // likewise turns away "12.".
    if (i == digits_from) return false;
    if (i == text.size()) return true;
    if (text[i] != '.') return false;
    const std::size_t fraction_from = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i == text.size() && i > fraction_from;
}

// The plain form is tried before the source's own separators and currency tokens. An absent or
// unreadable balance gives nothing, which makes the line no checkpoint, though its debit and
// credit still count towards the movement.
std::optional<platform::Decimal> stated_balance(const ImportedRow& row, const records::ImportConventions& conventions,
                                                const import::CurrencyTokens& tokens) {
    if (!row.normalized.running_balance) return std::nullopt;
    const std::string& text = *row.normalized.running_balance;
    if (is_plain_decimal(text)) {
        if (auto plain = platform::Decimal::parse(text)) return *plain;
    }
    auto read = import::parse_amount(text, conventions.decimal.decimal_separator,
                                     conventions.decimal.thousands_separator, tokens);
    if (!read) return std::nullopt;
    return *read;
}

// The source's ledger lines grouped by account key, keys in first-seen order.
std::vector<AccountLines> accounts_of(const records::ImportResult& source) {
    const import::CurrencyTokens tokens(source.conventions.accepted_currency_tokens);
    std::vector<AccountLines> accounts;
    // Maps a key to its position in accounts. A position stays valid when the vector grows, where
    // a pointer or reference might not.
    std::unordered_map<std::string, std::size_t> index;
    for (const ImportedRow& row : source.rows) {
        if (!is_ledger_line(row)) continue;
        // Lines naming no account are gathered under the empty key and checked together as one
        // account.
        const std::string& key = key_source(row) ? *key_source(row) : std::string();
        const auto [it, inserted] = index.try_emplace(key, accounts.size());
        if (inserted) accounts.push_back(AccountLines{key, {}});
        // A line without an amount keeps its default debit and credit but is still added, since it
        // may state a balance.
        BalanceLine line;
        if (row.normalized.amount) {
            line.debit = decimal_or_zero(row.normalized.amount->debit);
            line.credit = decimal_or_zero(row.normalized.amount->credit);
        }
        line.stated = stated_balance(row, source.conventions, tokens);
        line.row_number = row.identity.original_row_number;
        accounts[it->second].lines.push_back(line);
    }
    return accounts;
}

// Works out the opening balance from the first stated one, then tests each later stated balance
// against it. With debits raising the balance, a debit of 100 stated as 1100 gives an opening of
// 1000; a credit of 30 stated as 1070 then agrees, since 1000 + 100 - 30 = 1070. The outcome is
// one agreed row and a closing balance of 1070. The first mismatch ends the check and reports that
// row.
records::RunningBalanceOutcome reconcile_account(std::span<const BalanceLine> lines, records::SignConvention polarity) {
    const bool debit_positive = polarity == records::SignConvention::debit_positive;
    ExactAmount movement;
    std::optional<ExactAmount> opening;
    std::uint32_t agreed = 0;
    ExactAmount debits;
    ExactAmount credits;
    for (const BalanceLine& line : lines) {
        debits.add(line.debit);
        credits.add(line.credit);
        movement.add(debit_positive ? line.debit : line.credit);
        movement.subtract(debit_positive ? line.credit : line.debit);
        if (!line.stated) continue;
        // The movement already includes this line and any unstated ones before it, so subtracting
        // it gives the balance ahead of the account's first line. This row fixes the opening and
        // proves nothing by itself, so it is not counted as agreed.
        if (!opening) {
            opening = ExactAmount(*line.stated);
            opening->subtract(movement);
            continue;
        }
        ExactAmount expected = *opening;
        expected.add(movement);
        if (!expected.equals(ExactAmount(*line.stated)))
            return records::RunningBalanceDiverged{line.row_number, expected.text(), line.stated->to_string()};
        ++agreed;
    }
    if (!opening) return records::NoRunningBalance{debits.text(), credits.text()};
    // Movement after the last stated balance is included, so the closing balance covers every line
    // of the account.
    ExactAmount closing = *opening;
    closing.add(movement);
    return records::RunningBalanceReconciled{agreed, polarity, opening->text(), closing.text()};
}

bool diverged(const records::RunningBalanceOutcome& o) {
    return std::holds_alternative<records::RunningBalanceDiverged>(o);
}

// Debits raising the balance are tried first; credits raising it replace a divergence only when
// they reconcile.
records::RunningBalanceOutcome reconcile_either_way(std::span<const BalanceLine> lines) {
    // For a credit of 100 stated as 500 and then a credit of 50 stated as 550, this first try
    // derives an opening of 600, expects 450 and diverges. The second derives 400, expects 550 and
    // reconciles. If both fail, the figures reported are those of the first try.
    records::RunningBalanceOutcome outcome = reconcile_account(lines, records::SignConvention::debit_positive);
    if (!diverged(outcome)) return outcome;
    records::RunningBalanceOutcome other = reconcile_account(lines, records::SignConvention::credit_positive);
    if (std::holds_alternative<records::RunningBalanceReconciled>(other)) return other;
    return outcome;
}

// A key seen again in a later source keeps its first outcome unless the later one diverged.
std::vector<records::AccountReconciliation> reconcile_running_balances(std::span<const records::ImportResult> sources) {
    std::vector<records::AccountReconciliation> entries;
    std::unordered_map<std::string, std::size_t> index;
    for (const records::ImportResult& source : sources) {
        // Each source is checked by itself with a freshly derived opening balance; nothing is
        // carried from one source to the next.
        for (AccountLines& account : accounts_of(source)) {
            records::RunningBalanceOutcome outcome = reconcile_either_way(account.lines);
            const auto found = index.find(account.key);
            if (found == index.end()) {
                // The key is copied into the index before the next statement moves it into the
                // entry, so these two must stay in this order.
                index.emplace(account.key, entries.size());
                entries.push_back(records::AccountReconciliation{std::move(account.key), std::move(outcome)});
            } else if (diverged(outcome)) {
                entries[found->second].outcome = std::move(outcome);
            }
        }
    }
    return entries;
}

// The label under which a discarded row is counted: the code of its first structural or
// user-decision issue when that is one of the six named kinds of discard, else "other".
std::string_view discard_label(const ImportedRow& row) {
    // The first issue of either severity settles the label: if its code is not a named one the row
    // is "other", even when a later issue has a named code.
    for (const records::ImportIssue& issue : row.issues) {
        if (issue.severity != records::IssueSeverity::structural &&
            issue.severity != records::IssueSeverity::user_decision)
            continue;
        switch (issue.code) {
            case records::ImportIssueCode::blank_row:
            case records::ImportIssueCode::repeated_header:
            case records::ImportIssueCode::total_or_balance_row:
            case records::ImportIssueCode::section_header_row:
            case records::ImportIssueCode::user_excluded:
            case records::ImportIssueCode::outside_selected_date_range:
                // The enumerator's value is the position in the table of wire names, so the table
                // must follow the order of the enum.
                return json_wire_names(records::ImportIssueCode{})[static_cast<std::size_t>(issue.code)];
            default:
                return "other";
        }
    }
    return "other";
}

// One retained row as a posting.
records::GeneralLedgerRecord ledger_record_of(const ImportedRow& row) {
    const records::NormalizedFields& n = row.normalized;
    records::GeneralLedgerRecord r;
    r.account_code = n.account_code.value_or("");
    r.account_name = n.account_name.value_or("");
    r.account_code_synthesised = n.account_code_synthesised;
    // The transaction date wins, then the posting date, then the document date. A row with none of
    // them leaves the date at its default.
    for (const records::DateField field :
         {records::DateField::transaction, records::DateField::posting, records::DateField::document}) {
        if (const auto it = n.dates.find(field); it != n.dates.end()) {
            r.date = it->second;
            break;
        }
    }
    // The document number is preferred, then the journal number, then the batch number; the
    // reference is empty when all three are absent.
    r.reference = n.document_number ? n.document_number : n.journal_number ? n.journal_number : n.batch_number;
    r.description = n.description;
    r.source_type = n.source_type;
    if (n.amount) {
        r.signed_amount = n.amount->signed_amount;
        r.debit_as_shown = n.amount->debit;
        r.credit_as_shown = n.amount->credit;
    } else {
        r.signed_amount = "0";
    }
    r.source_row_identity = row.identity;
    return r;
}

// Sorts every row into exactly one of three counts: discarded, blocked or transactions. Blocked
// rows go no further than their count, so they add nothing to the totals or the number of
// accounts, although they did take part in the reconciliation passed in.
records::LedgerImportSummary summarise(std::span<const records::ImportResult> sources,
                                       std::span<const records::AccountReconciliation> reconciliation,
                                       std::span<const records::AssembledSource> assembled) {
    records::LedgerImportSummary s;
    s.interchange_version = std::string(kInterchangeVersion);
    std::unordered_set<std::string> keys;
    PostingTotals totals;
    for (const records::ImportResult& source : sources) {
        for (const ImportedRow& row : source.rows) {
            if (is_discarded(row)) {
                ++s.discarded_total;
                ++s.discarded[std::string(discard_label(row))];
                continue;
            }
            if (row.classification == RowClassification::blocked) {
                ++s.blocked;
                continue;
            }
            ++s.transactions;
            if (const auto& key = key_source(row)) keys.insert(*key);
            if (row.normalized.account_code_synthesised) ++s.synthesised_account_codes;
            if (const auto& amount = row.normalized.amount) {
                totals.add(amount->debit, amount->credit);
                // An absolute amount that does not read is counted as zero here, in line with
                // decimal_or_zero.
                const auto absolute = platform::Decimal::parse(amount->absolute);
                if (!absolute || absolute->is_zero()) ++s.zero_amount_transactions;
            }
        }
    }
    s.accounts = keys.size();
    s.debit_total = totals.debits().text();
    s.credit_total = totals.credits().text();
    s.balanced = totals.debits().equals(totals.credits());
    for (const records::AccountReconciliation& entry : reconciliation) {
        if (const auto* r = std::get_if<records::RunningBalanceReconciled>(&entry.outcome)) {
            // A reconciled outcome with no agreed rows had a single stated balance, the one its
            // opening was derived from. Nothing was tested, so it counts as having no running
            // balance.
            ++(r->agreed_rows > 0 ? s.accounts_reconciled : s.accounts_without_running_balance);
        } else if (diverged(entry.outcome)) {
            ++s.accounts_diverged;
        } else {
            ++s.accounts_without_running_balance;
        }
    }
    // An empty reconciliation is not complete, and one account without a tested balance is enough
    // to make this false.
    s.reconciliation_complete =
        !reconciliation.empty() && s.accounts_diverged == 0 && s.accounts_without_running_balance == 0;
    for (const records::AssembledSource& a : assembled) {
        if (a.period_from && (!s.period_from || *a.period_from < *s.period_from)) s.period_from = a.period_from;
        if (a.period_to && (!s.period_to || *a.period_to > *s.period_to)) s.period_to = a.period_to;
    }
    return s;
}

}  // namespace

// An empty set means the accounts are unknown, so it is taken to share with everything.
bool NamedPeriod::shares_accounts(const NamedPeriod& other) const {
    if (accounts.empty() || other.accounts.empty()) return true;
    // Walks the smaller set and looks each account up in the larger one, which keeps the number of
    // lookups down.
    const NamedPeriod& fewer = accounts.size() <= other.accounts.size() ? *this : other;
    const NamedPeriod& more = &fewer == this ? other : *this;
    return std::any_of(fewer.accounts.begin(), fewer.accounts.end(),
                       [&](const std::string& a) { return more.accounts.contains(a); });
}

// Takes the periods in any order: a copy is sorted, so the caller's span is left as it was.
std::optional<PeriodOverlap> first_period_overlap(std::span<const NamedPeriod> periods) {
    return overlap_in_order(in_period_order({periods.begin(), periods.end()}));
}

std::string overlap_sentence(const PeriodOverlap& overlap) {
    return "'" + overlap.first + "' and '" + overlap.second + "' both cover " + overlap.from + " to " + overlap.to +
           "; appending them would count those transactions twice.";
}

// A refusal for lack of sources carries no detail, so its sentence is fixed here; the other kinds
// bring their own.
std::string LedgerAssemblyError::message() const {
    if (kind == Kind::no_sources) return "No imported sources were supplied.";
    return detail;
}

// The records follow the order of the sources and, within each, the order of its rows. On a
// refusal nothing assembled so far is returned.
std::expected<records::AssembledLedger, LedgerAssemblyError> assemble_engagement_ledger(
    std::span<const records::ImportResult> sources, records::LedgerAppendMode append_mode) {
    if (sources.empty()) return std::unexpected(LedgerAssemblyError{LedgerAssemblyError::Kind::no_sources, {}});
    if (auto checked = check_sign_conventions(sources); !checked) return std::unexpected(checked.error());

    records::AssembledLedger assembly;
    for (const records::ImportResult& source : sources) assembly.sources.push_back(assembled_source(source));
    // These warnings come before any about gaps. A source without dates is only warned of, and the
    // consecutive check leaves it out because it has no period to compare.
    for (const records::AssembledSource& s : assembly.sources) {
        if (!s.period_from) assembly.period_warnings.push_back(records::SourceHasNoDates{s.file_name, s.sheet_name});
    }
    // Overlaps and gaps matter only when the sources are meant to follow one another; in other
    // modes neither is looked for.
    if (append_mode == records::LedgerAppendMode::consecutive_periods) {
        if (auto checked = check_consecutive_periods(sources, assembly.sources, assembly.period_warnings); !checked)
            return std::unexpected(checked.error());
    }

    assembly.reconciliation = reconcile_running_balances(sources);
    assembly.summary = summarise(sources, assembly.reconciliation, assembly.sources);
    for (const records::ImportResult& source : sources) {
        for (const ImportedRow& row : source.rows) {
            if (is_retained(row)) assembly.records.push_back(ledger_record_of(row));
        }
    }
    return assembly;
}

}  // namespace quarrow::ledger
