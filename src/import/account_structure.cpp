#include "import/account_structure.h"

#include <algorithm>
#include <cmath>

#include "import/account_sections.h"
#include "import/amount_text.h"
#include "import/heading_roles.h"
#include "import/labels.h"
#include "platform/float_text.h"
#include "platform/unicode.h"

namespace quarrow::import {

namespace {

using records::HeaderRole;

const char* plural(std::uint64_t count) { return count == 1 ? "" : "s"; }

bool has_text(const WorksheetRow& row) {
    return std::any_of(row.cells.begin(), row.cells.end(),
                       [](const WorksheetCell& cell) { return !platform::is_blank(cell.raw()); });
}

// A cumulative balance as a rough number: only its digits, minus signs and the decimal mark are
// kept, so grouping marks and currency letters fall away. Brackets make it negative. None when
// what is kept is no plain decimal number.
std::optional<double> balance_value(std::string_view text, char decimal_mark) {
    std::string kept;
    kept.reserve(text.size());
    bool digit = false;
    bool point = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (const std::size_t minus = minus_sign_length(text.substr(i)); minus != 0) {
            if (!kept.empty()) return std::nullopt;  // a minus sign leads or it is no number
            kept.push_back('-');
            i += minus - 1;
        } else if (c == decimal_mark) {
            if (point) return std::nullopt;
            point = true;
            kept.push_back('.');
        } else if (c >= '0' && c <= '9') {
            digit = true;
            kept.push_back(c);
        }
    }
    if (!digit) return std::nullopt;
    // A plain decimal beyond a double's range still reads, as a double reads it.
    std::optional<double> value = platform::read_float_text(kept);
    if (!value) return std::nullopt;
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') *value = -std::fabs(*value);
    return value;
}

}  // namespace

std::optional<LoneLabel> lone_label_cell(std::uint64_t position, const WorksheetRow& row) {
    const auto& cells = row.cells;
    auto first =
        std::find_if(cells.begin(), cells.end(), [](const WorksheetCell& c) { return is_label_text(c.raw()); });
    if (first != cells.end()) {
        if (std::any_of(first + 1, cells.end(), [](const WorksheetCell& c) { return is_label_text(c.raw()); }))
            return std::nullopt;
    } else {
        const auto non_blank = [](const WorksheetCell& c) { return !platform::is_blank(c.raw()); };
        first = std::find_if(cells.begin(), cells.end(), non_blank);
        if (first == cells.end() || std::any_of(first + 1, cells.end(), non_blank)) return std::nullopt;
    }
    return LoneLabel{position, static_cast<std::uint64_t>(first - cells.begin()),
                     platform::trim_white_space(first->raw())};
}

std::vector<std::string_view> leading_cell_texts(std::span<const WorksheetRow* const> scanned_rows,
                                                 std::uint64_t column) {
    std::vector<std::string_view> texts;
    for (const WorksheetRow* row : scanned_rows) {
        if (column >= row->cells.size()) continue;
        const std::string_view text = platform::trim_white_space(row->cells[static_cast<std::size_t>(column)].raw());
        if (!text.empty()) texts.push_back(text);
    }
    return texts;
}

namespace {

// What the steps share: the scanned rows, their lone labels, and the texts said so far.
struct Scan {
    Scan(std::vector<std::string>& observations_, std::vector<std::string>& unresolved_)
        : observations(observations_), unresolved(unresolved_) {}

