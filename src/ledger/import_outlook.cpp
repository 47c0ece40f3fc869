#include "ledger/import_outlook.h"

#include <algorithm>
#include <array>
#include <utility>

#include "import/amount_text.h"
#include "import/import_run.h"
#include "import/row_issues.h"
#include "platform/unicode.h"

namespace quarrow::ledger {

namespace {

using records::ImportIssueCode;

constexpr std::string_view kCurrencyQuestionPrefix = "currency_token:";
constexpr std::string_view kAcceptChoice = "accept";
constexpr std::string_view kUnambiguousDates = "Dates are stated unambiguously; no day/month order applies.";

// Every convention an amount may be written in: a token is named only where it alone stands in the way.
constexpr std::array<std::pair<char32_t, std::optional<char32_t>>, 4> kAnyConvention = {
    {{U'.', U','}, {U',', U'.'}, {U'.', std::nullopt}, {U',', std::nullopt}}};

// Nothing an amount's own syntax could mean, and no credit/debit mark.
bool could_be_currency(std::string_view token) {
    if (token.empty() || import::is_credit_debit_mark(token)) return false;
    for (std::size_t pos = 0; pos < token.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(token, pos);
        const char32_t c = d.scalar;
        if (!d.valid || (c >= U'0' && c <= U'9') || platform::is_white_space(c) || c == U'(' || c == U')' ||
            c == U'+' || c == U'-' || c == U'.' || c == U',')
            return false;
        pos += d.length;
    }
    return true;
}

std::string raw_of(const records::ImportedRow& row, const std::optional<records::MappedField>& field) {
    if (!field) return {};
    const auto it = row.original_mapped_values.find(*field);
    return it == row.original_mapped_values.end() ? std::string() : it->second.raw;
}

// A date cell no date order reads: a text in a form that is not read, or a plain number (a day
// serial the workbook does not format as a date).
bool is_unread_date(const records::ImportedRow& row, const records::ImportIssue& issue) {
    if (issue.code != ImportIssueCode::invalid_date && issue.code != ImportIssueCode::generic_numeric_date_not_allowed)
        return false;
    if (!issue.field) return false;
    const auto it = row.original_mapped_values.find(*issue.field);
    if (it == row.original_mapped_values.end()) return false;
    const records::SourceValueSnapshot& cell = it->second;
    if (cell.kind == records::SourceValueKind::text) return true;
    return cell.kind == records::SourceValueKind::number && !cell.raw.empty() &&
           cell.raw.find_first_not_of("0123456789.") == std::string::npos;
}

std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string without_full_stop(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// What reads as a currency: a sign (no letter in it), a three-letter code, or a short form
// written apart from the digits ("Rp 1.000", "250 Ft"); a letter glued to them never does.
bool is_currency_sign(char32_t c) {
    return c == U'$' || (c >= U'\u00A2' && c <= U'\u00A5') || c == U'\u058F' || c == U'\u060B' ||
           (c >= U'\u09F2' && c <= U'\u09F3') || c == U'\u0E3F' || c == U'\u17DB' ||
           (c >= U'\u20A0' && c <= U'\u20CF') || c == U'\uFDFC' || c == U'\uFE69' || c == U'\uFF04' ||
           (c >= U'\uFFE0' && c <= U'\uFFE6');
}

bool reads_as_currency(const ImportOutlook::Token& t) {
    bool letters = false;
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < t.token.size(); ++count) {
        const platform::Utf8Decoded d = platform::decode_utf8(t.token, pos);
        letters = letters || !d.valid || !is_currency_sign(d.scalar);
        pos += d.length;
    }
    if (!letters) return true;
    const bool code = count == 3 && std::all_of(t.token.begin(), t.token.end(), [](char c) {
                          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                      });
    if (code) return true;
    const std::string_view cell = t.example;
    const std::size_t at = cell.find(t.token);
    if (at == std::string_view::npos) return false;
    const std::string_view before = cell.substr(0, at);
    const std::string_view after = cell.substr(at + t.token.size());
    const bool apart_after = !after.empty() && (after.front() == ' ' || after.starts_with("\xC2\xA0"));
    const bool apart_before = !before.empty() && (before.back() == ' ' || before.ends_with("\xC2\xA0"));
    return before.empty() ? apart_after : apart_before;
}

records::ReadQuestion currency_question(const ImportOutlook::Token& t, const ImportOutlook& o) {
    records::ReadQuestion q;
    q.id = std::string(kCurrencyQuestionPrefix) + t.token;
    q.prompt = counted(t.cells, "amount cell carries", "amount cells carry") + " '" + t.token + "'" +
               (t.example.empty() ? "" : ", such as '" + t.example + "'") +
               ", which is not a confirmed currency, so the rows that hold " + (t.cells == 1 ? "it" : "them") +
               " would be blocked. Accept '" + t.token + "' as the currency these amounts are written in?";
    if (o.blocked_otherwise.rows > 0) {
        q.prompt += " Whatever the answer, " + counted(o.blocked_otherwise.rows, "other row stays", "other rows stay") +
                    " blocked for another cause, such as \"" + without_full_stop(o.blocked_otherwise.example) + "\".";
    }
    q.options = {{std::string(kAcceptChoice), "Accept '" + t.token + "'"}};
    return q;
}

records::ReadQuestion side_marks_question(const ImportOutlook& o) {
    records::ReadQuestion q;
    q.id = "side_marks";
    q.prompt = counted(o.marked_cells, "amount cell carries", "amount cells carry") +
               " a credit/debit mark inside the amount, such as '" + o.mark_example +
               "'. The mark says which side the amount is on, and it is read only from a column of its own or "
               "from separate debit and credit columns, so these rows would be blocked. Re-export the ledger with "
               "the mark in a column of its own, or with debit and credit columns, and read it again.";
    return q;
}

// The mark that alone stands between an amount cell and a reading under the reading's own decimal
// mark: an apostrophe or a space, written in the cell, grouping its thousands. Nothing when
// neither reads it.
ImportOutlook::Grouping* grouping_of(ImportOutlook& o, std::string_view raw) {
    const std::string_view t = platform::trim_white_space(raw);
    const import::CurrencyTokens tokens(o.accepted_tokens);
    const auto reads = [&](char32_t thousands) {
        return import::parse_amount(t, o.decimal_separator, thousands, tokens).has_value();
    };
    const bool apostrophe = t.find('\'') != std::string_view::npos || t.find("\xE2\x80\x99") != std::string_view::npos;
    if (apostrophe && reads(U'\'')) return &o.apostrophe_grouped;
    const bool space = t.find(' ') != std::string_view::npos || t.find("\xC2\xA0") != std::string_view::npos ||
                       t.find("\xE2\x80\xAF") != std::string_view::npos;
    if (space && reads(U' ')) return &o.space_grouped;
    return nullptr;
}

// The separator most foreign-grouped cells would read with, named as the auditor types it.
std::optional<std::pair<const ImportOutlook::Grouping*, std::string_view>> commonest_grouping(const ImportOutlook& o) {
    if (o.apostrophe_grouped.cells == 0 && o.space_grouped.cells == 0) return std::nullopt;
    if (o.apostrophe_grouped.cells >= o.space_grouped.cells) return std::pair{&o.apostrophe_grouped, "an apostrophe"};
    return std::pair{&o.space_grouped, "a space"};
}

records::ReadQuestion grouping_question(const ImportOutlook::Grouping& g, std::string_view mark) {
    records::ReadQuestion q;
    q.id = "thousands_grouping";
    q.prompt = counted(g.cells, "amount cell groups", "amount cells group") + " the thousands with " +
               std::string(mark) + ", such as '" + g.example +
               "', which the decimal convention this sheet is read with does not, so the rows that hold " +
               (g.cells == 1 ? "it" : "them") + " would be blocked. Choose Adjust the reading and give " +
               std::string(mark) + " as the thousands separator to read " + (g.cells == 1 ? "it" : "them") + ".";
    return q;
}

records::ReadQuestion date_forms_question(const ImportOutlook& o) {
    records::ReadQuestion q;
    q.id = "date_forms";
    q.prompt = std::to_string(o.dates_unread) + " of " + std::to_string(o.dates_read + o.dates_unread) +
               " dated rows hold dates in a form that is not read, such as '" + o.date_example +
               "', so they would be blocked. Save the date column as dates in the workbook, or re-export it in a "
               "form that reads (such as 2024-03-15 or 15/03/2024), and read the file again.";
    return q;
}

// Years the reading cannot take as they stand: a Buddhist-era year is 543 ahead of the Gregorian
// one, and other eras differ again, so which offset applies is for the export to settle.
// The postings the import would store do not reproduce the totals the sheet prints: the reading
// (its decimal mark, sign or columns) is likely wrong, or, where the difference is the amount of
// the row that opens the account, that row is a balance in words not known here; asked before Import.
records::ReadQuestion totals_question(const PrintedTotals& t) {
    records::ReadQuestion q;
    q.id = "balance_disagrees";
    const std::uint64_t all = t.agreeing + t.disagreeing;
    q.prompt = "The totals this sheet prints do not add up with the amounts as it is read: the total on row " +
               std::to_string(t.first_to) + " comes to " + t.first_figure + ", but the postings from row " +
               std::to_string(t.first_from) + (t.first_account.empty() ? "" : " (account " + t.first_account + ")") +
               " up to it add up to " + t.first_sum + ", debits positive; " + std::to_string(t.disagreeing) + " of " +
               std::to_string(all) + (all == 1 ? " total disagrees" : " totals disagree") + ". ";
    if (t.first_leaves_out_opening) {
        // The amounts read as they should: the total leaves out the row that opens the account.
        const std::string row = std::to_string(t.first_from);
        q.prompt += "The difference is row " + row + "'s own amount, " + t.first_opening_amount + ": row " + row +
                    " opens the account and is read as a posting, but the total leaves it out, as it leaves out a "
                    "balance brought forward. Choose Adjust the reading and exclude row " +
                    row + ", and each row like it, if it is a balance brought forward, before importing.";
    } else {
        q.prompt +=
            "Choose Adjust the reading to check the amount columns, the decimal mark and which sign is a "
            "debit before importing.";
    }
    return q;
}

std::string date_era_text(const ImportOutlook& o) {
    return std::to_string(o.dates_far) + " of " + std::to_string(o.dates_read) +
           " dated rows read in years centuries away from any financial year, such as '" + o.far_example +
           "': the years look counted in another era (a Buddhist-era year is 543 years ahead of the Gregorian one), "
           "which would store every date years wrong. Re-export the ledger with Gregorian years and read the file "
           "again.";
}

}  // namespace

namespace {

// A row's amount as the import would store it, debits positive; none where it has none.
std::optional<platform::Decimal> net_amount(const records::ImportedRow& row) {
    if (!row.normalized.amount) return std::nullopt;
    // One side holds the magnitude and the other "0": read once, a credit negated.
    const records::NormalizedAmount& a = *row.normalized.amount;
    const auto magnitude = platform::Decimal::parse(a.absolute);
    if (!magnitude) return std::nullopt;
    return a.debit == "0" ? magnitude->negated() : *magnitude;
}

std::string_view account_of(const records::ImportedRow& row) {
    if (row.normalized.account_code) return *row.normalized.account_code;
    if (row.normalized.account_name) return *row.normalized.account_name;
    return {};
}

bool has_issue(const records::ImportedRow& row, ImportIssueCode code) {
    return std::any_of(row.issues.begin(), row.issues.end(),
                       [&](const records::ImportIssue& i) { return i.code == code; });
}

// Feeds the tally of printed totals one row the import made or would make; `figure_of` reads a
// total row's figure where the row reader leaves it unread (a debit and a credit total side by side).
void tally_totals(PrintedTotals& totals, const records::ImportedRow& row,
                  const std::function<std::optional<platform::Decimal>(const records::ImportedRow&)>& figure_of) {
    const std::uint32_t number = row.identity.original_row_number;
    const records::RowClassification c = row.classification;
    if (c == records::RowClassification::user_excluded) return;
    if (c != records::RowClassification::structural_excluded) {
        if (const auto amount = net_amount(row)) {
            totals.posting(number, *amount, account_of(row));
        } else if (c == records::RowClassification::blocked) {
            totals.unread();
        }
        return;
    }
    if (has_issue(row, ImportIssueCode::section_header_row)) {
        totals.heading();
        return;
    }
    if (!has_issue(row, ImportIssueCode::total_or_balance_row)) return;
    auto figure = net_amount(row);
    if (!figure) figure = figure_of(row);
    if (figure) totals.figure(number, *figure, account_of(row));
}

}  // namespace

void ImportOutlook::add(const records::ImportedRow& row) {
    ++rows;
    tally_totals(totals, row, [this](const records::ImportedRow& r) { return debit_less_credit(r); });
    const records::RowClassification c = row.classification;
    if (c == records::RowClassification::ready || c == records::RowClassification::review) ++usable;
    if (c != records::RowClassification::structural_excluded) {
        if (!row.normalized.dates.empty()) {
            ++dates_read;
            const std::string& iso = row.normalized.dates.begin()->second;
            if (iso.size() >= 4 && (iso.substr(0, 4) > "2200" || iso.substr(0, 4) < "1900") && dates_far++ == 0)
                far_example = raw_of(row, import::date_mapped_field(row.normalized.dates.begin()->first));
        } else {
            const auto unread = std::find_if(row.issues.begin(), row.issues.end(),
                                             [&](const records::ImportIssue& i) { return is_unread_date(row, i); });
            if (unread != row.issues.end()) {
                if (dates_unread++ == 0) date_example = raw_of(row, unread->field);
            }
        }
    }
    if (c != records::RowClassification::blocked) return;
    ++blocked;
    std::set<ImportIssueCode> seen;
    const records::ImportIssue* other_cause = nullptr;
    for (const records::ImportIssue& issue : row.issues) {
        if (issue.severity != records::IssueSeverity::blocked) continue;
        if (seen.insert(issue.code).second) {
            Cause& cause = causes[issue.code];
            if (cause.rows++ == 0) cause.example = issue.message;
        }
        if (!other_cause && issue.code != ImportIssueCode::unconfirmed_currency_token) other_cause = &issue;
        if (issue.code != ImportIssueCode::ambiguous_amount_format &&
            issue.code != ImportIssueCode::unconfirmed_currency_token && issue.code != ImportIssueCode::invalid_amount)
            continue;
        const std::string raw = raw_of(row, issue.field);
        // A typographic apostrophe is no grouping mark under the point or comma convention, so its
        // cell is said not to read at all; it is a grouping all the same, and asked as one.
        if (Grouping* g = grouping_of(*this, raw)) {
            if (g->cells++ == 0) g->example = platform::trim_white_space(raw);
            continue;
        }
        if (issue.code != ImportIssueCode::unconfirmed_currency_token) continue;
        const auto token = import::amount_token_of(raw, kAnyConvention);
        if (!token) continue;
        if (import::is_credit_debit_mark(*token)) {
            if (marked_cells++ == 0) mark_example = platform::trim_white_space(raw);
            continue;
        }
        const auto it = std::find_if(tokens.begin(), tokens.end(), [&](const Token& t) { return t.token == *token; });
        if (it != tokens.end()) {
            ++it->cells;
        } else {
            tokens.push_back(Token{*token, 1, tokens.size(), std::string(platform::trim_white_space(raw))});
        }
    }
    if (other_cause && blocked_otherwise.rows++ == 0) blocked_otherwise.example = other_cause->message;
}

std::optional<platform::Decimal> ImportOutlook::debit_less_credit(const records::ImportedRow& row) const {
    const std::string debit = raw_of(row, records::mapped_field(records::MappedFieldKind::debit_amount));
    const std::string credit = raw_of(row, records::mapped_field(records::MappedFieldKind::credit_amount));
    const import::CurrencyTokens tokens(accepted_tokens);
    const auto side = [&](const std::string& raw) -> std::optional<platform::Decimal> {
        const std::string_view t = platform::trim_white_space(raw);
        if (t.empty()) return platform::Decimal();
        const auto d = import::parse_amount(t, decimal_separator, thousands_separator, tokens);
        if (!d) return std::nullopt;
        return *d;
    };
    const auto d = side(debit);
    const auto c = side(credit);
    if (!d || !c || (d->is_zero() && c->is_zero())) return std::nullopt;
    const auto net = d->subtract(*c);
    if (!net) return std::nullopt;
    return *net;
}

std::vector<ImportOutlook::Token> ImportOutlook::currency_tokens() const {
    std::vector<Token> out;
    for (const Token& t : tokens) {
        if (could_be_currency(t.token) && reads_as_currency(t)) out.push_back(t);
    }
    std::sort(out.begin(), out.end(), [](const Token& a, const Token& b) {
        if (a.cells != b.cells) return a.cells > b.cells;
        return a.first_seen < b.first_seen;
    });
    return out;
}

ImportOutlook import_outlook(const import::LoadedWorksheet& sheet, const records::LedgerRead& read,
                             bool asked_openings_are_balances) {
    ImportOutlook outlook;
    if (!read.mapping) return outlook;
    outlook.accepted_tokens = read.conventions.accepted_currency_tokens;
    outlook.decimal_separator = read.conventions.decimal.decimal_separator;
    outlook.thousands_separator = read.conventions.decimal.thousands_separator;
    import::CountedBalanceLines witness(*read.mapping, read.conventions);
    import::visit_import_rows(
        sheet, read.header_row, *read.mapping, read.conventions, read.requirements,
        [&](const records::ImportedRow& row) {
            outlook.add(row);
            witness.add(row.identity.original_row_number, row);
        },
        &outlook.figures, asked_openings_are_balances);
    import::CountedBalanceLines::Found found = witness.finish();
    outlook.counted_balance_lines = std::move(found.unnumbered);
    for (const std::uint64_t row : outlook.counted_balance_lines) {
        if (found.moved.contains(row)) outlook.moved_balance_lines.insert(row);
    }
    return outlook;
}

ImportOutlook import_outlook(const records::ImportResult& import) {
    ImportOutlook outlook;
    outlook.accepted_tokens = import.conventions.accepted_currency_tokens;
    outlook.decimal_separator = import.conventions.decimal.decimal_separator;
    outlook.thousands_separator = import.conventions.decimal.thousands_separator;
    for (const records::ImportedRow& row : import.rows) outlook.add(row);
    return outlook;
}

std::set<std::string> accepted_currency_tokens(const std::map<std::string, std::string>& answers) {
    std::set<std::string> tokens = DEFAULT_CURRENCY_TOKENS;
    for (auto it = answers.lower_bound(std::string(kCurrencyQuestionPrefix));
         it != answers.end() && it->first.starts_with(kCurrencyQuestionPrefix); ++it) {
        const std::string_view token = std::string_view(it->first).substr(kCurrencyQuestionPrefix.size());
        if (it->second != kAcceptChoice || !could_be_currency(token)) continue;
        // Once, whatever its casing: the default tokens keep theirs.
        const std::string lower = platform::to_lower_full(token);
        const bool known = std::any_of(tokens.begin(), tokens.end(),
                                       [&](const std::string& t) { return platform::to_lower_full(t) == lower; });
        if (!known) tokens.emplace(token);
    }
    return tokens;
}

void stand_behind(const ImportOutlook& outlook, records::LedgerRead& read) {
    std::vector<records::ReadQuestion> asked;
    for (const ImportOutlook::Token& t : outlook.currency_tokens()) asked.push_back(currency_question(t, outlook));
    if (outlook.marked_cells > 0) asked.push_back(side_marks_question(outlook));
    if (const auto grouping = commonest_grouping(outlook))
        asked.push_back(grouping_question(*grouping->first, grouping->second));
    if (outlook.dates_unread * 2 > outlook.dates_read + outlook.dates_unread) {
        std::erase(read.disclosure, std::string(kUnambiguousDates));
        asked.push_back(date_forms_question(outlook));
    }
    if (auto era = dates_in_another_era(outlook)) asked.push_back(records::ReadQuestion{"date_era", *era, {}});
    // Judged once nothing else is open: an answer still to come may change the amounts.
    if (asked.empty() && read.questions.empty() && outlook.totals.disagreeing > outlook.totals.agreeing)
        asked.push_back(totals_question(outlook.totals));
    if (asked.empty() && read.questions.empty()) {
        if (auto refusal = nothing_usable(outlook))
            asked.push_back(records::ReadQuestion{"nothing_usable", *refusal, {}});
    }
    read.questions.insert(read.questions.end(), asked.begin(), asked.end());
}

std::optional<std::string> dates_in_another_era(const ImportOutlook& outlook) {
    if (outlook.dates_far * 2 <= outlook.dates_read) return std::nullopt;
    return date_era_text(outlook);
}

std::optional<std::string> nothing_usable(const ImportOutlook& outlook) {
    // A sheet with no row beneath its header is the import's own refusal.
    if (outlook.usable > 0 || outlook.rows == 0) return std::nullopt;
    std::string text = "Not one of the " + counted(outlook.rows, "row", "rows") +
                       " beneath the header reads as a posting, so nothing would be imported: ";
    if (outlook.blocked == 0) return text + "every row is set aside as a heading, a total, a balance or a blank line.";
    std::vector<std::pair<ImportIssueCode, ImportOutlook::Cause>> causes(outlook.causes.begin(), outlook.causes.end());
    std::stable_sort(causes.begin(), causes.end(),
                     [](const auto& a, const auto& b) { return a.second.rows > b.second.rows; });
    text += counted(outlook.blocked, "row is", "rows are") + " blocked";
    for (std::size_t i = 0; i < causes.size() && i < 3; ++i) {
        text += (i == 0 ? " (" : "; ") + std::to_string(causes[i].second.rows) + " as in \"" +
                without_full_stop(causes[i].second.example) + "\"";
    }
    text += ").";
    const std::vector<ImportOutlook::Token> tokens = outlook.currency_tokens();
    if (!tokens.empty()) {
        text += " Accept '" + tokens.front().token + "' as a currency token to read its amounts.";
    }
    if (const auto grouping = commonest_grouping(outlook)) {
        text += " Choose Adjust the reading and give " + std::string(grouping->second) +
                " as the thousands separator to read its amounts.";
    }
    return text;
}

}  // namespace quarrow::ledger
