#include "ledger/import_outlook.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "import/amount_text.h"
#include "import/cell_dates.h"
#include "import/import_run.h"
#include "import/row_issues.h"
#include "ledger/ledger_period.h"
#include "ledger/reading/questions.h"
#include "ledger/reading/wording.h"
#include "platform/unicode.h"

namespace quarrow::ledger {

namespace {

using reading::counted;
using reading::without_full_stop;
using records::ImportIssueCode;

const reading::QuestionKind& kCurrencyQuestion = reading::questions::currency_token;

// Every convention an amount may be written in: a token is named only where it alone stands in the way.
constexpr std::array<std::pair<char32_t, std::optional<char32_t>>, 4> kAnyConvention = {
    {{U'.', U','}, {U',', U'.'}, {U'.', std::nullopt}, {U',', std::nullopt}}};

// Nothing an amount's own syntax could mean under either convention (a short form's closing stop
// aside), valid text, and no credit/debit mark.
bool could_be_currency(std::string_view token) {
    if (token.empty() || !platform::is_valid_utf8(token) || import::is_credit_debit_mark(token)) return false;
    return !import::overlaps_numeric_syntax(token, U'.', U',');
}

std::string raw_of(const records::ImportedRow& row, const std::optional<records::MappedField>& field) {
    if (!field) return {};
    const auto it = row.original_mapped_values.find(*field);
    return it == row.original_mapped_values.end() ? std::string() : it->second.raw;
}

// A date cell no date order reads: a text in a form that is not read (an impossible date of a
// form that reads is the client's to correct, not the reading's), or a plain number (a day serial
// the workbook does not format as a date).
bool is_unread_date(const records::ImportedRow& row, const records::ImportIssue& issue) {
    if (issue.code != ImportIssueCode::invalid_date && issue.code != ImportIssueCode::generic_numeric_date_not_allowed)
        return false;
    if (!issue.field) return false;
    const auto it = row.original_mapped_values.find(*issue.field);
    if (it == row.original_mapped_values.end()) return false;
    const records::SourceValueSnapshot& cell = it->second;
    if (cell.kind == records::SourceValueKind::text) return import::is_unread_date_form(cell.raw);
    return cell.kind == records::SourceValueKind::number && !cell.raw.empty() &&
           cell.raw.find_first_not_of("0123456789.") == std::string::npos;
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
    bool sign = false;
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < t.token.size(); ++count) {
        const platform::Utf8Decoded d = platform::decode_utf8(t.token, pos);
        const bool is_sign = d.valid && is_currency_sign(d.scalar);
        letters = letters || !is_sign;
        sign = sign || is_sign;
        pos += d.length;
    }
    // A currency sign with the country's letters ("GH¢", "R$", "US$") is a currency however
    // close to the digits it stands: no number is mistyped as a currency sign.
    if (sign) return true;
    const bool code = count == 3 && std::all_of(t.token.begin(), t.token.end(), [](char c) {
                          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                      });
    if (code) return true;
    // Where the example is a credit, its sign or parenthesis stands outside the token.
    std::string_view cell = t.example;
    while (!cell.empty() && (cell.front() == '-' || cell.front() == '+' || cell.front() == '(')) cell.remove_prefix(1);
    while (cell.starts_with("\xE2\x88\x92")) cell.remove_prefix(3);  // U+2212, the minus sign
    const std::size_t at = cell.find(t.token);
    if (at == std::string_view::npos) return false;
    const std::string_view before = cell.substr(0, at);
    const std::string_view after = cell.substr(at + t.token.size());
    const bool apart_after = !after.empty() && (after.front() == ' ' || after.starts_with("\xC2\xA0"));
    const bool apart_before = !before.empty() && (before.back() == ' ' || before.ends_with("\xC2\xA0"));
    // A short form's closing stop sets it apart from the digits after it ("Rs.500").
    const bool closed = t.token.ends_with('.');
    return before.empty() ? apart_after || closed : apart_before;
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

// Calendars whose years run a fixed distance from the Gregorian ones, as far as a ledger's dates
// can tell them apart: the distance of a year from the Gregorian year it stands for.
struct OtherCalendar {
    std::int64_t from;
    std::int64_t to;
    std::string_view words;
};
constexpr OtherCalendar kOtherCalendars[] = {
    {542, 544, "the Buddhist era (a Buddhist-era year is 543 years ahead of the Gregorian one)"},
    {55, 58, "the Bikram Sambat calendar of Nepal (its years run 56 or 57 ahead of the Gregorian ones)"},
    {-623, -620, "the Solar Hijri calendar (its years run 621 or 622 behind the Gregorian ones)"},
    {-581, -576, "the Islamic Hijri calendar (its lunar years run about 579 behind the Gregorian ones)"},
    {-1912, -1910, "the Minguo calendar of Taiwan (its year 1 is 1912, so year 113 is 2024)"},
    {-2019, -2017, "a Japanese era (Reiwa 1 is 2019)"},
    {-8, -7, "the Ethiopian calendar (its years run 7 or 8 behind the Gregorian ones)"},
};

// A year whose distance from the financial year fits a calendar that runs close to the Gregorian
// one (within the years a Gregorian ledger kept long may stray): counted in that calendar, never
// taken for a Gregorian year.
bool in_near_calendar(std::int64_t year, std::int64_t first_year, std::int64_t last_year, std::int64_t slack) {
    return std::any_of(std::begin(kOtherCalendars), std::end(kOtherCalendars), [&](const OtherCalendar& c) {
        const bool near = c.from >= -slack && c.to <= slack;
        return near && year - last_year <= c.to && year - first_year >= c.from && year < first_year;
    });
}
constexpr std::string_view kAnotherEra =
    "another era (a Buddhist-era year, for one, is 543 years ahead of the Gregorian one)";

// The calendars a year may be counted in, given the Gregorian years it may stand for.
std::string calendar_words(std::int64_t year, std::int64_t first_year, std::int64_t last_year) {
    std::string words;
    for (const OtherCalendar& c : kOtherCalendars) {
        if (year - last_year > c.to || year - first_year < c.from) continue;
        words += (words.empty() ? "" : ", or ") + std::string(c.words);
    }
    return words.empty() ? std::string(kAnotherEra) : words;
}

}  // namespace

namespace {

// A row's amount as the import would store it, debits positive; none where it has none.
std::optional<platform::Decimal> net_amount(const records::ImportedRow& row) {
    if (!row.normalized.amount) return std::nullopt;
    // Debit less credit: a row read with both figures moves the balance by their difference.
    const records::NormalizedAmount& a = *row.normalized.amount;
    const auto debit = platform::Decimal::parse(a.debit);
    const auto credit = platform::Decimal::parse(a.credit);
    if (!debit || !credit) return std::nullopt;
    const auto net = debit->subtract(*credit);
    if (!net) return std::nullopt;
    return *net;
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

// Every mapped date cell of the row is blank: a date written in a form or an order not yet read
// is asked about as such.
bool no_date_written(const records::ImportedRow& row) {
    for (const records::DateField field :
         {records::DateField::transaction, records::DateField::posting, records::DateField::document}) {
        if (!platform::trim_white_space(raw_of(row, import::date_mapped_field(field))).empty()) return false;
    }
    return true;
}

}  // namespace

void ImportOutlook::add(const records::ImportedRow& row) {
    ++rows;
    const std::size_t disagreed = totals.disagreements.size();
    tally_totals(totals, row, [this](const records::ImportedRow& r) { return debit_less_credit(r); });
    if (totals.disagreements.size() > disagreed) disagreeing_rows.push_back(row.identity);
    const records::RowClassification c = row.classification;
    if (c == records::RowClassification::ready || c == records::RowClassification::review) ++usable;
    if (c == records::RowClassification::structural_excluded)
        set_aside_rows.push_back(row.identity.original_row_number);
    if (const records::NormalizedFields& n = row.normalized; n.amount &&
                                                             c != records::RowClassification::structural_excluded &&
                                                             c != records::RowClassification::user_excluded) {
        // One side holds the magnitude and the other "0"; a row read with both figures counts on both.
        if (n.amount->debit != "0") ++debit_postings;
        if (n.amount->credit != "0") ++credit_postings;
        const std::optional<std::string>& account = n.account_code ? n.account_code : n.account_name;
        // A ledger's rows come account by account: the set is looked in only where the account changes.
        if (account && (posted_accounts.empty() || last_posted_account != *account)) {
            posted_accounts.insert(*account);
            last_posted_account = *account;
        }
    }
    if (c != records::RowClassification::structural_excluded) {
        if (!row.normalized.dates.empty()) {
            ++dates_read;
            const std::string& iso = row.normalized.dates.begin()->second;
            if (const auto date = platform::parse_iso_date(iso)) {
                DayRows& day = date_days[*date];
                if (day.rows++ == 0)
                    day.example = raw_of(row, import::date_mapped_field(row.normalized.dates.begin()->first));
                // Few distinct years in a ledger: the last one met is most often the row's.
                const std::int64_t year = date->year();
                auto it = std::find_if(date_years.rbegin(), date_years.rend(),
                                       [&](const YearRows& y) { return y.year == year; });
                if (it != date_years.rend()) {
                    ++it->rows;
                } else {
                    date_years.push_back(
                        {year, 1, raw_of(row, import::date_mapped_field(row.normalized.dates.begin()->first))});
                }
            }
        } else {
            const auto unread = std::find_if(row.issues.begin(), row.issues.end(),
                                             [&](const records::ImportIssue& i) { return is_unread_date(row, i); });
            // Only a posting's date: a label in the date column of a row without an amount (a
            // page title, "History Balance:") is no date the auditor could mend.
            if (unread != row.issues.end() && row.normalized.amount) {
                if (dates_unread++ == 0) date_example = raw_of(row, unread->field);
            } else if (row.normalized.amount && c != records::RowClassification::user_excluded &&
                       no_date_written(row)) {
                if (undated_postings++ == 0) undated_example = row.identity.original_row_number;
            }
        }
    }
    if (c != records::RowClassification::blocked) return;
    ++blocked;
    if (!row.normalized.amount && std::any_of(row.issues.begin(), row.issues.end(), [](const records::ImportIssue& i) {
            return i.code == ImportIssueCode::invalid_date ||
                   i.code == ImportIssueCode::generic_numeric_date_not_allowed;
        }))
        blocked_without_amount.push_back(row.identity.original_row_number);
    std::set<ImportIssueCode> seen;
    const records::ImportIssue* other_cause = nullptr;
    for (const records::ImportIssue& issue : row.issues) {
        if (issue.severity != records::IssueSeverity::blocked) continue;
        if (seen.insert(issue.code).second) {
            Cause& cause = causes[issue.code];
            if (cause.rows++ == 0) cause.example = issue.message;
        }
        if (!other_cause && issue.code != ImportIssueCode::unconfirmed_currency_token) other_cause = &issue;
        if (issue.code == ImportIssueCode::negative_debit_or_credit && issue.field &&
            issue.field->kind == records::MappedFieldKind::amount && signs_against_marks++ == 0) {
            const auto mark = records::mapped_field(records::MappedFieldKind::debit_credit_indicator);
            sign_example = "row " + std::to_string(row.identity.original_row_number) + ": '" +
                           std::string(platform::trim_white_space(raw_of(row, issue.field))) + "' beside '" +
                           std::string(platform::trim_white_space(raw_of(row, mark))) + "'";
        }
        if (issue.code == ImportIssueCode::unknown_debit_credit_indicator) {
            const std::string written(platform::trim_white_space(
                raw_of(row, records::mapped_field(records::MappedFieldKind::debit_credit_indicator))));
            Mark& mark = unknown_marks[platform::to_lower_ascii(written)];
            if (mark.rows++ == 0) mark.written = written;
        }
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

namespace {

// A figure in a cell no date is read from: a number, or a text that reads as one.
bool holds_figure(const import::WorksheetRow& row, const records::ColumnMapping& m) {
    for (std::size_t column = 0; column < row.cells.size(); ++column) {
        if (column == m.transaction_date || column == m.posting_date || column == m.document_date) continue;
        const import::WorksheetCell& cell = row.cells[column];
        if (cell.kind == records::SourceValueKind::number) return true;
        if (cell.kind == records::SourceValueKind::text &&
            platform::Decimal::parse(platform::trim_white_space(cell.raw())).has_value())
            return true;
    }
    return false;
}

// Of the blocked rows without an amount and with a date that does not read, those that carry
// figures: a page title carries none.
void note_unread_rows_with_figures(ImportOutlook& outlook, const import::LoadedWorksheet& sheet,
                                   const records::ColumnMapping& m) {
    if (outlook.blocked_without_amount.empty()) return;
    const std::set<std::uint32_t> rows(outlook.blocked_without_amount.begin(), outlook.blocked_without_amount.end());
    for (const import::WorksheetRow& row : sheet.rows) {
        if (!rows.contains(row.original_row_number) || !holds_figure(row, m)) continue;
        if (outlook.unread_rows_with_figures.empty()) {
            for (const std::optional<std::uint64_t>& column : {m.transaction_date, m.posting_date, m.document_date}) {
                if (column && *column < row.cells.size() && outlook.unread_row_example.empty())
                    outlook.unread_row_example = platform::trim_white_space(row.cells[*column].raw());
            }
        }
        outlook.unread_rows_with_figures.push_back(row.original_row_number);
    }
}

}  // namespace

ImportOutlook import_outlook(const import::LoadedWorksheet& sheet, const records::LedgerRead& read,
                             const import::ImportRunOptions& options) {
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
        options, &outlook.figures);
    note_unread_rows_with_figures(outlook, sheet, *read.mapping);
    import::CountedBalanceLines::Found found = witness.finish();
    outlook.counted_balance_lines = std::move(found.unnumbered);
    outlook.counted_numbered_lines = std::move(found.numbered);
    for (const auto* lines : {&outlook.counted_balance_lines, &outlook.counted_numbered_lines}) {
        for (const std::uint64_t row : *lines) {
            if (found.moved.contains(row)) outlook.moved_balance_lines.insert(row);
        }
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

std::optional<std::pair<const ImportOutlook::Grouping*, std::string_view>> ImportOutlook::commonest_grouping() const {
    if (apostrophe_grouped.cells == 0 && space_grouped.cells == 0) return std::nullopt;
    if (apostrophe_grouped.cells >= space_grouped.cells) return std::pair{&apostrophe_grouped, "an apostrophe"};
    return std::pair{&space_grouped, "a space"};
}

std::set<std::string> accepted_currency_tokens(const std::map<std::string, std::string>& answers) {
    std::set<std::string> tokens = DEFAULT_CURRENCY_TOKENS;
    for (auto it = answers.lower_bound(std::string(kCurrencyQuestion.id));
         it != answers.end() && it->first.starts_with(kCurrencyQuestion.id); ++it) {
        const std::string_view token = std::string_view(it->first).substr(kCurrencyQuestion.id.size());
        if (it->second != kCurrencyQuestion.options[0] || !could_be_currency(token)) continue;
        // Once, whatever its casing: the default tokens keep theirs.
        const std::string lower = platform::to_lower_full(token);
        const bool known = std::any_of(tokens.begin(), tokens.end(),
                                       [&](const std::string& t) { return platform::to_lower_full(t) == lower; });
        if (!known) tokens.emplace(token);
    }
    return tokens;
}

std::optional<std::string> dates_in_another_era(const ImportOutlook& outlook, std::optional<platform::Date> year_end) {
    // The Gregorian years the dates should fall in: the financial year's, or, without one, the
    // years a ledger kept today may hold.
    std::int64_t first_year = 1900;
    std::int64_t last_year = 2200;
    std::optional<FinancialYear> year;
    if (year_end) year = financial_year_ending(*year_end);
    if (year) {
        first_year = year->start.year();
        last_year = year->end.year();
    }
    // Within ten years of the financial year a date is a Gregorian one kept long, or a wrong
    // year's ledger, which the period check names; beyond, it is counted otherwise.
    const std::int64_t slack = year ? 10 : 0;
    std::uint64_t far = 0;
    const ImportOutlook::YearRows* commonest = nullptr;
    for (const ImportOutlook::YearRows& y : outlook.date_years) {
        const bool near = y.year >= first_year - slack && y.year <= last_year + slack;
        if (near && !(year && in_near_calendar(y.year, first_year, last_year, slack))) continue;
        far += y.rows;
        if (!commonest || y.rows > commonest->rows) commonest = &y;
    }
    if (far * 2 <= outlook.dates_read || !commonest) return std::nullopt;
    // Without a financial year, the Gregorian years a calendar's year may stand for are those of
    // ledgers kept in living memory.
    const std::int64_t from = year ? first_year : 1950;
    const std::int64_t to = year ? last_year : 2100;
    std::string text = std::to_string(far) + " of " + std::to_string(outlook.dates_read) + " dated rows read in years ";
    text += year ? "far from the financial year " + platform::format_iso_date(year->start) + " to " +
                       platform::format_iso_date(year->end)
                 : std::string("centuries away from any financial year");
    return text + ", such as '" + commonest->example + "' (the year " + std::to_string(commonest->year) +
           "): the years look counted in " + calendar_words(commonest->year, from, to) +
           ", which would store every date years wrong. Re-export the ledger with Gregorian years and read the file "
           "again.";
}

namespace {

// An amount read debits positive, worded by its side, as a sheet prints it: "296403.93 in
// credits", "0".
std::string side_words(const std::string& sum) {
    if (sum.starts_with('-')) return sum.substr(1) + " in credits";
    if (sum == "0") return sum;
    return sum + " in debits";
}

// How many findings the disclosure names; the working paper lists every one.
constexpr std::size_t kTotalsNamed = 5;

}  // namespace

std::vector<records::PrintedTotalDisagreement> disagreeing_totals(const ImportOutlook& outlook) {
    std::vector<records::PrintedTotalDisagreement> out;
    const auto& found = outlook.totals.disagreements;
    for (std::size_t i = 0; i < found.size() && i < outlook.disagreeing_rows.size(); ++i) {
        const PrintedTotals::Disagreement& d = found[i];
        records::PrintedTotalDisagreement each;
        each.account = d.account;
        each.printed = d.figure;
        each.posted = d.sum;
        each.row = outlook.disagreeing_rows[i];
        each.message = (d.account.empty() ? std::string("The total") : "Account " + d.account + ": the total") +
                       " on row " + std::to_string(d.row) + " prints " + side_words(d.figure) +
                       ", but the postings before it add up to " + side_words(d.sum) + ".";
        out.push_back(std::move(each));
    }
    return out;
}

std::vector<std::string> disagreeing_totals_disclosure(const ImportOutlook& outlook,
                                                       std::span<const records::PrintedTotalDisagreement> found) {
    std::vector<std::string> out;
    if (found.empty()) return out;
    const std::uint64_t all = outlook.totals.agreeing + outlook.totals.disagreeing;
    out.push_back(std::to_string(outlook.totals.disagreeing) + " of " + std::to_string(all) +
                  (all == 1 ? " total" : " totals") +
                  " this sheet prints do not add up with the postings imported; the ledger was imported as laid "
                  "out all the same.");
    for (std::size_t i = 0; i < found.size() && i < kTotalsNamed; ++i) out.push_back(found[i].message);
    if (found.size() > kTotalsNamed) {
        out.push_back(std::to_string(found.size() - kTotalsNamed) +
                      " more are listed on the working paper's Mapping and Import Issues.");
    }
    return out;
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
    if (const auto grouping = outlook.commonest_grouping()) {
        text += " Describe the layout by hand and give " + std::string(grouping->second) +
                " as the thousands separator to read its amounts.";
    }
    return text;
}

}  // namespace quarrow::ledger