    std::vector<const WorksheetRow*> rows;  // beneath the header, holding any text
    std::uint64_t first_column = 0;         // where the sheet's text starts: headings stand there
    std::vector<LoneLabel> labels;
    std::uint64_t section_rows = 0;                    // section header rows (h)
    std::uint64_t section_rows_with_code = 0;          // those that carry the account's code
    std::map<std::uint64_t, AccountSection> sections;  // by the heading's position
    bool several_accounts = false;                     // the account was seen to change down the rows
    SheetAccount named;                                // the account the sheet names above its rows
    bool one_named_account = false;                    // and every row beneath the header is read as it
    std::vector<std::string>& observations;
    std::vector<std::string>& unresolved;
};

// The rows beneath the header that hold any text (blank rows count towards the window), and
// their lone labels.
void scan_rows(std::span<const WorksheetRow> rows, std::size_t header_index, Scan& scan) {
    // The table's own first column: a title alone in column A above the header is no heading's.
    scan.first_column = first_text_column(rows.subspan(header_index));
    const std::size_t end = std::min(rows.size(), header_index + 1 + kStructureRows);
    for (std::size_t i = header_index + 1; i < end; ++i) {
        if (has_text(rows[i])) scan.rows.push_back(&rows[i]);
    }
    for (std::uint64_t position = 0; position < scan.rows.size(); ++position) {
        if (auto label = lone_label_cell(position, *scan.rows[position])) scan.labels.push_back(*label);
    }
}

// A section header row: a lone label in the first column with rows beneath it, that names a section as
// the import will read it (so neither a rule line nor a total line counts).
void count_section_rows(Scan& scan) {
    const std::uint64_t n = scan.rows.size();
    for (const LoneLabel& label : scan.labels) {
        if (label.column != scan.first_column || looks_numeric(label.text) || label.position + 1 >= n) continue;
        if (std::optional<AccountSection> section = section_of_heading(label.text)) {
            ++scan.section_rows;
            scan.section_rows_with_code += !section->code_synthesised;
            scan.sections.emplace(label.position, std::move(*section));
        }
    }
    // A heading that also carries its account's opening balance beside a balance label, with the
    // account's rows beneath it leaving the heading's column blank.
    for (std::uint64_t position = 0; position + 1 < n; ++position) {
        if (scan.sections.contains(position)) continue;
        const WorksheetRow& row = *scan.rows[position];
        const auto at = static_cast<std::size_t>(scan.first_column);
        if (at >= row.cells.size() || !is_label_text(row.cells[at].raw())) continue;
        const WorksheetRow& next = *scan.rows[position + 1];
        if (at < next.cells.size() && !platform::is_blank(next.cells[at].raw())) continue;
        if (!is_opening_balance_label(row, at)) continue;
        const bool other_text = std::any_of(row.cells.begin(), row.cells.end(), [&](const WorksheetCell& c) {
            return &c != &row.cells[at] && is_label_text(c.raw()) &&
                   read_total_or_balance_label(platform::trim_white_space(c.raw())) != LabelReading::whole;
        });
        if (other_text) continue;
        std::optional<AccountSection> section = section_of_heading(platform::trim_white_space(row.cells[at].raw()));
        if (!section || section->code_synthesised) continue;
        ++scan.section_rows;
        ++scan.section_rows_with_code;
        scan.sections.emplace(position, std::move(*section));
    }
}

// The trimmed text of a row's cell, empty when the row does not reach the column.
std::string_view cell_text(const WorksheetRow& row, std::uint64_t column) {
    return column < row.cells.size() ? platform::trim_white_space(row.cells[column].raw()) : std::string_view{};
}

std::string listed(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

void add_distinct(std::vector<std::string>& shown, std::string_view text) {
    constexpr std::size_t kShown = 3;
    if (text.empty() || shown.size() >= kShown) return;
    if (std::find(shown.begin(), shown.end(), text) == shown.end()) shown.emplace_back(text);
}

// Headings above the lines that carry account codes, and a column headed as the account whose
// values beneath those headings are other codes: the sheet names two accounts for each line.
std::optional<CompetingAccountSources> compete(const Scan& scan, const WorksheetRow& header,
                                               const std::map<HeaderRole, std::uint64_t>& columns) {
    auto account = columns.find(HeaderRole::account_code);
    if (account == columns.end()) account = columns.find(HeaderRole::account_name);
    if (account == columns.end()) return std::nullopt;
    const std::uint64_t column = account->second;
    CompetingAccountSources out;
    out.column_heading.assign(cell_text(header, column));
    const AccountSection* current = nullptr;
    bool disagree = false;
    for (std::uint64_t position = 0; position < scan.rows.size(); ++position) {
        if (const auto heading = scan.sections.find(position); heading != scan.sections.end()) {
            current = heading->second.code_synthesised ? nullptr : &heading->second;
            if (current != nullptr) add_distinct(out.heading_codes, current->code);
            continue;
        }
        const std::string_view value = cell_text(*scan.rows[position], column);
        add_distinct(out.column_values, value);
        if (current != nullptr && !value.empty() && value != current->code && value != current->name) disagree = true;
    }
    if (!disagree) return std::nullopt;
    return out;
}

// Where the account comes from: a mapped account column, a leading column of a few repeated
// codes, section header rows, or nowhere the proposal can see.
void decide_account_assignment(const WorksheetRow& header, const std::map<HeaderRole, std::uint64_t>& columns,
                               Scan& scan, AccountStructure& out) {
    const std::uint64_t n = scan.rows.size();
    const auto leading = leading_cell_texts(scan.rows, scan.first_column);
    const std::uint64_t k = leading.size();
    auto distinct_leading = [&] {
        std::vector<std::string_view> sorted = leading;
        std::sort(sorted.begin(), sorted.end());
        return static_cast<std::uint64_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
    };
    // A column that already holds a field is no account column: a date repeats too on a busy day.
    const bool leading_is_free =
        std::none_of(columns.begin(), columns.end(), [&](const auto& c) { return c.second == scan.first_column; });
    std::uint64_t d = 0;
    if (columns.contains(HeaderRole::account_code) || columns.contains(HeaderRole::account_name)) {
        if (auto competing = compete(scan, header, columns)) {
            scan.observations.push_back("Section header rows name accounts by their codes (" +
                                        listed(competing->heading_codes) + "), and the '" + competing->column_heading +
                                        "' column names other codes on the lines "
                                        "beneath them (" +
                                        listed(competing->column_values) + ").");
            scan.unresolved.push_back(competing_account_sources_text(*competing));
        } else {
            scan.observations.emplace_back("The account is named on every row, so this is a flat ledger.");
        }
        out.account_assignment = records::AccountsFromColumns{};
    } else if (n >= 4 && leading_is_free && 10 * k >= 9 * n &&
               (d = distinct_leading()) <= std::max<std::uint64_t>(3, k / 4)) {
        scan.observations.push_back("The leading column repeats " + std::to_string(d) + " account code" + plural(d) +
                                    " down every row: this ledger has already been cleaned, so the account is read "
                                    "from the column rather than from section headings.");
        out.account_assignment = records::AccountsFromColumns{};
        out.leading_account_column = scan.first_column;
        scan.several_accounts = d > 1;
    } else if (scan.section_rows > 0) {
        if (scan.section_rows_with_code > 0) {
            scan.observations.push_back(std::to_string(scan.section_rows_with_code) + " section header row" +
                                        plural(scan.section_rows_with_code) +
                                        " declare the account as 'code : name'; the account applies to the rows "
                                        "beneath each one.");
        } else {
            scan.observations.push_back(std::to_string(scan.section_rows) + " section header row" +
                                        plural(scan.section_rows) +
                                        " carry an account NAME with no code; a stable code will be synthesised from "
                                        "the name.");
        }
        out.account_assignment = records::AccountsFromSectionHeaders{};
        out.section_headers = true;
    } else if (scan.named.title || scan.named.name) {
        // The sheet names its one account above its rows; where its title and its name do not
        // settle which, the user says.
        if (scan.named.settled()) {
            scan.observations.push_back(sheet_account_observation(scan.named));
        } else {
            scan.unresolved.push_back(sheet_account_question_text(scan.named));
        }
        out.account_assignment = records::AccountsFromSectionHeaders{};
        out.section_headers = true;
        scan.one_named_account = true;
    } else {
        scan.observations.emplace_back("No account column and no section headers were found in the scanned rows.");
        scan.unresolved.emplace_back(
            "Say where the account comes from: no account column was recognised and no section header rows were "
            "seen.");
        out.account_assignment = records::AccountsFromColumns{};
    }
}

// Wrapped transactions: rows that carry only one column's value beneath a full row. Under section
// headers the headings stand in the first column and are no continuation; in a flat ledger a text
// alone in the first column is a wrapped line like any other.
void find_wrapped_transactions(Scan& scan, AccountStructure& out) {
    const std::uint64_t n = scan.rows.size();
    const std::uint64_t c = scan.labels.size();
    const bool under_headers =
        scan.section_rows > 0 && std::holds_alternative<records::AccountsFromSectionHeaders>(out.account_assignment);
    std::map<std::uint64_t, std::uint64_t> per_column;
    for (const LoneLabel& label : scan.labels) {
        if (label.position >= 1 && !(under_headers && label.column == scan.first_column)) ++per_column[label.column];
    }
    out.row_join = records::OneRowPerTransaction{};
    if (per_column.empty()) return;
    std::uint64_t column = 0;
    std::uint64_t m = 0;
    for (const auto& [col, count] : per_column) {
        if (count >= m) {  // ascending columns: on a tie the higher one wins
            column = col;
            m = count;
        }
    }
    if (n > c && 2 * m >= n - c) {
        scan.observations.push_back("Transactions wrap across two rows: " + std::to_string(m) +
                                    " rows carry only column " + std::to_string(column + 1) +
                                    " and belong to the row above.");
        out.row_join = records::ContinuationRows{column};
        out.wrapped = true;
    }
}

// A restart of the cumulative balance: where it stands among the scanned rows, and its row.
struct Restart {
    std::uint64_t position = 0;
    std::uint32_t row = 0;
    std::uint64_t previous = 0;                    // the position of the balance before it
    std::optional<std::uint64_t> before_previous;  // and of the one before that
};

// The columns that say how much a row moves the balance.
struct MovementColumns {
    std::optional<std::uint64_t> debit;
    std::optional<std::uint64_t> credit;
    std::optional<std::uint64_t> amount;
};

MovementColumns movement_columns(const std::map<HeaderRole, std::uint64_t>& columns) {
    MovementColumns m;
    const auto at = [&](HeaderRole role) -> std::optional<std::uint64_t> {
        const auto it = columns.find(role);
        return it == columns.end() ? std::nullopt : std::optional<std::uint64_t>(it->second);
    };
    m.debit = at(HeaderRole::debit);
    m.credit = at(HeaderRole::credit);
    m.amount = at(HeaderRole::amount);
    return m;
}

// The decimal mark the sheet writes its amounts in these columns with: a comma where some text
// reads only with a decimal comma ("425,26", "1.425,26") and none only with a decimal point, a
// point otherwise. Only the digits and the two marks are judged, so a sign, a bracket or a
// currency letter says nothing either way; a number cell holds the workbook's own decimal text and
// says nothing of how the sheet writes.
char text_decimal_mark(const Scan& scan, const std::vector<std::uint64_t>& columns) {
    const CurrencyTokens no_tokens;
    bool comma_only = false;
    std::string number;
    for (const WorksheetRow* row : scan.rows) {
        for (const std::uint64_t column : columns) {
            if (column >= row->cells.size()) continue;
            const WorksheetCell& cell = row->cells[column];
            if (cell.kind != records::SourceValueKind::text) continue;
            number.clear();
            bool digit = false;
            for (const char c : cell.raw()) {
                if (c == '.' || c == ',' || (c >= '0' && c <= '9')) number.push_back(c);
                digit = digit || (c >= '0' && c <= '9');
            }
            if (!digit) continue;
            const bool as_point = parse_amount(number, U'.', U',', no_tokens).has_value();
            const bool as_comma = parse_amount(number, U',', U'.', no_tokens).has_value();
            if (as_point && !as_comma) return '.';
            comma_only = comma_only || (as_comma && !as_point);
        }
    }
    return comma_only ? ',' : '.';
}

// A cell's value as a rough number: a text under the sheet's decimal mark, a number cell under its
// own point.
std::optional<double> cell_value(const WorksheetCell& cell, std::string_view text, char text_mark) {
    return balance_value(text, cell.kind == records::SourceValueKind::text ? text_mark : '.');
}

// How far a row moves the balance, as a magnitude; none when the row does not say.
std::optional<double> movement(const WorksheetRow& row, const MovementColumns& m, char text_mark) {
    const auto value_at = [&](std::uint64_t column) -> std::optional<double> {
        if (column >= row.cells.size()) return 0.0;
        const std::string_view text = platform::trim_white_space(row.cells[column].raw());
        if (text.empty()) return 0.0;
        return cell_value(row.cells[column], text, text_mark);
    };
    if (m.debit && m.credit) {
        const auto debit = value_at(*m.debit);
        const auto credit = value_at(*m.credit);
        if (!debit || !credit) return std::nullopt;
        return std::fabs(*debit - *credit);
    }
    if (m.amount) {
        const auto amount = value_at(*m.amount);
        if (!amount) return std::nullopt;
        return std::fabs(*amount);
    }
    return std::nullopt;
}

// Where the cumulative balance in column `r` restarts: a balance under half the one before it,
// after at least two balances in a run. A fall that is just the row's own amount is the balance
// running on (a large payment out of a bank account), not a new account's start. Balances and
// amounts are read under the decimal mark the sheet writes them with, or each balance that first
// passes a thousand under a decimal comma ("1.425,26") would look like a fall.
std::vector<Restart> balance_restarts(const Scan& scan, std::uint64_t r, const MovementColumns& m) {
    std::vector<std::uint64_t> amount_columns{r};
    for (const auto& column : {m.debit, m.credit, m.amount}) {
        if (column) amount_columns.push_back(*column);
    }
    const char text_mark = text_decimal_mark(scan, amount_columns);
    std::vector<Restart> restarts;
    std::uint64_t run = 0;
    std::optional<double> previous;
    std::uint64_t previous_position = 0;
    std::optional<std::uint64_t> before_previous;
    for (std::uint64_t position = 0; position < scan.rows.size(); ++position) {
        const WorksheetRow* row = scan.rows[position];
        if (r >= row->cells.size()) continue;
        const std::string_view text = platform::trim_white_space(row->cells[r].raw());
        if (text.empty()) continue;
        const auto value = cell_value(row->cells[r], text, text_mark);
        if (!value) continue;
        if (run >= 2 && previous && *previous != 0 && std::fabs(*value) < std::fabs(*previous) / 2) {
            const std::optional<double> moved = movement(*row, m, text_mark);
            const double fall = std::fabs(*value - *previous);
            const bool runs_on = moved && std::fabs(fall - *moved) <= 0.005 + 1e-12 * fall;
            if (!runs_on) {
                restarts.push_back(Restart{position, row->original_row_number, previous_position, before_previous});
                run = 0;
            }
        }
        ++run;
        previous = value;
        before_previous = run > 1 ? std::optional<std::uint64_t>(previous_position) : std::nullopt;
        previous_position = position;
    }
    return restarts;
}

// A restart at a heading, on the line right beneath it, or beneath a balance line that opens the
// heading's account, is where that heading says an account starts.
bool restart_at_heading(const Scan& scan, const Restart& restart) {
    const std::uint64_t position = restart.position;
    // The first balance shown under a heading, however many lines without one lie between; or the
    // balance one line below that first one, when the new account's first balance was not yet
    // under half the old account's last.
    const auto heading = restart.before_previous ? scan.sections.upper_bound(*restart.before_previous)
                                                 : scan.sections.upper_bound(restart.previous);
    if (heading != scan.sections.end() && heading->first <= position) return true;
    if (position >= 1 && scan.sections.contains(position - 1)) return true;
    if (position < 2 || !scan.sections.contains(position - 2)) return false;
    const auto& cells = scan.rows[position - 1]->cells;
    return std::any_of(cells.begin(), cells.end(),
                       [](const WorksheetCell& cell) { return is_total_or_balance_label(cell.raw()); });
}

std::string rows_listed(const std::vector<std::uint32_t>& rows) {
    std::string out = rows.size() == 1 ? "row " : "rows ";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) out += i + 1 == rows.size() ? " and " : ", ";
        out += std::to_string(rows[i]);
    }
    return out;
}

// Under section headings, each restart should fall where a heading starts an account; a heading
// the balance runs on through says nothing against it.
void compare_headings_with_restarts(Scan& scan, const std::vector<Restart>& restarts) {
    std::vector<std::uint32_t> astray;
    for (const Restart& restart : restarts) {
        if (!restart_at_heading(scan, restart)) astray.push_back(restart.row);
    }
    if (astray.empty()) {
        scan.observations.emplace_back(
            "The section headings and the cumulative balance agree on the account boundaries.");
        return;
    }
    scan.unresolved.push_back(
        "The section headings and the cumulative balance disagree about where accounts stop: the balance restarts "
        "at " +
        rows_listed(astray) +
        ", where no heading starts an account. Confirm the account boundary before importing \xE2\x80\x94 rows "
        "carried into the wrong account produce a population that looks complete and is not.");
}

void find_account_boundaries(const std::map<HeaderRole, std::uint64_t>& columns, Scan& scan, AccountStructure& out) {
    const auto balance = columns.find(HeaderRole::running_balance);
    if (balance == columns.end()) return;
    const std::vector<Restart> restarts = balance_restarts(scan, balance->second, movement_columns(columns));
    for (const Restart& restart : restarts) out.account_boundaries.push_back(restart.row);
    const std::uint64_t b = out.account_boundaries.size();
    if (b == 0) {
        // Where the sheet itself shows accounts changing, a balance that runs on says nothing of
        // how many accounts it holds.
        if (out.section_headers && !scan.one_named_account) {
            scan.observations.emplace_back(
                "The cumulative-balance column does not restart in the rows read, so it marks no account boundary; "
                "the section headings mark where each account starts.");
        } else if (scan.several_accounts) {
            scan.observations.emplace_back(
                "The cumulative-balance column does not restart in the rows read, so it marks no account boundary; "
                "the account is read from the column on every row.");
        } else {
            scan.observations.emplace_back(
                "The cumulative-balance column never restarts, so this sheet holds a single account's entries.");
        }
        return;
    }
    scan.observations.push_back("The cumulative-balance column restarts " + std::to_string(b) + " time" + plural(b) +
                                ", which is where one account's entries stop.");
    if (scan.one_named_account) {
        // The balance says that the sheet holds more than the one account it names.
        std::vector<std::uint32_t> rows(out.account_boundaries);
        scan.unresolved.push_back(
            "The sheet names one account for every row, but the cumulative balance restarts at " + rows_listed(rows) +
            ", which is where one account's entries stop. Confirm the account boundary before importing \xE2\x80\x94 "
            "rows carried into the wrong account produce a population that looks complete and is not.");
    } else if (out.section_headers) {
        compare_headings_with_restarts(scan, restarts);
    }
}

}  // namespace

std::string competing_account_sources_text(const CompetingAccountSources& sources) {
    return "Section headings above the lines and the '" + sources.column_heading +
           "' column on every line name different accounts. Which one is the ledger account? A wrong choice puts "
           "every posting under the wrong account while the totals still agree.";
}

std::optional<CompetingAccountSources> competing_account_sources(std::span<const WorksheetRow> rows,
                                                                 std::size_t header_index,
                                                                 const std::map<HeaderRole, std::uint64_t>& columns) {
    std::vector<std::string> observations;
    std::vector<std::string> unresolved;
    Scan scan(observations, unresolved);
    scan_rows(rows, header_index, scan);
    count_section_rows(scan);
    return compete(scan, rows[header_index], columns);
}

std::string account_words(const AccountSection& account) {
    return account.name.empty() || account.name == account.code ? account.code : account.code + " " + account.name;
}

namespace {

std::string sheet_account_witness(const SheetAccount& named, bool title) {
    return title ? "the title on row " + std::to_string(named.title->header_row_number)
                 : "the sheet's name '" + named.sheet_name + "'";
}

}  // namespace

std::string sheet_account_observation(const SheetAccount& named) {
    std::string who;
    if (named.title && named.name) {
        who = "The title on row " + std::to_string(named.title->header_row_number) + " and the sheet's name '" +
              named.sheet_name + "' both name";
    } else {
        who = sheet_account_witness(named, named.title.has_value()) + " names";
        who[0] = 'T';
    }
    const AccountSection& account = named.title ? *named.title : *named.name;
    return who + " the account, " + account_words(account) +
           ", and no row beneath the header names another: every row is read as that account's.";
}

std::string sheet_account_question_text(const SheetAccount& named) {
    std::string text = sheet_account_witness(named, true) + " names account " + account_words(*named.title) + ", but " +
                       sheet_account_witness(named, false) + " names account " + account_words(*named.name) +
                       ", and no row beneath the header names an account. Which is this sheet's account? A wrong "
                       "choice puts every posting under the wrong account while the totals still agree.";
    text[0] = 'T';
    return text;
}

AccountStructure analyse_account_structure(std::span<const WorksheetRow> rows, std::size_t header_index,
                                           const std::map<HeaderRole, std::uint64_t>& columns,
                                           std::vector<std::string>& observations, std::vector<std::string>& unresolved,
                                           std::string_view sheet_name) {
    AccountStructure out;
    Scan scan(observations, unresolved);
    scan_rows(rows, header_index, scan);
    count_section_rows(scan);
    scan.named = sheet_account(rows, header_index, sheet_name);
    decide_account_assignment(rows[header_index], columns, scan, out);
    find_wrapped_transactions(scan, out);
    find_account_boundaries(columns, scan, out);
    return out;
}

}  // namespace quarrow::import
